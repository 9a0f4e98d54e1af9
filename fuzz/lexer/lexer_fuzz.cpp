// Pulls arbitrary bytes through the lexer to the end of the stream or the
// first error, checking that it always ends and that tokens of the source
// itself never go backwards.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "parser/lexer.h"
#include "support/invariant.h"

namespace {

bool before_or_at(diagnostics::Location a, diagnostics::Location b) {
  return a.row < b.row || (a.row == b.row && a.column <= b.column);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  parser::Lexer lexer = parser::create_lexer(source);
  diagnostics::Location last;
  bool in_fstring = false;
  parser::TokenTriple dedent_span{{1u << 31, 0}, {}, {}};
  // Every token consumes a character, except Dedents, of which there are at
  // most as many as Indents, and the parts of a formatted string.
  const std::size_t limit = 8 * lexer.chars.size() + 16;
  for (std::size_t n = 0;; ++n) {
    support::Check(n <= limit, "lexer does not end");
    parser::LexItem item = parser::next_token(lexer);
    if (!item || !*item) break;
    const parser::TokenTriple& t = **item;
    const parser::TokenKind kind = t.token.kind;
    // A formatted string is checked by its bracketing tokens, which span the
    // literal; the tokens of its expressions count from their own text.
    if (kind == parser::TokenKind::FStringStart) {
      support::Check(before_or_at(last, t.start), "tokens go backwards");
      in_fstring = true;
    }
    if (kind == parser::TokenKind::FStringEnd) {
      in_fstring = false;
      last = t.end;
    }
    if (in_fstring || kind == parser::TokenKind::FStringEnd) continue;
    support::Check(before_or_at(t.start, t.end), "token ends before it starts");
    // The Dedents that one line produces share one span.
    const bool repeated_dedent = kind == parser::TokenKind::Dedent && t.start == dedent_span.start &&
                                 t.end == dedent_span.end;
    support::Check(repeated_dedent || before_or_at(last, t.start), "tokens go backwards");
    if (kind == parser::TokenKind::Dedent) dedent_span = t;
    last = t.end;
  }
  if (!lexer.chars.empty()) support::Check(lexer.chars.back() == '\n', "text must end with a line feed");
  return 0;
}
