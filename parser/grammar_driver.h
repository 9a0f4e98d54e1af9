#pragma once
// What the generated grammar shares with its caller during one parse: the
// lexer it pulls from, what it remembers of the token stream for error
// messages and empty spans, and the outcome. Internal to the parser.
#include <optional>

#include "parser/ast.h"
#include "parser/lexer.h"
#include "parser/location.h"
#include "parser/parse.h"
#include "parser/token.h"

namespace parser {

struct GrammarDriver {
  explicit GrammarDriver(Lexer& l) : lexer(l) {}

  Lexer& lexer;
  // End of the most recently read token.
  Location last_location{};
  // Whether a token (not the end of input) is the current lookahead, and
  // where it starts: an empty production is placed there.
  bool has_lookahead = false;
  Location lookahead_start{};
  // Kind of the last token read, for the message that rejects it.
  TokenKind lookahead_kind = TokenKind::Eof;
  // The last token read when its kind is no terminal (it reaches the grammar
  // as an undefined token and carries no value there).
  LexToken unusable{};

  std::optional<ParsedFile> result;
  std::optional<GrammarError> error;
};

}  // namespace parser
