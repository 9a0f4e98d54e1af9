# The parse loop of the Mirel grammar, as a Bison skeleton: Bison computes the
# LALR(1) tables and hands over the user's code; this file lays them out and
# runs the automaton. It serves this one grammar: a pure, pull parser with
# locations, a %union of small handles, a custom syntax error report, no
# error productions, no destructors, compiled as C++.
#
# What it does beyond the classic loop: a rule of one symbol without an
# action (the long chains from an expression down to an atom) keeps that
# symbol's value and span where they are on the stack and only replaces the
# state on top by the goto; $$ = $1 and the span of a one-symbol production
# are that symbol's own. Each other rule reduces in a function of its own,
# called through a table, so that the loop, small, keeps its variables in
# registers, and a small action saves only the registers it uses, with its
# rule's length known to it; one stack holds each entry's state, value and
# span together.

m4_include(b4_skeletonsdir/[c.m4])

# The only settings this loop implements: a pure interface (the lexer takes
# the value and location by address) and a syntax error report of the
# grammar's own.
b4_percent_define_check_values([[[[api.pure]], [[full]]]],
                               [[[[parse.error]], [[custom]]]])
b4_percent_define_use([[api.pure]])
b4_percent_define_use([[parse.error]])
m4_define([b4_pure_if], [$1])

# $$, $N, @$ and @N inside the actions: the value being built, a value on
# the stack, the span being built and a span on the stack. The stack's top
# holds the rule's last symbol, so symbol N of a rule of LENGTH sits
# LENGTH - N below.
m4_define([b4_lhs_value],
[b4_symbol_value([yyval], [$1], [$2])])
m4_define([b4_rhs_value],
[b4_symbol_value([yysp@{b4_subtract([$2], [$1])@}.yyvalue], [$3], [$4])])
m4_define([b4_lhs_location], [(yyloc)])
m4_define([b4_rhs_location], [(yysp@{b4_subtract([$2], [$1])@}.yyspan)])

# A table as a constexpr array, so that tables derived from it are made by
# the compiler.
m4_define([b4_mirel_table_define],
[static constexpr b4_int_type_for([$2]) yy$1[[]] = {
  $2
};
])

# The numbers of the rules that have an action, each followed by a comma:
# the actions themselves, each case reduced to its number (quoted, so that
# the commas stay text) and without line marks.
m4_define([b4_mirel_rule_number], [[$1,]])
m4_define([b4_mirel_rules_with_action],
[m4_pushdef([b4_case], m4_defn([b4_mirel_rule_number]))m4_pushdef([b4_syncline], [])dnl
m4_normalize(b4_user_actions)m4_popdef([b4_syncline])m4_popdef([b4_case])])

# The function that reduces rule $1, whose action, $2, works on $$ and @$
# as locals (the action ends the parse by returning null).
m4_define([b4_mirel_reduce_function],
[template <>
yyentry_t* yyreduce<$1>(yyentry_t* yysp[]b4_user_formals) {m4_ifval([$3], [ b4_comment([$3])])
  constexpr int yylen = yyr2@{$1@};
  YYSTYPE yyval;
  YYLTYPE yyloc;
  yybegin_reduction<yylen>(yysp, yyval, yyloc[]b4_user_args);
$2
b4_syncline([@oline@], [@ofile@])dnl
  return yyend_reduction<yylen>(yysp, yyval, yyloc);
}

])

m4_if(b4_spec_header_file, [y.tab.h], [],
      [b4_percent_define_default([[api.header.include]],
                                 [["@basename(]b4_spec_header_file[@)"]])])

# What the header holds, or the parser itself when no header is asked for.
m4_define([b4_mirel_declarations],
[b4_cpp_guard_open([b4_spec_mapped_header_file])[
]b4_percent_code_get([[requires]])[
]b4_token_enums[
]b4_value_type_define[
]b4_location_type_define[
int ]b4_prefix[parse(]b4_formals(b4_parse_param)[);
]b4_percent_code_get([[provides]])[
]b4_cpp_guard_close([b4_spec_mapped_header_file])])

b4_header_if([
b4_output_begin([b4_spec_header_file])
[// The interface of the Mirel grammar's parser, written by Bison from
// parser/grammar.yy with the skeleton parser/grammar_skeleton.c.
]b4_mirel_declarations[
]b4_output_end
])

b4_output_begin([b4_parser_file_name])
[// The Mirel grammar's parser, written by Bison from parser/grammar.yy with
// the skeleton parser/grammar_skeleton.c.
]b4_percent_code_get([[top]])[
#define YYSTYPE ]b4_api_PREFIX[STYPE
#define YYLTYPE ]b4_api_PREFIX[LTYPE
#define yyparse ]b4_prefix[parse
#define yylex ]b4_prefix[lex
#define yyerror ]b4_prefix[error

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

]b4_user_pre_prologue[
]b4_header_if([[#include ]b4_percent_define_get([[api.header.include]])],
              [b4_mirel_declarations])[
]b4_declare_symbol_enum[
]b4_user_post_prologue[
]b4_percent_code_get[
]b4_c99_int_type_define[

// The state reached by shifting the end of input: the parse is accepted.
#define YYFINAL ]b4_final_state_number[
// The last index of yytable and yycheck.
#define YYLAST ]b4_last[
// The number of terminals, whose kinds come before the nonterminals'.
#define YYNTOKENS ]b4_tokens_number[
#define YYNRULES ]b4_rules_number[
#define YYNSTATES ]b4_states_number[
// yypact's mark of a state whose action needs no lookahead; yytable's mark
// of an explicit error.
#define YYPACT_NINF (]b4_pact_ninf[)
#define YYTABLE_NINF (]b4_table_ninf[)

// A state number.
using yy_state_t = ]b4_int_type(0, m4_eval(b4_states_number - 1))[;

#ifndef YYINITDEPTH
#define YYINITDEPTH 200
#endif
#ifndef YYMAXDEPTH
#define YYMAXDEPTH 10000
#endif

// The span of symbol K of a rule whose symbols' stack entries start at
// Rhs + 1.
#define YYRHSLOC(Rhs, K) ((Rhs)[K].yyspan)

namespace {

// The automaton, as Bison computes it:
// - yypact[S]: where state S's row of actions on terminals starts in yytable
//   (YYPACT_NINF: S reduces without looking at the lookahead);
// - yydefact[S]: the rule S reduces when its row has nothing for the
//   lookahead (0: a syntax error);
// - yypgoto[N], yydefgoto[N]: the same for the gotos on nonterminal N;
// - yytable[I]: a shift (the new state), a reduction (minus the rule) or
//   YYTABLE_NINF, valid where yycheck[I] names the terminal (or, for gotos,
//   the state) the row was entered with;
// - yystos[S]: the symbol that leads into S;
// - yyr1[R], yyr2[R]: the left-hand side and the length of rule R.
]b4_integral_parser_tables_map([b4_mirel_table_define])[
static_assert(YYNSTATES == std::size(yypact));
static_assert(YYNRULES + 1 == std::size(yyr1));
// Only a shift of the end of input reaches the accepting state.
static_assert(yystos[YYFINAL] == ]b4_symbol(eof, kind)[);

// yychain[R]: rule R is one symbol without an action, so reducing it keeps
// that symbol's value and span.
constexpr std::array<bool, YYNRULES + 1> yychain = [] {
  constexpr int yywith_action[] = {]b4_mirel_rules_with_action[};
  std::array<bool, YYNRULES + 1> yychain{};
  for (int yyrule = 1; yyrule <= YYNRULES; ++yyrule) yychain[yyrule] = yyr2[yyrule] == 1;
  for (int yyrule : yywith_action) yychain[yyrule] = false;
  return yychain;
}();

// Only the accepting state reduces without looking at the lookahead, and
// the loop stops as soon as it reaches that state.
constexpr bool yyonly_final_ignores_lookahead = [] {
  for (int yystate = 0; yystate < YYNSTATES; ++yystate) {
    if (yypact[yystate] == YYPACT_NINF && yystate != YYFINAL) return false;
  }
  return true;
}();
static_assert(yyonly_final_ignores_lookahead);

// Nor does any state but the accepting one reduce by default: a lookahead
// that a state's row does not act on is a syntax error.
constexpr bool yyonly_final_reduces_by_default = [] {
  for (int yystate = 0; yystate < YYNSTATES; ++yystate) {
    if (yydefact[yystate] != 0 && yystate != YYFINAL) return false;
  }
  return true;
}();
static_assert(yyonly_final_reduces_by_default);

// Whether yytable holds explicit errors (from precedence declarations).
constexpr bool yyexplicit_errors = std::ranges::find(yytable, YYTABLE_NINF) != std::end(yytable);

// The lowest and highest index of yytable that a row can name: yypact[S]
// plus a terminal, or yypgoto[N] plus a state.
constexpr int yyrow_low = [] {
  int yylow = 0;
  for (int yyn : yypact) {
    if (yyn != YYPACT_NINF) yylow = std::min(yylow, yyn);
  }
  for (int yyn : yypgoto) yylow = std::min(yylow, yyn);
  return yylow;
}();
constexpr int yyrow_high = [] {
  int yyhigh = YYLAST;
  for (int yyn : yypact) {
    if (yyn != YYPACT_NINF) yyhigh = std::max(yyhigh, yyn + YYNTOKENS - 1);
  }
  for (int yyn : yypgoto) yyhigh = std::max(yyhigh, yyn + YYNSTATES - 1);
  return yyhigh;
}();

// yycheck and yytable side by side over all those indexes, entry
// I - yyrow_low for index I: outside yycheck the check holds -1, which is
// no terminal and no state, so that a lookup needs no bounds test.
// A reduction by a chain rule R is stored as -R - yychain_bias (no goto is
// negative), so that a step tells it from the others without a table of
// its own.
struct yyrow_entry_t {
  std::int16_t yycheck_value;
  std::int16_t yytable_value;
};
constexpr int yychain_bias = 1024;
static_assert(YYNRULES < yychain_bias && YYNSTATES < std::numeric_limits<std::int16_t>::max());
static_assert(-(YYNRULES + yychain_bias) > std::numeric_limits<std::int16_t>::min());
static_assert(-yychain_bias < YYTABLE_NINF);
using yyrow_index_t = std::uint16_t;
constexpr std::size_t yyrow_size = yyrow_high - yyrow_low + 1;
static_assert(yyrow_size <= std::numeric_limits<yyrow_index_t>::max());
constexpr std::array<yyrow_entry_t, yyrow_size> yyrow = [] {
  std::array<yyrow_entry_t, yyrow_size> yyrow{};
  for (yyrow_entry_t& yyentry : yyrow) yyentry.yycheck_value = -1;
  for (int yyi = 0; yyi <= YYLAST; ++yyi) {
    int yyvalue = yytable[yyi];
    if (yyvalue < 0 && yyvalue != YYTABLE_NINF && yychain[-yyvalue]) yyvalue -= yychain_bias;
    yyrow[yyi - yyrow_low] = {static_cast<std::int16_t>(yycheck[yyi]), static_cast<std::int16_t>(yyvalue)};
  }
  return yyrow;
}();

// yyaction_row[S]: where state S's row starts in yyrow, so that a step adds
// the lookahead and reads one entry (0 for the accepting state, which the
// loop never consults).
constexpr std::array<yyrow_index_t, YYNSTATES> yyaction_row = [] {
  std::array<yyrow_index_t, YYNSTATES> yyrow{};
  for (int yystate = 0; yystate < YYNSTATES; ++yystate) {
    if (yypact[yystate] != YYPACT_NINF) yyrow[yystate] = static_cast<yyrow_index_t>(yypact[yystate] - yyrow_low);
  }
  return yyrow;
}();

// yygoto[R]: the row of gotos on rule R's left-hand side and its default,
// side by side, so that a reduction looks its rule up once.
struct yygoto_t {
  yyrow_index_t yyrow_start;
  yy_state_t yydefault;
};
constexpr std::array<yygoto_t, YYNRULES + 1> yygoto = [] {
  std::array<yygoto_t, YYNRULES + 1> yygoto{};
  for (int yyrule = 1; yyrule <= YYNRULES; ++yyrule) {
    const int yylhs = yyr1[yyrule] - YYNTOKENS;
    yygoto[yyrule] = {static_cast<yyrow_index_t>(yypgoto[yylhs] - yyrow_low), static_cast<yy_state_t>(yydefgoto[yylhs])};
  }
  return yygoto;
}();

// The state that reducing rule yyrule leads to from yystate.
inline yy_state_t yygoto_state(unsigned yystate, int yyrule) {
  const yygoto_t& yyrule_goto = yygoto[yyrule];
  const yyrow_entry_t& yyentry = yyrow[yyrule_goto.yyrow_start + yystate];
  return static_cast<yy_state_t>(yyentry.yycheck_value == static_cast<int>(yystate) ? yyentry.yytable_value
                                                                                          : yyrule_goto.yydefault);
}

// Where a chain of reductions by chain rules ends, from the state below the
// chain's symbol, the lookahead and the chain's first rule: the first state
// that does anything else with the lookahead (an error too).
inline yy_state_t yychain_end(unsigned yybelow, int yytoken, int yyrule) {
  for (;;) {
    const yy_state_t yystate = yygoto_state(yybelow, yyrule);
    const yyrow_entry_t& yyentry = yyrow[yyaction_row[yystate] + yytoken];
    if (yyentry.yycheck_value != yytoken || yyentry.yytable_value >= -yychain_bias) return yystate;
    yyrule = -yyentry.yytable_value - yychain_bias;
  }
}

// The ends of the chains met so far. A chain needs no values, so where it
// ends depends only on the state below it, the state on top and the
// lookahead; the long chains from an atom up to an expression come back
// with the same three again and again. Each entry packs the three with the
// end state, in 16 bits each; 0 is no entry, as no chain starts on top of
// state 0.
class yychain_memo_t {
 public:
  yy_state_t end(unsigned yybelow, unsigned yytop, int yytoken, int yyrule) {
    const std::uint64_t yykey = (std::uint64_t{yybelow} << 32) | (std::uint64_t{yytop} << 16) |
                                static_cast<std::uint64_t>(yytoken);
    std::uint64_t& yyentry = yyentries[(yykey * 0x9E3779B97F4A7C15u) >> (64 - yysize_log2)];
    if ((yyentry >> 16) == yykey) return static_cast<yy_state_t>(yyentry);
    const yy_state_t yystate = yychain_end(yybelow, yytoken, yyrule);
    yyentry = (yykey << 16) | yystate;
    return yystate;
  }

 private:
  static constexpr int yysize_log2 = 10;
  std::array<std::uint64_t, std::size_t{1} << yysize_log2> yyentries{};
};
static_assert(YYNSTATES <= 0x10000 && YYNTOKENS <= 0x10000);

}  // namespace

// The parser's state at a syntax error, for the report: the state on top of
// the stack, the lookahead and its span.
struct yypcontext_t {
  int yystate;
  yysymbol_kind_t yytoken;
  const YYLTYPE* yylloc;
};

// Fills yyarg with the terminals that the state of yyctx acts on (never the
// error token), in the order of their kinds, at most yyargn of them; returns
// how many there are, or 0 when there are more than yyargn.
static int yypcontext_expected_tokens(const yypcontext_t* yyctx, yysymbol_kind_t yyarg[], int yyargn) {
  const int yyn = yypact[yyctx->yystate];
  if (yyn == YYPACT_NINF) return 0;
  int yycount = 0;
  // The terminals whose entries lie within yytable.
  const int yyfirst = std::max(0, -yyn);
  const int yyend = std::min(YYLAST - yyn + 1, YYNTOKENS);
  for (int yyx = yyfirst; yyx < yyend; ++yyx) {
    if (yycheck[yyx + yyn] != yyx || yyx == ]b4_symbol(error, kind)[ || yytable[yyx + yyn] == YYTABLE_NINF) continue;
    if (yycount == yyargn) return 0;
    yyarg[yycount++] = static_cast<yysymbol_kind_t>(yyx);
  }
  return yycount;
}

static yysymbol_kind_t yypcontext_token(const yypcontext_t* yyctx) { return yyctx->yytoken; }

static const YYLTYPE* yypcontext_location(const yypcontext_t* yyctx) { return yyctx->yylloc; }

static int yyreport_syntax_error(const yypcontext_t* yyctx]b4_user_formals[);

// An entry of the parser's stack: a state, the value of the symbol that led
// into it and that symbol's span.
struct yyentry_t {
  YYLTYPE yyspan;
  YYSTYPE yyvalue;
  yy_state_t yystate;
};

// The actions end the parse this way.
#define YYABORT return nullptr

namespace {

// Reducing a rule: its action runs on the rule's symbols, on top of the
// stack at yysp, and leaves the rule's value and span in its first symbol's
// entry (above the top for an empty rule), which it returns; null when the
// action ends the parse.
using yyreduce_t = yyentry_t*(yyentry_t* yysp]b4_user_formals[);

// The value and span that a reduction of a rule of yylen symbols starts
// from: $$ is $1.
template <int yylen>
[[gnu::always_inline]] inline void yybegin_reduction(yyentry_t* yysp, YYSTYPE& yyval, YYLTYPE& yyloc]b4_user_formals[) {
  yyval = yylen > 0 ? yysp[1 - yylen].yyvalue : YYSTYPE{};
  YYLLOC_DEFAULT(yyloc, (yysp - yylen), yylen);
}

// Keeps what a reduction of a rule of yylen symbols built.
template <int yylen>
[[gnu::always_inline]] inline yyentry_t* yyend_reduction(yyentry_t* yysp, const YYSTYPE& yyval, const YYLTYPE& yyloc) {
  yyentry_t* const yylhs = yysp + (1 - yylen);
  yylhs->yyvalue = yyval;
  yylhs->yyspan = yyloc;
  return yylhs;
}

// A rule without an action.
template <int yyrule>
yyentry_t* yyreduce(yyentry_t* yysp]b4_user_formals[) {
  constexpr int yylen = yyr2[yyrule];
  YYSTYPE yyval;
  YYLTYPE yyloc;
  yybegin_reduction<yylen>(yysp, yyval, yyloc]b4_user_args[);
  return yyend_reduction<yylen>(yysp, yyval, yyloc);
}

// The rules with an action, each in a specialisation of its own.
]m4_pushdef([b4_case], m4_defn([b4_mirel_reduce_function]))dnl
b4_user_actions[]dnl
m4_popdef([b4_case])[
// yyreductions[R]: the function that reduces rule R.
template <int... yyrules>
constexpr std::array<yyreduce_t*, sizeof...(yyrules)> yymake_reductions(std::integer_sequence<int, yyrules...>) {
  return {&yyreduce<yyrules>...};
}
constexpr std::array<yyreduce_t*, YYNRULES + 1> yyreductions =
    yymake_reductions(std::make_integer_sequence<int, YYNRULES + 1>{});

}  // namespace

#undef YYABORT

int yyparse(]b4_formals(b4_parse_param)[) {
  // The stack; its bottom entry holds state 0 and the span an empty
  // production at the start would take.
  std::vector<yyentry_t> yystack(YYINITDEPTH);
  yyentry_t* yysp = yystack.data();
  // The top may not rest on the last entry: the stack grows when it would.
  yyentry_t* yysp_last = yysp + (YYINITDEPTH - 1);
  // Doubles the stack, up to YYMAXDEPTH entries (false when it is that
  // deep already). Inlined, so that the loop's pointers stay in registers.
  const auto yygrow = [&] [[gnu::always_inline]] {
    if (yystack.size() >= static_cast<std::size_t>(YYMAXDEPTH)) return false;
    const std::ptrdiff_t yytop = yysp - yystack.data();
    yystack.resize(std::min(2 * yystack.size(), static_cast<std::size_t>(YYMAXDEPTH)));
    yysp = yystack.data() + yytop;
    yysp_last = yystack.data() + (yystack.size() - 1);
    return true;
  };

  yychain_memo_t yychains;
  // The lookahead: its symbol kind, value and span.
  yysymbol_kind_t yytoken = ]b4_symbol(empty, kind)[;
  YYSTYPE yylval{};
  YYLTYPE yylloc{};
  int yyresult = 0;
]m4_ifdef([b4_initial_action], [
b4_dollar_pushdef([yylval], [], [], [yylloc])dnl
b4_user_initial_action
b4_dollar_popdef])[
  *yysp = yyentry_t{yylloc, YYSTYPE{}, 0};

  for (;;) {
    // Every state the loop meets decides on the lookahead, so the next
    // token is read as soon as the last one is shifted.
    const int yychar = ]b4_yylex[;
    if (yychar <= ]b4_symbol(eof, id)[) {
      yytoken = ]b4_symbol(eof, kind)[;
    } else if (yychar == ]b4_symbol(error, id)[) {
      // The lexer has stored its own error. Recovery would pop the
      // whole stack, as no state acts on the error token, and fail.
      goto yyabortlab;
    } else {
      yytoken = static_cast<yysymbol_kind_t>(yychar);
    }

    // Reduce until the lookahead is shifted.
    for (;;) {
      const yyrow_entry_t& yyentry = yyrow[yyaction_row[yysp->yystate] + yytoken];
      if (yyentry.yycheck_value != yytoken) goto yyerrlab;
      const int yyaction = yyentry.yytable_value;
      if (yyaction > 0) {
        // Shift the lookahead into state yyaction.
        // Field by field: a whole new entry would be built aside, then copied.
        ++yysp;
        yysp->yyspan = yylloc;
        yysp->yyvalue = yylval;
        yysp->yystate = static_cast<yy_state_t>(yyaction);
        if (yysp == yysp_last && !yygrow()) goto yyexhaustedlab;
        if (yyaction == YYFINAL) goto yyacceptlab;
        break;
      }
      if (yyaction < -yychain_bias) {
        // A chain rule: the symbol below becomes its left-hand side as it
        // is, and so on up the chain.
        yysp->yystate = yychains.end(yysp[-1].yystate, yysp->yystate, yytoken, -yyaction - yychain_bias);
        continue;
      }
      if (yyexplicit_errors && yyaction == YYTABLE_NINF) goto yyerrlab;
      const int yyrule = -yyaction;
      yysp = yyreductions[yyrule](yysp]b4_user_args[);
      if (!yysp) goto yyabortlab;
      yysp->yystate = yygoto_state(yysp[-1].yystate, yyrule);
      if (yysp == yysp_last && !yygrow()) goto yyexhaustedlab;
    }
  }

yyerrlab:
  // A syntax error: reported, then the parse fails, as no state acts on the
  // error token.
  {
    const yypcontext_t yyctx = {yysp->yystate, yytoken, &yylloc};
    if (yyreport_syntax_error(&yyctx]b4_user_args[) == 2) goto yyexhaustedlab;
  }
  goto yyabortlab;

yyacceptlab:
  yyresult = 0;
  goto yyreturnlab;

yyabortlab:
  yyresult = 1;
  goto yyreturnlab;

yyexhaustedlab:
  yyerror(&yylloc]b4_user_args[, "memory exhausted");
  yyresult = 2;

yyreturnlab:
  return yyresult;
}

]b4_percent_code_get([[epilogue]])[]dnl
b4_epilogue[]dnl
b4_output_end
