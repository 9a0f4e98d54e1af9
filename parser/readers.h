#pragma once
// The lexer's character readers. Each consumes characters from
// `lexer.position` and moves `lexer.location` over them (next_line for a line
// feed, next_column for any other character). Returned views point into
// `lexer.chars` and stay valid as long as the lexer does.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "diagnostics/debug_text.h"
#include "diagnostics/errors.h"
#include "parser/lexer.h"

namespace parser {

// What the indentation of a new line did to the open blocks.
enum class IndentChange : std::uint8_t {
  Deeper,     // one block opened
  Shallower,  // one or more closed; the stack's size before and after tells how many
  Same,
};
void debug_fmt(diagnostics::debug::Writer& w, IndentChange change);

constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }
constexpr bool is_ascii_letter(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Consumes the bytes [lexer.position, end), moving the location per character.
void advance_to(Lexer& lexer, std::size_t end);

namespace reader_detail {
// A byte class as a table: `members`, and the ASCII letters and digits too
// if `letters_digits`.
constexpr std::array<bool, 256> make_table(std::string_view members, bool letters_digits) {
  std::array<bool, 256> t{};
  for (char c : members) t[static_cast<unsigned char>(c)] = true;
  if (letters_digits) {
    for (int c = 0; c < 256; ++c) {
      const char ch = static_cast<char>(c);
      if (is_ascii_letter(ch) || is_digit(ch)) t[c] = true;
    }
  }
  return t;
}
inline constexpr auto kIdentifierChar = make_table("_!$", true);
// What may directly follow a numeric literal.
inline constexpr auto kNumberEnd = make_table("\t\n ()*+,-/:;<=>[]^{}", false);

constexpr bool is_hex_body(char c) {
  return is_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') || c == 'x' || c == 'X';
}

// The error for the literal at `start` whose digits end at `p`, before a
// character that may not follow them. Out of line, so that reading a valid
// literal saves no registers for it.
diagnostics::ParseResult<std::string_view> invalid_number(const std::string& s, std::size_t start, std::size_t p);
}  // namespace reader_detail

// The identifier whose first character, a letter or "_", is at the
// position: it runs on over ASCII letters, digits, "_", "!" and "$". Inline:
// a third of all tokens are identifiers.
inline std::string_view read_identifier(Lexer& lexer) {
  const std::string& s = lexer.chars;
  const std::size_t start = lexer.position;
  std::size_t p = start + 1;
  // No bound check: the text ends with a line feed, which ends the run.
  while (reader_detail::kIdentifierChar[static_cast<unsigned char>(s[p])]) ++p;
  // Every identifier character is ASCII: one column each.
  lexer.location.column += static_cast<std::uint32_t>(p - start);
  lexer.position = p;
  return std::string_view(s.data() + start, p - start);
}

// The numeric literal that starts with the digit just consumed: hexadecimal
// after "0x"/"0X" (further x's are accepted), else decimal. The literal must
// end at the end of the text or before a blank, a line feed or one of
// ( ) * + , - / : ; < = > [ ] ^ { }; otherwise the error InvalidNumber names
// the text up to that point, and only the digits stay consumed. Inline, so
// that a valid literal's result never leaves registers.
inline diagnostics::ParseResult<std::string_view> read_number(Lexer& lexer) {
  const std::string& s = lexer.chars;
  const std::size_t start = lexer.position - 1;
  std::size_t p = lexer.position;
  // No bound checks: std::string keeps a NUL after the text.
  if (s[start] == '0' && (s[p] == 'x' || s[p] == 'X')) {
    while (reader_detail::is_hex_body(s[p])) ++p;
  } else {
    while (is_digit(s[p])) ++p;
  }
  lexer.location.column += static_cast<std::uint32_t>(p - lexer.position);
  lexer.position = p;
  if (p == s.size() || reader_detail::kNumberEnd[static_cast<unsigned char>(s[p])]) {
    return std::string_view(s.data() + start, p - start);
  }
  return reader_detail::invalid_number(s, start, p);
}

// The body of a string literal whose opening quote was just consumed, up to
// the next double quote (consumed too). No escapes; line feeds are kept. An
// unterminated body runs to the end of the text, without its final line feed.
std::string_view read_string(Lexer& lexer);

// The run of spaces and tabs at the position. Inline, as it runs between
// many tokens.
inline std::string_view read_blanks(Lexer& lexer) {
  const std::string_view s = lexer.chars;
  const std::size_t start = lexer.position;
  std::size_t p = start;
  // No bound check: std::string keeps a NUL after the text.
  while (is_blank(s.data()[p])) ++p;
  lexer.location.column += static_cast<std::uint32_t>(p - start);
  lexer.position = p;
  return std::string_view(s.data() + start, p - start);
}

// Everything up to, not including, the next line feed.
std::string_view read_line(Lexer& lexer);

// Compares the indentation width of a new line with the open blocks and
// opens or closes blocks to match; InvalidDedent when a dedent lands between
// levels (the closed levels stay closed). Inline: it runs once a line.
inline diagnostics::ParseResult<IndentChange> check_indentation(Lexer& lexer, std::uint64_t width) {
  auto& stack = lexer.indent_stack;
  if (stack.empty()) {
    if (width == 0) return IndentChange::Same;
    stack.push_back(width);
    return IndentChange::Deeper;
  }
  if (width > stack.back()) {
    stack.push_back(width);
    return IndentChange::Deeper;
  }
  if (width == stack.back()) return IndentChange::Same;
  for (;;) {
    stack.pop_back();
    if (stack.empty()) {
      if (width == 0) return IndentChange::Shallower;
      return std::unexpected(diagnostics::ParseErrorKind(diagnostics::ParseErrorKind::Kind::InvalidDedent));
    }
    if (width == stack.back()) return IndentChange::Shallower;
    // A width between two levels keeps closing blocks until the stack runs
    // out, so the error leaves every level closed.
  }
}

}  // namespace parser
