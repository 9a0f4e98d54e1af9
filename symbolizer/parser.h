#pragma once
// A two-token look-ahead parser over a line of text. Callers (the lab's
// command parser, the type-expression parser) add their own keyword table
// and choose whether white space is skipped; the parser itself knows nothing
// of commands or types.
//
//   auto p = symbolizer::NewParser(line, symbolizer::EatSpaces,
//                                  symbolizer::Keywords({{"get", kGet}}));
//   while (!p.IsCursor(symbolizer::TokenEoF)) { ... p.Advance(); }
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "support/error.h"
#include "symbolizer/token.h"

namespace symbolizer {

using KeywordTable = std::map<std::string, TokenKind, std::less<>>;

struct ParserConfig {
  bool eatSpaces = false;
  // Whole identifiers (exact, case-sensitive) that become the given kind.
  KeywordTable keywords{{"true", TokenBoolean}, {"false", TokenBoolean}};
};

using ParserOption = std::function<void(ParserConfig&)>;

// Option: skip Unicode white space between tokens.
void EatSpaces(ParserConfig& config);
// Option: add the pairs of `table` to the keywords, replacing a word that is
// already there (so a caller can give "true" and "false" kinds of its own).
ParserOption Keywords(KeywordTable table);

// Opening and closing character of a balanced enclosure, e.g. {'(', ')'}.
struct Enclosure {
  TokenKind start;
  TokenKind stop;
};

// The tokenizer under the parser. It never fails: every character becomes
// some token, and past the end it keeps giving TokenEoF at growing positions.
class Tokenizer {
 public:
  Tokenizer(std::string_view input, ParserConfig config);
  Token Next();
  const std::u32string& Symbols() const { return symbols_; }

 private:
  Token Take(TokenKind kind, std::size_t end);

  std::size_t cursor_ = 0;
  std::u32string symbols_;
  ParserConfig config_;
};

class Parser {
 public:
  Parser(std::string_view input, std::span<const ParserOption> options);

  // The current token becomes the next one, and the next one is read.
  void Advance();
  Token Cursor() const { return curr_; }
  Token Peek() const { return next_; }
  bool IsCursor(TokenKind kind) const { return curr_.kind == kind; }
  bool IsPeek(TokenKind kind) const { return next_.kind == kind; }
  // Advances and answers true when the next token has this kind; otherwise
  // answers false and changes nothing.
  bool ExpectPeek(TokenKind kind);
  // The input from the current token to its end.
  std::string Unparsed() const;
  // The raw text inside the balanced enclosure that opens at the current
  // token, white space included; the cursor ends on the token after the
  // closing one. Fails with "missing start of enclosure: '('" (nothing
  // consumed) or "missing end of enclosure: ')'" (consumed to the end).
  support::Result<std::string> Unwrap(const Enclosure& enclosure);
  // How deeply the enclosures of the given kinds nest in the balanced group
  // that opens at the current token (1 for a group with none inside),
  // quoted texts passed over as the tokenizer reads them; stops counting
  // once past limit. 0 when the group does not close. Reads the input
  // without tokenizing it and moves nothing.
  int Nesting(std::span<const Enclosure> kinds, int limit) const;

 private:
  Tokenizer scanner_;
  Token curr_;
  Token next_;
};

// A parser positioned on the first token, the second one peeked. Options
// apply in order, after the defaults.
template <class... Options>
Parser NewParser(std::string_view input, Options&&... options) {
  const std::array<ParserOption, sizeof...(Options)> list{
      ParserOption(std::forward<Options>(options))...};
  return Parser(input, list);
}

}  // namespace symbolizer
