/*
 * Splits a text into tokens and offers a parser that holds the current token and one token of
 * lookahead. The input is decoded to code points once, and token positions are indexes into that
 * array, not byte offsets. Tokenizer::Next moves a single cursor forward; Parser pulls from it
 * through Advance. Unparsed, Unwrap and Nesting use the current token's position to go back to the
 * decoded text, so they see spaces that the tokenizer skipped.
 */
#include "symbolizer/parser.h"

#include "common/unicode/unicode.h"

namespace symbolizer {
namespace {

namespace uc = common::unicode;

bool IsAsciiDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

bool IsHexDigit(char32_t c) {
  return IsAsciiDigit(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}

// How an enclosure character shows in a message: the character itself, or
// the kind's name when a caller encloses with a keyword kind.
std::string KindText(TokenKind kind) {
  // A positive value is the character's code point, so 40 shows as "(".
  if (kind.value <= 0) return kind.String();
  std::string out;
  uc::AppendUtf8(out, static_cast<char32_t>(kind.value));
  return out;
}

}  // namespace

void EatSpaces(ParserConfig& config) { config.eatSpaces = true; }

ParserOption Keywords(KeywordTable table) {
  return [table = std::move(table)](ParserConfig& config) {
    // Tables from several options add up, and a later one wins for the same word.
    for (const auto& [word, kind] : table) config.keywords.insert_or_assign(word, kind);
  };
}

Tokenizer::Tokenizer(std::string_view input, ParserConfig config)
    : symbols_(uc::DecodeUtf8(input)), config_(std::move(config)) {}

// Cuts the token from the cursor up to end, which is exclusive, and moves the cursor there. The
// position must be read before the move.
Token Tokenizer::Take(TokenKind kind, std::size_t end) {
  Token tok{kind, uc::EncodeUtf8(std::u32string_view(symbols_).substr(cursor_, end - cursor_)),
            static_cast<std::int64_t>(cursor_)};
  cursor_ = end;
  return tok;
}

Token Tokenizer::Next() {
  const std::size_t n = symbols_.size();
  if (config_.eatSpaces) {
    while (cursor_ < n && uc::IsSpace(symbols_[cursor_])) ++cursor_;
  }
  if (cursor_ >= n) {
    // The cursor moves on even here, so repeated end tokens have growing positions beyond the
    // text.
    return Token{TokenEoF, "", static_cast<std::int64_t>(cursor_++)};
  }

  const char32_t c = symbols_[cursor_];
  // Zero stands for "no next character", which matches none of the tests below.
  const char32_t after = cursor_ + 1 < n ? symbols_[cursor_ + 1] : 0;
  std::size_t end = cursor_ + 1;

  if (c == U'"') {
    while (end < n && symbols_[end] != U'"') ++end;
    // An unclosed quote swallows the rest of the input. A closed string keeps both quotes in its
    // literal, and a backslash does not escape a quote.
    if (end == n) return Take(TokenMalformed, n);
    return Take(TokenString, end + 1);
  }
  if (c == U'0' && after == U'x') {
    end = cursor_ + 2;
    while (end < n && IsHexDigit(symbols_[end])) ++end;
    // "0x" with no digits after it is still a hex token; "0X1" is not, and starts with the number
    // 0.
    return Take(TokenHexNumber, end);
  }
  // A decimal digit outside ASCII falls through to a one-character token:
  // a number only ever holds 0-9.
  if (IsAsciiDigit(c) || (c == U'-' && IsAsciiDigit(after))) {
    while (end < n && IsAsciiDigit(symbols_[end])) ++end;
    return Take(TokenNumber, end);
  }
  if (uc::IsLetter(c)) {
    while (end < n && (uc::IsLetter(symbols_[end]) || uc::IsDigit(symbols_[end]) ||
                       symbols_[end] == U'_')) {
      ++end;
    }
    Token tok = Take(TokenIdent, end);
    // Keywords are looked up by the whole identifier, so a keyword at the start of a longer word
    // does not count. Only the kind changes.
    if (auto it = config_.keywords.find(tok.literal); it != config_.keywords.end()) {
      tok.kind = it->second;
    }
    return tok;
  }
  Token tok = UnicodeToken(c, static_cast<std::int64_t>(cursor_));
  ++cursor_;
  return tok;
}

namespace {

ParserConfig BuildConfig(std::span<const ParserOption> options) {
  ParserConfig config;
  for (const ParserOption& option : options) option(config);
  return config;
}

}  // namespace

Parser::Parser(std::string_view input, std::span<const ParserOption> options)
    : scanner_(input, BuildConfig(options)) {
  // The first call loads next_, the second moves that token into curr_ and fetches the one after
  // it.
  Advance();
  Advance();
}

void Parser::Advance() {
  curr_ = std::move(next_);
  next_ = scanner_.Next();
}

// Consumes a token only on a match, so a caller can try another kind after a false.
bool Parser::ExpectPeek(TokenKind kind) {
  if (!IsPeek(kind)) return false;
  Advance();
  return true;
}

std::string Parser::Unparsed() const {
  const std::u32string& symbols = scanner_.Symbols();
  // Past the end (repeated end-of-input tokens) nothing is left.
  const auto from = std::min(static_cast<std::size_t>(curr_.position), symbols.size());
  return uc::EncodeUtf8(std::u32string_view(symbols).substr(from));
}

// Returns the original text between the current start token and its matching stop, and leaves the
// parser on the token after the stop. For "(a(b))" open is 0 and close is 5, which gives "a(b)".
// On a missing stop the tokens up to the end have been consumed.
support::Result<std::string> Parser::Unwrap(const Enclosure& enclosure) {
  if (curr_.kind != enclosure.start) {
    return support::Failf("missing start of enclosure: '{}'", KindText(enclosure.start));
  }
  const std::int64_t open = curr_.position;
  Advance();
  int depth = 1;
  std::int64_t close = open;
  while (depth > 0) {
    if (curr_.kind == enclosure.start) {
      ++depth;
    } else if (curr_.kind == enclosure.stop) {
      --depth;
    } else if (curr_.kind == TokenEoF) {
      return support::Failf("missing end of enclosure: '{}'", KindText(enclosure.stop));
    }
    // Recorded before advancing, so when depth reaches 0 it holds the position of the closing
    // token.
    close = curr_.position;
    Advance();
  }
  const std::u32string_view symbols = scanner_.Symbols();
  const auto from = static_cast<std::size_t>(open + 1);
  return uc::EncodeUtf8(symbols.substr(from, static_cast<std::size_t>(close) - from));
}

// Looks ahead from the current token without consuming anything and returns the deepest level
// reached by the time the first enclosure closes: "(a(b)c)" gives 2. The result is 0 when the text
// ends first or a quote stays open.
int Parser::Nesting(std::span<const Enclosure> kinds, int limit) const {
  const std::u32string& symbols = scanner_.Symbols();
  const auto opens = [&](char32_t c) {
    return std::any_of(kinds.begin(), kinds.end(), [&](const Enclosure& e) { return TokenKind(c) == e.start; });
  };
  const auto closes = [&](char32_t c) {
    return std::any_of(kinds.begin(), kinds.end(), [&](const Enclosure& e) { return TokenKind(c) == e.stop; });
  };
  int depth = 0, deepest = 0;
  for (auto i = static_cast<std::size_t>(std::max<std::int64_t>(curr_.position, 0)); i < symbols.size(); ++i) {
    const char32_t c = symbols[i];
    if (c == U'"') {
      // Jumps to the closing quote so that brackets inside strings do not count.
      i = symbols.find(U'"', i + 1);
      if (i == std::u32string::npos) return 0;
    } else if (opens(c)) {
      deepest = std::max(deepest, ++depth);
      // Stops as soon as the limit is passed, so the result is then limit + 1 and not the true
      // depth.
      if (deepest > limit) return deepest;
    } else if (closes(c) && --depth == 0) {
      return deepest;
    }
  }
  return 0;
}

}  // namespace symbolizer
