#pragma once
// The parse entry point: one Mirel source text in, its syntax tree or the
// first error out.
//
//   ParseResult<ParsedFile> file = parse_program(source);
//   if (!file) print(parse_error_text(file.error()));  // always ParserError
//
// The grammar is an LALR(1) automaton without default reductions, so a
// syntax error is reported in the state where the offending token arrives,
// with every terminal that state could have used.
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "diagnostics/errors.h"
#include "diagnostics/location.h"
#include "parser/ast.h"
#include "parser/lexer.h"
#include "parser/token.h"

namespace parser {

// The deepest nesting the parser builds: at most this many expressions, and
// at most this many statements and types, on any path down the tree. Every
// recursive walk of a parsed tree is bounded by it.
inline constexpr std::size_t kMaxNestingDepth = 1000;

// A token that no action of the current state accepts (or whose kind is no
// terminal at all), with the names of the terminals that state expects, in
// terminal order.
struct UnrecognizedToken {
  TokenTriple token;
  std::vector<std::string_view> expected;
  // The formatted string the token came from: its expression's tokens are
  // placed from the start of the expression text, not of the file.
  std::optional<diagnostics::Location> fstring;

  friend bool operator==(const UnrecognizedToken&, const UnrecognizedToken&) = default;
};

// The input ended where the grammar needs more; `location` is the end of the
// last token read (row 0, column 0 when there was none).
struct UnrecognizedEof {
  diagnostics::Location location;
  std::vector<std::string_view> expected;

  friend bool operator==(const UnrecognizedEof&, const UnrecognizedEof&) = default;
};

// An error of the lexer or of a grammar action, reported with its own text.
struct CustomError {
  diagnostics::ParseErrorKind error;
  // Where the refused token or construct begins.
  std::optional<diagnostics::Location> at;

  friend bool operator==(const CustomError&, const CustomError&) = default;
};

using GrammarError = std::variant<UnrecognizedToken, UnrecognizedEof, CustomError>;

// Runs the grammar over the tokens of `lexer`, reading no further than it
// needs. The parsed file's `file_name` is left empty.
std::expected<ParsedFile, GrammarError> parse_tokens(Lexer& lexer);

// The message of a grammar error:
//   Unrecognized token `Rparen` found at [1:5]:[1:6]
//   Expected one of "(", "[" or identifier
// (the second line only when something was expected; a token of a formatted
// string's expression adds ` in the f-string at [5:9]`), or the custom
// error's own message followed by ` at [5:9]` when it has a place.
std::string grammar_error_text(const GrammarError& error);
// The same message as a person reads it, in a log or on a terminal: the
// control characters of the text it quotes (a token's, a custom error's
// own message) escaped by support::EscapeControls, while the line feed
// before "Expected one of" stays.
std::string shown_grammar_error_text(const GrammarError& error);

// Lexes and parses one source text, the error as the grammar reports it.
std::expected<ParsedFile, GrammarError> parse_text(std::string_view source);

// Lexes and parses one source text. Every failure is ParserError holding the
// message of grammar_error_text.
diagnostics::ParseResult<ParsedFile> parse_program(std::string_view source);

}  // namespace parser
