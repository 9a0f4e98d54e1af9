#pragma once
// The grammar's actions: the functions that the productions call to build the
// syntax tree and to make the checks that the productions alone cannot.
//
// Every action is a plain function of the values its production delivers. It
// owns them: it takes them by value, or by rvalue reference where it moves an
// expression straight into the node it builds (the grammar hands over the
// value where it is stored, so it moves once, and the store drops it if the
// action does not). It keeps what goes into the result and drops the rest,
// so a failing action leaves nothing behind: the caller gets the error and no
// part of the tree.
//
// Positions: a node is located over its whole production, so most actions
// take the production's span (`@$`: start of the first symbol, end of the
// last). The few that locate a node elsewhere say so. Fallible actions answer
// ParseResult<T>; the first error ends the parse of the file.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/errors.h"
#include "diagnostics/location.h"
#include "parser/ast.h"
#include "parser/token.h"

namespace parser {

// Where a grammar symbol starts and ends.
struct Span {
  diagnostics::Location start;
  diagnostics::Location end;

  friend bool operator==(const Span&, const Span&) = default;
};

// A name used in a call or a definition: a Name node located over the name,
// and the attribute its lexical form implies (none for an identifier,
// Mutating for a mut_identifier, Payable for a pay_identifier).
struct NameExpr {
  LocatedExpr name;
  std::optional<FunctionAttr> attr;
};

// One `else if test: body` clause, with where its "else" starts.
struct ElseIfClause {
  LocatedExpr test;
  Block body;
  diagnostics::Location else_start;
};

// `name` located over `span`, with the attribute of its name form.
NameExpr build_name_expr(std::string_view name, std::optional<FunctionAttr> attr, Span span);

// ---- operators ---------------------------------------------------------------
// NotExpr AndTail / AndExpr OrTail: one flat BoolOp over the first operand and
// every tail operand.
LocatedExpr build_and_expr(LocatedExpr&& first, std::vector<LocatedExpr> tail, Span span);
LocatedExpr build_or_expr(LocatedExpr&& first, std::vector<LocatedExpr> tail, Span span);
// ArithExpr AddOperator BitwiseExpr, ArithExpr MulOperator BitwiseExpr,
// BitwiseExpr BitOperator Factor.
LocatedExpr build_binop_expr(LocatedExpr&& left, BinOperator op, LocatedExpr&& right, Span span);
// Operand CompOperator Operand.
LocatedExpr build_compare_expr(LocatedExpr&& left, CmpOperator op, LocatedExpr&& right, Span span);

// ---- literals and names ------------------------------------------------------
// A String / Int token as a Constant Str / Number over the token; another kind
// of token fails with InvalidToken naming it.
diagnostics::ParseResult<LocatedExpr> build_string_constant(LexToken token, Span span);
diagnostics::ParseResult<LocatedExpr> build_number_constant(LexToken token, Span span);
// The same for a text whose kind (String or Int) the grammar's terminal
// already tells, so nothing is checked: the path every literal of an
// expression takes.
LocatedExpr build_literal_expr(TokenKind kind, std::string_view text, Span span);
// fstring_start [FStringParts] fstring_end: the parts in order (none for f"").
LocatedExpr build_fstring_expr(std::vector<LocatedExpr> parts, Span span);

// ---- postfix forms -----------------------------------------------------------
// AtomExpr "." IdentifierName: the attribute's Name node spans the whole
// production too, not the name alone.
LocatedExpr build_attribute_expr(LocatedExpr&& value, std::string_view attr, Span span);
// AtomExpr "?".
LocatedExpr build_haskey_expr(LocatedExpr&& value, Span span);
// SubscriptChain "[" IndexOrSlice "]".
std::vector<LocatedExpr> append_subscript(std::vector<LocatedExpr> chain, LocatedExpr index);
// [Expression] ":" [Expression]; the span of the production runs from the
// first written symbol to the last (the ":" alone for `[:]`).
LocatedExpr build_slice_expr(std::optional<LocatedExpr> lower, std::optional<LocatedExpr> upper, Span span);

// ---- calls -------------------------------------------------------------------
// A name's attribute is never kept in a call: `f!(x)` differs from `f(x)` only
// in the name's text.
// name "(" Arguments ")".
LocatedExpr build_call_expr(NameExpr name, std::vector<CallArg> args, Span span);
// "(" FunctionOutputs ")<-" name "(" Arguments ")".
LocatedExpr build_direct_call_expr(std::vector<LocatedExpr> outputs, NameExpr name, std::vector<CallArg> args,
                                   Span span);
// ["(" FunctionOutputs ")<-"] AtomExpr "." name "(" Arguments ")": an
// Attribute over the receiver whose attr is the Call; both nodes carry `span`.
LocatedExpr build_dot_call_expr(std::optional<std::vector<LocatedExpr>> outputs, LocatedExpr&& receiver,
                                NameExpr method, std::vector<CallArg> args, Span span);

// ---- constructors and composite literals -------------------------------------
// "make" "(" VarType ["," Arguments] ")": argument names are dropped.
LocatedExpr build_make_expr(TypeExpr var_type, std::optional<std::vector<CallArg>> args, Span span);
// "dezunarize" "(" VarType "," Expression ")".
LocatedExpr build_dezunarize_expr(TypeExpr var_type, LocatedExpr&& argument, Span span);
// IdentifierName "{" Arguments "}": every argument needs a name, else
// MissingName with the text form of the first unnamed value.
diagnostics::ParseResult<LocatedExpr> build_struct_literal(std::string name, std::vector<CallArg> args, Span span);
// "[" [size] ArrayTypeTail "{" [LocalList] "}": a size must be a decimal u64
// literal, else InvalidKey with the size's text form.
diagnostics::ParseResult<LocatedExpr> build_array_literal(std::optional<LocatedExpr> size, TypeExpr element_type,
                                                          std::optional<std::vector<LocatedExpr>> elts, Span span);
// "Map" "[" VarType "]" VarType "{" MapEntries "}".
LocatedExpr build_map_literal(TypeExpr index_type, TypeExpr value_type, std::vector<MapEntry> entries, Span span);

// ---- lists -------------------------------------------------------------------
// The first element, then the tail's (an absent tail is an empty list).
std::vector<LocatedExpr> build_expr_list(LocatedExpr&& first, std::vector<LocatedExpr> tail);
// Names written in a row ("a, b, c"), with where each one starts.
struct NamesAt {
  std::vector<std::string> names;
  std::vector<diagnostics::Location> starts;
};
NamesAt build_name_list(std::string first, diagnostics::Location start, NamesAt tail);
std::vector<MapEntry> build_map_entries(LocatedExpr&& key, LocatedExpr&& value, std::vector<MapEntry> tail);
std::vector<TargetValue> build_named_value_list(std::string name, LocatedExpr&& value, std::vector<TargetValue> tail);
// "(" pairs ")".
std::vector<TargetValue> copy_target_values(std::vector<TargetValue> pairs);
// IterableExpr: the first expression of a non-empty list; the rest is dropped.
LocatedExpr first_expression(std::vector<LocatedExpr> list);

// ---- types and parameters ----------------------------------------------------
// ["Map"] "[" [Expression] "]" VarType. `map` tells whether "Map" is written.
// Map needs a plain name as key (MissingKey, InvalidKey); an array size must
// be a decimal u64 literal (InvalidKey with the literal's own text, or the
// text form of any other expression).
diagnostics::ParseResult<TypeExpr> build_container_type(bool map, std::optional<LocatedExpr> key, TypeExpr inner);
// "(" params ")": a parameter written without a type (TypeExpr None) takes the
// type of the nearest typed one after it; MissingType when there is none.
diagnostics::ParseResult<std::vector<Located<ArgData>>> fill_parameter_types(std::vector<Located<ArgData>> params);

// ---- statements --------------------------------------------------------------
// Expression [ExprTail] [AssignValues]: Assign with values, else Expr of the
// only expression (InvalidExpressionList for two or more).
diagnostics::ParseResult<LocatedStmt> build_expr_stmt(std::vector<LocatedExpr> targets,
                                                      std::optional<std::vector<LocatedExpr>> values, Span span);
// "var" names [VarType] AssignValues: exactly one value, so there must be
// no `more` values after the first, else InvalidExpressionList.
diagnostics::ParseResult<void> check_single_value(bool more);
// "if" test ":" Suite [ElseIfClauses] ["else" ":" Suite]: the clauses become
// nested Ifs, each the only statement of its parent's orelse and located from
// its "else" to the end of its own clause's statements; the outer If ends
// where the chain's last block ends.
LocatedStmt build_if_stmt(diagnostics::Location if_start, LocatedExpr&& test, Block body,
                          std::vector<ElseIfClause> clauses, std::optional<Block> orelse);
// "for" names "in" IterableExpr ":" Suite.
LocatedStmt build_for_stmt(std::vector<std::string> targets, LocatedExpr&& iter, Block body, Span span);
// "try" ":" Suite CatchClauses ["finally" ":" Suite].
LocatedStmt build_try_stmt(Block body, std::vector<Located<CatchHandlerData>> catches, std::optional<Block> finally,
                           Span span);
// "method" name Parameters ["->" Parameters] ":" Suite.
LocatedStmt build_method_def(NameExpr name, std::vector<Located<ArgData>> args,
                             std::optional<std::vector<Located<ArgData>>> returns, Block body, Span span);
// "const" IdentifierName VarType "=" ["-"] literal. `value` is the literal as
// its own action built it; with the minus it must be a Number, which becomes
// "-" + its text and keeps the literal's place (InvalidToken otherwise).
diagnostics::ParseResult<LocatedStmt> build_constant_def(std::string name, Span name_span, TypeExpr var_type,
                                                         bool negated, LocatedExpr&& value, Span span);

// ---- state access ------------------------------------------------------------
// ContextTypeName: one of the six context words, exactly. Any other name fails
// with ParserError "Invalid context type '<name>' at <start> - <end>".
diagnostics::ParseResult<ContextType> parse_context_type(std::string_view name, Span span);
// One state reference `module.Context.field`; `span` runs from the module
// name to the field name.
std::vector<Located<StateField>> start_state_ref_tail(std::string_view module_name, ContextType ctx_type,
                                                      std::string_view field, Span span);
std::vector<Located<StateField>> append_state_ref_tail(std::vector<Located<StateField>> tail,
                                                       std::string_view module_name, ContextType ctx_type,
                                                       std::string_view field, Span span);
// The reference after the arrow, then the tail's (empty without StateRefTail).
std::vector<Located<StateField>> build_state_ref_list(std::string_view module_name, ContextType ctx_type,
                                                      std::string_view field, Span span,
                                                      std::vector<Located<StateField>> tail);
// "mutate" / "observe" LocalList "<-" refs [":" Suite]: every local must be a
// plain name, else InvalidToken with the debug text of the first other one.
diagnostics::ParseResult<LocatedStmt> build_mutate_open_stmt(std::vector<LocatedExpr> locals,
                                                             std::vector<Located<StateField>> refs, Block body,
                                                             Span span);
diagnostics::ParseResult<LocatedStmt> build_observe_block_stmt(std::vector<LocatedExpr> locals,
                                                               std::vector<Located<StateField>> refs, Block body,
                                                               Span span);
diagnostics::ParseResult<LocatedStmt> build_observe_stmt(std::vector<LocatedExpr> locals,
                                                         std::vector<Located<StateField>> refs, Span span);
// "mutate" LocalList "->" refs: any expressions may be sources.
LocatedStmt build_mutate_into_stmt(std::vector<LocatedExpr> locals, std::vector<Located<StateField>> refs,
                                   Span span);

}  // namespace parser
