#pragma once
// The lexer's character readers. Each consumes characters from
// `lexer.position` and moves `lexer.location` over them (next_line for a line
// feed, next_column for any other character). Returned views point into
// `lexer.chars` and stay valid as long as the lexer does.
#include <cstddef>
#include <cstdint>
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

// The identifier that starts with the character just consumed: it runs on
// over ASCII letters, digits, "_", "!" and "$".
std::string_view read_identifier(Lexer& lexer);

// The numeric literal that starts with the digit just consumed: hexadecimal
// after "0x"/"0X" (further x's are accepted), else decimal. The literal must
// end at the end of the text or before a blank, a line feed or one of
// ( ) * + , - / : ; < = > [ ] ^ { }; otherwise the error InvalidNumber names
// the text up to that point, and only the digits stay consumed.
diagnostics::ParseResult<std::string_view> read_number(Lexer& lexer);

// The body of a string literal whose opening quote was just consumed, up to
// the next double quote (consumed too). No escapes; line feeds are kept. An
// unterminated body runs to the end of the text, without its final line feed.
std::string_view read_string(Lexer& lexer);

// The run of spaces and tabs at the position.
std::string_view read_blanks(Lexer& lexer);

// Everything up to, not including, the next line feed.
std::string_view read_line(Lexer& lexer);

// Width of an indentation text: 8 per tab, 1 per space.
std::uint64_t indentation_width(std::string_view indentation);

// Compares the indentation of a new line with the open blocks and opens or
// closes blocks to match; InvalidDedent when a dedent lands between levels
// (the closed levels stay closed).
diagnostics::ParseResult<IndentChange> check_indentation(Lexer& lexer, std::string_view indentation);

}  // namespace parser
