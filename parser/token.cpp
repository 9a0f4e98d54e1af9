/*
 * Gives token kinds their names and tokens their printed form. The names come from the same macro
 * list as the enum, so a kind's value is its index here, and the abort messages and debug_fmt
 * overloads look names up through token_kind_name.
 */
#include "parser/token.h"

#include <array>
#include <utility>

#include "support/invariant.h"

namespace parser {
namespace debug = diagnostics::debug;

namespace {

constexpr std::array<std::string_view, kTokenKindCount> kKindNames = {
#define PARSER_TOKEN_NAME(name, text) #name,
    PARSER_TOKEN_KINDS(PARSER_TOKEN_NAME)
#undef PARSER_TOKEN_NAME
};

static_assert(kTokenKindCount == 101);

}  // namespace

LexToken::LexToken(TokenKind k) : kind(k) {
  // Without this check an Identifier could be built with no text and print as Identifier("").
  if (token_has_text(k)) support::Abort(fmt::format("token {} needs a text", token_kind_name(k)));
}

LexToken::LexToken(TokenKind k, std::string t) : kind(k), text(std::move(t)) {
  if (!token_has_text(k)) support::Abort(fmt::format("token {} carries no text", token_kind_name(k)));
}

std::string_view token_kind_name(TokenKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  // A kind cast from an integer can lie beyond the list; 101 is the first value refused.
  support::Check(i < kKindNames.size(), "token kind out of range");
  return kKindNames[i];
}

std::string token_text(const LexToken& token) { return debug::debug_text(token); }

void debug_fmt(debug::Writer& w, TokenKind kind) { w.text(token_kind_name(kind)); }

void debug_fmt(debug::Writer& w, const LexToken& token) {
  if (token_has_text(token.kind)) {
    w.tuple(token_kind_name(token.kind)).item(token.text);
  } else {
    w.text(token_kind_name(token.kind));
  }
}

void debug_fmt(debug::Writer& w, const TokenTriple& triple) {
  // The empty name leaves bare parentheses around the three items.
  w.tuple("").item(triple.start).item(triple.token).item(triple.end);
}

}  // namespace parser
