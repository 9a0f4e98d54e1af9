#include "cmd/mirel/labtest/test_comments.h"

#include <cstddef>
#include <optional>

#include "parser/lexer.h"
#include "parser/token.h"
#include "support/lines.h"

namespace mirel::labtest {

namespace {

// For each row of the lexer's text, whether it begins inside a text
// literal, plain or formatted, which alone may span lines. Nothing when the
// source does not lex.
std::optional<std::vector<bool>> rows_inside_texts(parser::Lexer& lexer) {
  std::vector<bool> inside;
  for (;;) {
    const parser::LexView token = parser::next_token_view(lexer);
    if (!token) return std::nullopt;
    if (token->kind == parser::TokenKind::Eof) return inside;
    const bool text = token->kind == parser::TokenKind::String || token->kind == parser::TokenKind::FStringStart;
    if (!text || token->end.row == token->start.row) continue;
    if (inside.size() <= token->end.row) inside.resize(token->end.row + 1);
    for (std::size_t row = token->start.row + 1; row <= token->end.row; ++row) inside[row] = true;
  }
}

}  // namespace

std::vector<std::string> comment_lines(std::string_view source, const LinePatterns& patterns) {
  parser::Lexer lexer = parser::create_lexer(source);
  const std::optional<std::vector<bool>> inside = rows_inside_texts(lexer);
  if (!inside) return patterns.lines(source);
  std::vector<std::string> out;
  std::size_t row = 0;
  // The lexer's text has every line end as a line feed.
  for (const std::string_view piece : support::SplitLines(lexer.chars)) {
    const bool in_text = row < inside->size() && (*inside)[row];
    ++row;
    if (in_text) continue;
    const std::string_view line = trim_white_space(piece);
    if (patterns.matches(line)) out.emplace_back(line);
  }
  return out;
}

}  // namespace mirel::labtest
