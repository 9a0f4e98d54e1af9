#pragma once
// Formatted strings: f"text {expression} text". The lexer splits the body
// into text and expression parts, lexes each expression with a lexer of its
// own, and hands the grammar one bracketed run of tokens:
//
//   FStringStart, then per part Chunk + String(text) or Chunk + the
//   expression's tokens, then FStringEnd.
//
// FStringStart, FStringEnd, every Chunk and every text String span the whole
// literal, from the "f" to after the closing quote; an expression's tokens
// keep locations counted from the start of the expression text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/debug_text.h"
#include "diagnostics/errors.h"
#include "parser/lexer.h"
#include "parser/token.h"

namespace parser {

// One part of a formatted string's body, in body order.
struct FStringPart {
  enum class Kind : std::uint8_t {
    Text,  // literal text, doubled braces already reduced
    Expr,  // an expression's source, as written between the braces
  };
  Kind kind;
  std::string text;

  friend bool operator==(const FStringPart&, const FStringPart&) = default;
};
// Text("a") / Expr("x")
void debug_fmt(diagnostics::debug::Writer& w, const FStringPart& part);

// Splits a body. "{{" and "}}" are literal braces; a lone "}" outside an
// expression vanishes; "{}" and a trailing "{" give nothing. Fails with
// InvalidFString "unexpected { in variable name at <character index>" for a
// "{" inside an expression, and "missing } at <body length in UTF-8 bytes>"
// for an expression left open at the end.
diagnostics::ParseResult<std::vector<FStringPart>> split_fstring(std::string_view body);

// Appends to `out` every token triple of `lexer` up to the end of its
// stream, leaving out the NewLines. The first error stops lexing and is the
// answer, so a broken expression is never passed on with tokens silently
// missing.
diagnostics::ParseResult<void> lex_fstring_expr(Lexer& lexer, std::vector<TokenTriple>& out);

// Lexes the formatted string whose "f" is at the lexer's position: queues its
// tokens after FStringStart and answers FStringStart, or the error of the
// body (which stays consumed).
LexItem lex_fstring(Lexer& lexer);

}  // namespace parser
