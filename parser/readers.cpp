/*
 * Moves the lexer over its text and returns views of what was passed. read_string and read_line
 * search for the end of their run, then leave the move to advance_to, which keeps byte position
 * and character location in step. Both save the start first, since advance_to overwrites the
 * position.
 */
#include "parser/readers.h"

#include <array>
#include <cstring>
#include <string>

namespace parser {
using diagnostics::Location;
using diagnostics::ParseErrorKind;
using diagnostics::ParseResult;
namespace debug = diagnostics::debug;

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
  // For "é" and a line feed, three bytes, the lead byte adds a column, the continuation byte
  // nothing, and the line feed starts a row.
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

namespace reader_detail {

[[gnu::noinline]] ParseResult<std::string_view> invalid_number(const std::string& s, std::size_t start, std::size_t p) {
  // For "12ab+3", p is 2 and q stops at 4, so the error names "12ab". The NUL after the text is
  // not in kNumberEnd, hence the size check.
  std::size_t q = p;
  while (q < s.size() && !kNumberEnd[static_cast<unsigned char>(s[q])]) ++q;
  return std::unexpected(ParseErrorKind(ParseErrorKind::Kind::InvalidNumber, s.substr(start, q - start)));
}

}  // namespace reader_detail

std::string_view read_string(Lexer& lexer) {
  const std::string_view s = lexer.chars;
  const std::size_t start = lexer.position;
  const std::size_t quote = s.find('"', start);
  if (quote == std::string_view::npos) {
    // With `"ab` and a line feed, start is 1 and size 4, so the body has length 2.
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
