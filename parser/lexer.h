#pragma once
// The Mirel lexer: turns one source text into the token stream that the
// grammar pulls one item at a time. The language is indentation-sensitive:
// the indentation of each line opens and closes blocks through Indent and
// Dedent tokens, and a run of line feeds is one NewLine token.
//
//   Lexer lexer = create_lexer(source);
//   for (;;) {
//     LexItem item = next_token(lexer);
//     if (!item) { /* item.error(): stop the parse */ }
//     if (!*item) break;  // end of the stream
//     TokenTriple& t = **item;
//   }
//
// Every Location counts characters (Unicode scalar values), never bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/errors.h"
#include "diagnostics/location.h"
#include "parser/token.h"

namespace parser {

// One pull: a token triple, nothing for the end of the stream, or an error.
using LexItem = diagnostics::ParseResult<std::optional<TokenTriple>>;

// A token as the grammar reads it, its text not copied: a view into the
// normalised source, or into the tokens produced ahead, valid until the next
// pull. The end of the stream is a token of kind Eof.
struct TokenView {
  diagnostics::Location start;
  TokenKind kind = TokenKind::Eof;
  std::string_view text;
  diagnostics::Location end;
};
using LexView = diagnostics::ParseResult<TokenView>;

// The state of one lexing run. Fields are the lexer's own; callers only
// create it and pull from it.
struct Lexer {
  // The normalised source as UTF-8: line ends are single line feeds, the text
  // ends with one (unless empty), and every byte that was not valid UTF-8 is
  // U+FFFD. `position` indexes its bytes; `location` counts its characters.
  std::string chars;
  // The indentation width of each open block (a tab counts 8, a space 1);
  // empty at the outermost level. Only widths are ever compared.
  std::vector<std::uint64_t> indent_stack;
  // Tokens produced ahead: the further Dedents of one line and the tokens of
  // a formatted string. A vector with a read index, so that draining and
  // refilling reuses its storage; emptied at the pull after its last token,
  // whose text a view may still show until then.
  std::vector<TokenTriple> pending;
  std::size_t pending_head = 0;
  // Location of the next unread character.
  diagnostics::Location location;
  // Where the token of the last error item began (a formatted string's
  // "f", a number's first digit, a line's start): its place in messages.
  diagnostics::Location error_start;
  // Byte index in `chars` of the next unread character.
  std::size_t position = 0;
  // The next pull must first handle the beginning of a line (blank and
  // comment lines, indentation).
  bool at_line_start = true;
  // The next pull may read its token straight from the line: nothing is
  // queued, the line's start is handled and text is left. Cleared wherever
  // one of these may stop holding.
  bool inside_line = false;
};

// Normalises the source (CR LF and lone CR become LF; a final LF is added to
// a non-empty text without one; invalid UTF-8 bytes become U+FFFD) and starts
// at row 0, column 0. Never fails.
Lexer create_lexer(std::string_view source);

// The next item. After the end of the stream every further call answers the
// end again. The parse stops at the first error; what later calls give is
// unspecified.
LexItem next_token(Lexer& lexer);

// The same pull as a view, for the grammar, which copies only the texts it
// keeps.
LexView next_token_view(Lexer& lexer);

// The keyword's token for an exact, case-sensitive match of the whole text.
std::optional<TokenKind> keyword_token(std::string_view text);

}  // namespace parser
