/*
 * Turns source text into a syntax tree and turns a failed parse into a message. Control runs from
 * parse_program through parse_text, which owns the lexer for one parse, to parse_tokens, where
 * grammar_parse works on a GrammarDriver that ends up holding either the file or the error. The
 * error stays structured up to parse_program, which flattens it to text. Both public message
 * functions share one template and differ in how quoted text is written.
 */
#include "parser/parse.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "grammar.hh"
#include "parser/grammar_driver.h"
#include "support/format.h"
#include "support/invariant.h"

namespace parser {
using diagnostics::ParseErrorKind;
using diagnostics::ParseResult;

namespace {

// "\nExpected one of a, b or c"; nothing for an empty list.
void append_expected(std::string& out, const std::vector<std::string_view>& expected) {
  if (expected.empty()) return;
  out += "\nExpected one of ";
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // The last name takes " or ", earlier ones a comma: with two names, i = 1 is already the last,
    // giving "a or b"; a single name gets no separator.
    if (i > 0) out += i + 1 == expected.size() ? " or " : ", ";
    out += expected[i];
  }
}

}  // namespace

// `kind` indexes kNames, so the names must keep the order of NodeClass. The message carries its
// own place, and its kind ParserError is what stops error_text from adding a second one.
ParseErrorKind GrammarDriver::nested_too_deeply(NodeClass kind, const Span& span) {
  static constexpr std::array<std::string_view, kNodeClassCount> kNames{"expression", "statement", "type"};
  return ParseErrorKind(ParseErrorKind::Kind::ParserError,
                        fmt::format("{} nested too deeply (more than {} levels) at {}",
                                    kNames[static_cast<std::size_t>(kind)], kMaxNestingDepth, span.start));
}

std::expected<ParsedFile, GrammarError> parse_tokens(Lexer& lexer) {
  GrammarDriver driver(lexer);
  const int status = grammar_parse(driver);
  if (status == 0) {
    support::Check(driver.result.has_value(), "accepted parse without a file");
    return std::move(*driver.result);
  }
  // Any nonzero status counts as failure, and the dereference below relies on the driver having
  // recorded an error by then.
  support::Check(driver.error.has_value(), "failed parse without an error");
  return std::unexpected(std::move(*driver.error));
}

namespace {

// The message of a grammar error, the texts it quotes written by `quoted`.
template <class Quoted>
std::string error_text(const GrammarError& error, Quoted quoted) {
  if (const auto* e = std::get_if<UnrecognizedToken>(&error)) {
    // `quoted` is applied to the token's text alone; the line feed of the expected list is
    // appended later and so is not escaped.
    std::string text = fmt::format("Unrecognized token `{}` found at {}:{}", quoted(token_text(e->token.token)),
                                   e->token.start, e->token.end);
    if (e->fstring) text += fmt::format(" in the f-string at {}", *e->fstring);
    append_expected(text, e->expected);
    return text;
  }
  if (const auto* e = std::get_if<UnrecognizedEof>(&error)) {
    std::string text = fmt::format("Unrecognized EOF found at {}", e->location);
    append_expected(text, e->expected);
    return text;
  }
  // The two other alternatives have returned by now. A new alternative in GrammarError needs its
  // own branch above, or std::get throws here.
  const auto& custom = std::get<CustomError>(error);
  std::string text = quoted(parse_error_text(custom.error));
  // A grammar message of its own already says where.
  if (custom.at && custom.error.kind() != ParseErrorKind::Kind::ParserError) text += fmt::format(" at {}", *custom.at);
  return text;
}

std::string as_is(std::string text) { return text; }
std::string escaped(const std::string& text) { return support::EscapeControls(text); }

}  // namespace

std::string grammar_error_text(const GrammarError& error) { return error_text(error, as_is); }
std::string shown_grammar_error_text(const GrammarError& error) { return error_text(error, escaped); }

std::expected<ParsedFile, GrammarError> parse_text(std::string_view source) {
  Lexer lexer = create_lexer(source);
  return parse_tokens(lexer);
}

ParseResult<ParsedFile> parse_program(std::string_view source) {
  auto file = parse_text(source);
  if (!file) return std::unexpected(ParseErrorKind(ParseErrorKind::Kind::ParserError, grammar_error_text(file.error())));
  return std::move(*file);
}

}  // namespace parser
