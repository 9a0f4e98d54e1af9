#include "parser/readers.h"

#include <array>
#include <cstring>
#include <string>

namespace parser {
using diagnostics::Location;
using diagnostics::ParseErrorKind;
using diagnostics::ParseResult;
namespace debug = diagnostics::debug;

namespace {

// What may directly follow a numeric literal.
constexpr auto kNumberEnd = reader_detail::make_table("\t\n ()*+,-/:;<=>[]^{}", false);

bool is_hex_body(char c) {
  return is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') || c == 'x' || c == 'X';
}

// The error for the literal at `start` whose digits end at `p`, before a
// character that may not follow them. Out of line, so that reading a valid
// literal saves no registers for it.
[[gnu::noinline]] ParseResult<std::string_view> invalid_number(const std::string& s, std::size_t start, std::size_t p) {
  std::size_t q = p;
  while (q < s.size() && !kNumberEnd[static_cast<unsigned char>(s[q])]) ++q;
  return std::unexpected(ParseErrorKind(ParseErrorKind::Kind::InvalidNumber, s.substr(start, q - start)));
}

}  // namespace

void debug_fmt(debug::Writer& w, IndentChange change) {
  switch (change) {
    case IndentChange::Deeper: w.text("Deeper"); return;
    case IndentChange::Shallower: w.text("Shallower"); return;
    case IndentChange::Same: w.text("Same"); return;
  }
}

void advance_to(Lexer& lexer, std::size_t end) {
  const char* s = lexer.chars.data();
  Location l = lexer.location;
  for (std::size_t p = lexer.position; p < end; ++p) {
    const char c = s[p];
    if (c == '\n') {
      l = next_line(l);
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      // Counts lead bytes only: the text is valid UTF-8, so that is one
      // column per character.
      l = next_column(l);
    }
  }
  lexer.location = l;
  lexer.position = end;
}

ParseResult<std::string_view> read_number(Lexer& lexer) {
  const std::string& s = lexer.chars;
  const std::size_t start = lexer.position - 1;
  std::size_t p = lexer.position;
  // No bound checks: std::string keeps a NUL after the text.
  if (s[start] == '0' && (s[p] == 'x' || s[p] == 'X')) {
    while (is_hex_body(s[p])) ++p;
  } else {
    while (is_digit(s[p])) ++p;
  }
  lexer.location.column += static_cast<std::uint32_t>(p - lexer.position);
  lexer.position = p;
  if (p == s.size() || kNumberEnd[static_cast<unsigned char>(s[p])]) {
    return std::string_view(s.data() + start, p - start);
  }
  return invalid_number(s, start, p);
}

std::string_view read_string(Lexer& lexer) {
  const std::string_view s = lexer.chars;
  const std::size_t start = lexer.position;
  const std::size_t quote = s.find('"', start);
  if (quote == std::string_view::npos) {
    advance_to(lexer, s.size());
    // The body stops short of the final line feed that normalisation ensures.
    return s.substr(start, s.size() > start ? s.size() - start - 1 : 0);
  }
  advance_to(lexer, quote + 1);
  return s.substr(start, quote - start);
}

std::string_view read_line(Lexer& lexer) {
  const std::string_view s = lexer.chars;
  const std::size_t start = lexer.position;
  std::size_t end = s.find('\n', start);
  if (end == std::string_view::npos) end = s.size();
  advance_to(lexer, end);
  return s.substr(start, end - start);
}

}  // namespace parser
