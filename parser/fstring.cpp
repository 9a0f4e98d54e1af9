#include "parser/fstring.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "parser/readers.h"
#include "support/invariant.h"

namespace parser {
using diagnostics::Location;
using diagnostics::ParseErrorKind;
using diagnostics::ParseResult;
namespace debug = diagnostics::debug;

namespace {

ParseErrorKind fstring_error(std::string message) {
  return ParseErrorKind(ParseErrorKind::Kind::InvalidFString, std::move(message));
}

bool is_utf8_lead(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

}  // namespace

void debug_fmt(debug::Writer& w, const FStringPart& part) {
  w.tuple(part.kind == FStringPart::Kind::Text ? "Text" : "Expr").item(part.text);
}

ParseResult<std::vector<FStringPart>> split_fstring(std::string_view body) {
  std::vector<FStringPart> parts;
  // Each "{" opens at most one expression, after at most one text.
  parts.reserve(2 * static_cast<std::size_t>(std::count(body.begin(), body.end(), '{')) + 1);
  std::string text;
  std::string expr;
  std::optional<char> previous;
  bool in_expression = false;
  std::size_t index = 0;  // character index of the current character

  const auto flush = [&parts](FStringPart::Kind kind, std::string& buffer) {
    if (buffer.empty()) return;
    parts.emplace_back(kind, std::move(buffer));
    buffer.clear();
  };

  for (std::size_t p = 0; p < body.size();) {
    const char c = body[p];
    if (c != '{' && c != '}') {
      // A run of characters up to the next brace goes to the open part in
      // one append. Each character starts at a lead byte, but the run's
      // first one is a character wherever it starts.
      std::size_t q = p + 1;
      std::size_t characters = 1;
      for (; q < body.size() && body[q] != '{' && body[q] != '}'; ++q) characters += is_utf8_lead(body[q]);
      if (!in_expression) {
        flush(FStringPart::Kind::Expr, expr);
        text.append(body, p, q - p);
      } else {
        flush(FStringPart::Kind::Text, text);
        expr.append(body, p, q - p);
      }
      // Only braces are ever compared with it.
      previous = c;
      index += characters;
      p = q;
      continue;
    }

    if (c == '{') {
      if (previous == '{') {
        text.push_back('{');
        in_expression = false;
      } else if (in_expression) {
        return std::unexpected(fstring_error(fmt::format("unexpected {{ in variable name at {}", index)));
      } else {
        in_expression = true;
        if (previous == '}') flush(FStringPart::Kind::Expr, expr);
      }
    } else {
      if (previous == '}') text.push_back('}');
      in_expression = false;
    }
    previous = c;
    ++p;
    ++index;
  }

  flush(FStringPart::Kind::Text, text);
  if (!expr.empty()) {
    if (in_expression) {
      return std::unexpected(fstring_error(fmt::format("missing }} at {}", body.size())));
    }
    flush(FStringPart::Kind::Expr, expr);
  }
  return parts;
}

ParseResult<void> lex_fstring_expr(Lexer& lexer, std::vector<TokenTriple>& out) {
  for (;;) {
    LexView item = next_token_view(lexer);
    if (!item) return std::unexpected(std::move(item.error()));
    if (item->kind == TokenKind::Eof) return {};
    if (item->kind == TokenKind::NewLine) continue;
    // Built in place: the view's text is copied once, into the queue.
    TokenTriple& t = out.emplace_back();
    t.start = item->start;
    t.token.kind = item->kind;
    t.token.text.append(item->text);
    t.end = item->end;
  }
}

LexItem lex_fstring(Lexer& lexer) {
  const Location start = lexer.location;
  // The f and the opening quote: two ASCII characters.
  lexer.position += 2;
  lexer.location.column += 2;
  const std::string_view s = lexer.chars;
  const std::size_t body_start = lexer.position;
  const std::size_t quote = s.find('"', body_start);
  std::string_view body;
  if (quote == std::string_view::npos) {
    // Unterminated: the body runs to the end of the text.
    body = s.substr(body_start);
    advance_to(lexer, s.size());
  } else {
    body = s.substr(body_start, quote - body_start);
    advance_to(lexer, quote + 1);
  }
  const Location end = lexer.location;

  ParseResult<std::vector<FStringPart>> parts = split_fstring(body);
  if (!parts) return std::unexpected(std::move(parts.error()));

  // The queue is empty whenever new text is read, so on an error in a later
  // expression clearing it drops exactly the parts queued so far.
  std::vector<TokenTriple>& queue = lexer.pending;
  support::Check(queue.empty(), "formatted string lexed before the queue drained");
  // A token spanning the literal, built in its place in the queue.
  const auto spanning = [&](TokenKind kind) -> TokenTriple& {
    TokenTriple& t = queue.emplace_back();
    t.start = start;
    t.token.kind = kind;
    t.end = end;
    return t;
  };
  for (FStringPart& part : *parts) {
    spanning(TokenKind::Chunk);
    if (part.kind == FStringPart::Kind::Text) {
      spanning(TokenKind::String).token.text = std::move(part.text);
      continue;
    }
    Lexer nested = create_lexer(part.text);
    if (ParseResult<void> lexed = lex_fstring_expr(nested, queue); !lexed) {
      queue.clear();
      lexer.pending_head = 0;
      return std::unexpected(std::move(lexed.error()));
    }
  }
  spanning(TokenKind::FStringEnd);
  return TokenTriple{start, LexToken(TokenKind::FStringStart), end};
}

}  // namespace parser
