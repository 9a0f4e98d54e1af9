#pragma once
// Token kinds shared by the lexer, which produces them, and the grammar, which
// maps each delivered kind to a terminal. A token's printed form reaches users
// inside the grammar's error messages.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "diagnostics/debug_text.h"
#include "diagnostics/location.h"
#include "support/invariant.h"

namespace parser {

// The kinds in declaration order; T marks the seven that carry a text.
#define PARSER_TOKEN_KINDS(X)                                                                    \
  X(Indent, _) X(Dedent, _) X(NewLine, _) X(Comment, T) X(Dot, _) X(AssignTo, _)                 \
  X(AssignFrom, _) X(FunctionReturn, _) X(Scope, _) X(Illegal, _) X(Eof, _)                      \
  X(Identifier, T) X(MutIdentifier, T) X(PayIdentifier, T) X(Int, T) X(String, T) X(Fstring, T)  \
  X(Plus, _) X(Minus, _) X(Bang, _) X(Asterisk, _) X(Slash, _) X(Tilde, _) X(Pipe, _) X(Amp, _)  \
  X(Caret, _) X(Assign, _) X(PlusAssign, _) X(MinusAssign, _) X(AsteriskAssign, _)               \
  X(SlashAssign, _) X(Percent, _) X(PercentAssign, _) X(Incr, _) X(Decr, _) X(Questionmark, _)   \
  X(Lt, _) X(LtE, _) X(GtE, _) X(Gt, _) X(Eq, _) X(Neq, _) X(Comma, _) X(Colon, _)               \
  X(Semicolon, _) X(Lparen, _) X(Rparen, _) X(Lbrace, _) X(Rbrace, _) X(Lbrack, _) X(Rbrack, _)  \
  X(True, _) X(False, _) X(And, _) X(Or, _) X(Map, _) X(Mirel, _) X(Class, _) X(Func, _)         \
  X(Endpoint, _) X(Field, _) X(Method, _) X(SelfObj, _) X(Mutate, _) X(Observe, _) X(If, _)      \
  X(Else, _) X(Var, _) X(Throw, _) X(Revert, _) X(Try, _) X(Catch, _) X(Finally, _) X(Emit, _)   \
  X(For, _) X(In, _) X(Break, _) X(Continue, _) X(Pass, _) X(Return, _) X(Yield, _) X(State, _)  \
  X(Make, _) X(Build, _) X(Dezunarize, _) X(Const, _)                                            \
  X(FStringStart, _) X(FStringEnd, _) X(Chunk, _)                                                \
  X(Persistent, _) X(Ephemeral, _) X(Invokable, _) X(Interactable, _) X(Deployer, _)             \
  X(Enlister, _) X(Local, _) X(Invoke, _) X(Sender, _) X(Receiver, _) X(Ixn, _) X(Env, _)

enum class TokenKind : std::uint8_t {
#define PARSER_TOKEN_ENUM(name, text) name,
  PARSER_TOKEN_KINDS(PARSER_TOKEN_ENUM)
#undef PARSER_TOKEN_ENUM
};

inline constexpr std::size_t kTokenKindCount = 0
#define PARSER_TOKEN_COUNT(name, text) +1
    PARSER_TOKEN_KINDS(PARSER_TOKEN_COUNT)
#undef PARSER_TOKEN_COUNT
    ;

// The kind's name as printed: "Identifier", "LtE", "Mirel".
std::string_view token_kind_name(TokenKind kind);
namespace token_detail {
inline constexpr bool T = true;
inline constexpr bool _ = false;
inline constexpr std::array<bool, kTokenKindCount> kHasText = {
#define PARSER_TOKEN_HAS_TEXT(name, text) text,
    PARSER_TOKEN_KINDS(PARSER_TOKEN_HAS_TEXT)
#undef PARSER_TOKEN_HAS_TEXT
};
}  // namespace token_detail

// Whether tokens of this kind carry a text. Inline: the grammar asks once a
// token.
inline bool token_has_text(TokenKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  support::Check(i < token_detail::kHasText.size(), "token kind out of range");
  return token_detail::kHasText[i];
}

// One token. `text` is used only by the kinds that carry one (the identifier,
// literal or comment as written); it stays empty for every other kind.
struct LexToken {
  LexToken() = default;
  // A kind without text (aborts for a kind that carries one).
  explicit LexToken(TokenKind k);
  // A kind with text (aborts for a kind that carries none).
  LexToken(TokenKind k, std::string t);

  TokenKind kind = TokenKind::Eof;
  std::string text;

  friend bool operator==(const LexToken&, const LexToken&) = default;
};

// What the lexer hands the grammar: a token with where it starts and ends.
struct TokenTriple {
  diagnostics::Location start;
  LexToken token;
  diagnostics::Location end;

  friend bool operator==(const TokenTriple&, const TokenTriple&) = default;
};

// Printed form, for display and debugging alike: the bare kind name, or for a
// kind with text the name and the quoted text in parentheses:
// Identifier("total").
std::string token_text(const LexToken& token);
void debug_fmt(diagnostics::debug::Writer& w, const LexToken& token);
void debug_fmt(diagnostics::debug::Writer& w, TokenKind kind);
// (start, token, end)
void debug_fmt(diagnostics::debug::Writer& w, const TokenTriple& triple);

}  // namespace parser

template <>
struct fmt::formatter<parser::LexToken> : fmt::formatter<std::string_view> {
  auto format(const parser::LexToken& t, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(parser::token_text(t), ctx);
  }
};
