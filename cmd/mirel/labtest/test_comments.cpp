#include "cmd/mirel/labtest/test_comments.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include <fmt/format.h>

#include "cmd/mirel/labtest/shown.h"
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

// The lines of a source that does not lex, split at line feeds alone, each
// with the row the lexer would give its start.
std::vector<CommentLine> unlexed_comment_lines(std::string_view source, const LinePatterns& patterns) {
  std::vector<CommentLine> out;
  std::size_t row = 0;
  // A carriage return inside a piece ends a line of its own; one at its end
  // is the first half of the line end that closes the piece.
  const auto returns = [](std::string_view text) { return static_cast<std::size_t>(std::ranges::count(text, '\r')); };
  for (const std::string_view piece : support::SplitLines(source)) {
    const std::string_view line = trim_white_space(piece);
    if (patterns.matches(line)) {
      // Its row is where its text begins, after the white space in front.
      const std::size_t front = line.empty() ? 0 : static_cast<std::size_t>(line.data() - piece.data());
      out.push_back({row + returns(piece.substr(0, front)), std::string(line)});
    }
    row += 1 + returns(piece) - (piece.ends_with('\r') ? 1 : 0);
  }
  return out;
}

}  // namespace

std::vector<CommentLine> comment_lines(std::string_view source, const LinePatterns& patterns) {
  parser::Lexer lexer = parser::create_lexer(source);
  const std::optional<std::vector<bool>> inside = rows_inside_texts(lexer);
  if (!inside) return unlexed_comment_lines(source, patterns);
  std::vector<CommentLine> out;
  std::size_t row = 0;
  // The lexer's text has every line end as a line feed.
  for (const std::string_view piece : support::SplitLines(lexer.chars)) {
    const bool in_text = row < inside->size() && (*inside)[row];
    ++row;
    if (in_text) continue;
    const std::string_view line = trim_white_space(piece);
    if (patterns.matches(line)) out.push_back({row - 1, std::string(line)});
  }
  return out;
}

std::optional<std::string> first_unpaired(const std::vector<SourceTestComments>& sources) {
  const auto told = [](std::string_view file, const CommentLine& line, std::string_view partner) {
    return fmt::format("{}:{}: {} has no {}", shown(file), line.row + 1, shown(line.text), partner);
  };
  // The invocation that waits for its expectation, and its file.
  const CommentLine* open = nullptr;
  std::string_view open_file;
  for (const SourceTestComments& source : sources) {
    auto invocation = source.invocations.begin();
    auto expectation = source.expectations.begin();
    // The two lists merged by row: no line is both.
    while (invocation != source.invocations.end() || expectation != source.expectations.end()) {
      const bool is_invocation = expectation == source.expectations.end() ||
                                 (invocation != source.invocations.end() && invocation->row < expectation->row);
      if (is_invocation) {
        if (open != nullptr) return told(open_file, *open, "// >");
        open = &*invocation++;
        open_file = source.file;
        continue;
      }
      if (open == nullptr) return told(source.file, *expectation, "// <");
      open = nullptr;
      ++expectation;
    }
  }
  if (open != nullptr) return told(open_file, *open, "// >");
  return std::nullopt;
}

}  // namespace mirel::labtest
