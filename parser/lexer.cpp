#include "parser/lexer.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "common/unicode/unicode.h"
#include "parser/fstring.h"
#include "parser/readers.h"
#include "support/invariant.h"

namespace parser {
using diagnostics::Location;
using diagnostics::ParseResult;

namespace {

using K = TokenKind;

struct Keyword {
  std::string_view word;
  TokenKind kind;
};

constexpr std::array<Keyword, 45> kKeywords = {{
    {"true", K::True},         {"false", K::False},           {"Map", K::Map},
    {"mirel", K::Mirel},       {"class", K::Class},           {"func", K::Func},
    {"endpoint", K::Endpoint}, {"field", K::Field},           {"method", K::Method},
    {"self", K::SelfObj},      {"mutate", K::Mutate},         {"observe", K::Observe},
    {"Sender", K::Sender},     {"Receiver", K::Receiver},     {"Env", K::Env},
    {"if", K::If},             {"else", K::Else},             {"var", K::Var},
    {"throw", K::Throw},       {"revert", K::Revert},         {"try", K::Try},
    {"catch", K::Catch},       {"finally", K::Finally},       {"emit", K::Emit},
    {"for", K::For},           {"in", K::In},                 {"break", K::Break},
    {"continue", K::Continue}, {"pass", K::Pass},             {"return", K::Return},
    {"state", K::State},       {"make", K::Make},             {"build", K::Build},
    {"dezunarize", K::Dezunarize}, {"const", K::Const},       {"persistent", K::Persistent},
    {"ephemeral", K::Ephemeral}, {"invokable", K::Invokable}, {"interactable", K::Interactable},
    {"deployer", K::Deployer}, {"enlister", K::Enlister},     {"local", K::Local},
    {"invoke", K::Invoke},     {"Ixn", K::Ixn},               {"yield", K::Yield},
}};

// The keywords by a hash of their length and first, second and last
// characters, chosen so that no two keywords share a slot: an identifier
// costs one hash, one slot and at most one comparison.
class KeywordTable {
 public:
  static constexpr std::size_t kSlots = 128;
  static constexpr std::size_t kShortest = 2;
  static constexpr std::size_t kLongest = 12;

  constexpr KeywordTable() {
    for (std::size_t i = 0; i < kKeywords.size(); ++i) {
      const std::size_t h = hash(kKeywords[i].word);
      // Throwing while the table is built at compile time stops the build:
      // a new keyword that collides needs new hash factors.
      if (slots_[h] != 0) throw "two keywords share a slot";
      // Words are looked up only when they end in a letter.
      if (!is_ascii_letter(kKeywords[i].word.back())) throw "a keyword ends in a character other than a letter";
      // Only texts of these lengths are looked up and compared.
      if (kKeywords[i].word.size() < kShortest || kKeywords[i].word.size() > kLongest)
        throw "a keyword's length is out of range";
      slots_[h] = static_cast<std::uint8_t>(i + 1);
    }
  }

  std::optional<TokenKind> find(std::string_view text) const {
    if (text.size() < kShortest || text.size() > kLongest) return std::nullopt;
    const std::uint8_t slot = slots_[hash(text)];
    if (slot == 0) return std::nullopt;
    const Keyword& keyword = kKeywords[slot - 1];
    if (keyword.word.size() != text.size()) return std::nullopt;
    if (!same_bytes(keyword.word.data(), text.data(), text.size())) return std::nullopt;
    return keyword.kind;
  }

 private:
  template <class Word>
  static Word load(const char* at) {
    Word w;
    std::memcpy(&w, at, sizeof w);
    return w;
  }

  // Whether the n bytes at a and b are equal, for a size of Word up to
  // twice it: compared as two words that overlap in the middle, so that no
  // load reads past either text.
  template <class Word>
  static bool same_words(const char* a, const char* b, std::size_t n) {
    const std::size_t last = n - sizeof(Word);
    return load<Word>(a) == load<Word>(b) && load<Word>(a + last) == load<Word>(b + last);
  }

  // Whether the n bytes (kShortest to kLongest) at a and b are equal. In line: a call to
  // memcmp here would make every pull save more registers.
  static bool same_bytes(const char* a, const char* b, std::size_t n) {
    if (n >= 8) return same_words<std::uint64_t>(a, b, n);
    if (n >= 4) return same_words<std::uint32_t>(a, b, n);
    return same_words<std::uint16_t>(a, b, n);
  }

  static constexpr std::size_t hash(std::string_view w) {
    const auto c = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(w[i])); };
    return (w.size() * 13 + c(0) + (c(1) + c(w.size() - 1)) * 4) % kSlots;
  }

  std::array<std::uint8_t, kSlots> slots_{};
};

constexpr KeywordTable kKeywordTable;

TokenTriple triple(Location start, TokenKind kind, Location end) {
  TokenTriple t;
  t.start = start;
  t.token.kind = kind;
  t.end = end;
  return t;
}

LexView item(Location start, TokenKind kind, Location end) { return TokenView{start, kind, {}, end}; }

LexView text_item(Location start, TokenKind kind, std::string_view text, Location end) {
  return TokenView{start, kind, text, end};
}

LexView end_of_stream(const Lexer& lexer) { return TokenView{lexer.location, K::Eof, {}, lexer.location}; }

// Bytes in the UTF-8 sequence that starts with `lead` (valid text only).
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// Consumes the line feed at the position and every one that directly follows.
void consume_line_feeds(Lexer& lexer) {
  const std::string& s = lexer.chars;
  std::size_t p = lexer.position;
  std::uint32_t rows = 0;
  while (p < s.size() && s[p] == '\n') ++p, ++rows;
  lexer.position = p;
  lexer.location = Location{lexer.location.row + rows, 0};
}

// The end of the run of spaces at `p`, found eight bytes at a time while the
// text lasts: indentation is mostly a run of several spaces.
std::size_t spaces_end(const std::string& s, std::size_t p) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kSpaces = 0x2020202020202020;
    for (; p + 8 <= s.size(); p += 8) {
      std::uint64_t word;
      std::memcpy(&word, s.data() + p, 8);
      // The lowest byte that differs from a space is the first in the text.
      if (const std::uint64_t diff = word ^ kSpaces) return p + static_cast<std::size_t>(std::countr_zero(diff)) / 8;
    }
  }
  // No bound check: std::string keeps a NUL after the text.
  while (s[p] == ' ') ++p;
  return p;
}

// Skips blank and comment lines, then measures the indentation of the next
// line with content and answers the line's first item: an Indent or Dedent,
// or else its first token.
// Out of line, as it runs once a line: the pull of every token is
// smaller without it.
[[gnu::noinline]] LexView begin_line(Lexer& lexer) {
  const std::string& s = lexer.chars;
  const Location line_start = lexer.location;
  std::size_t p;
  std::uint64_t width;
  for (;;) {
    // One pass over the blanks measures the indentation too, spaces first
    // as indentation is nearly always spaces. No bound checks: std::string
    // keeps a NUL after the text.
    p = spaces_end(s, lexer.position);
    width = p - lexer.position;
    for (; is_blank(s[p]); ++p) width += s[p] == '\t' ? 8 : 1;
    if (p == s.size()) {
      if (p == lexer.position) break;
      advance_to(lexer, p);
      continue;
    }
    if (s[p] == '\n') {
      lexer.position = p;
      consume_line_feeds(lexer);
      continue;
    }
    if (s[p] == '/' && s[p + 1] == '/') {
      const std::size_t end = s.find('\n', p);
      if (end == std::string::npos) {
        advance_to(lexer, s.size());
      } else {
        lexer.position = end;
        consume_line_feeds(lexer);
      }
      continue;
    }
    break;
  }

  lexer.location.column += static_cast<std::uint32_t>(p - lexer.position);
  lexer.position = p;
  const std::size_t depth_before = lexer.indent_stack.size();
  ParseResult<IndentChange> change = check_indentation(lexer, width);
  if (!change) {
    lexer.error_start = line_start;
    return std::unexpected(std::move(change.error()));
  }
  lexer.at_line_start = false;
  switch (*change) {
    case IndentChange::Same:
      if (lexer.position >= s.size()) return end_of_stream(lexer);
      // Nothing is queued and text is left: the pull reads the line's first
      // token straight on.
      lexer.inside_line = true;
      return next_token_view(lexer);
    case IndentChange::Deeper:
      return item(line_start, K::Indent, lexer.location);
    case IndentChange::Shallower: {
      const std::size_t closed = depth_before - lexer.indent_stack.size();
      for (std::size_t i = 1; i < closed; ++i) {
        lexer.pending.push_back(triple(line_start, K::Dedent, lexer.location));
      }
      return item(line_start, K::Dedent, lexer.location);
    }
  }
  support::Abort("unknown indentation change");
}

// The first token of the formatted string at the position; the rest wait in
// the queue.
[[gnu::noinline]] LexView fstring_start(Lexer& lexer) {
  // Its tokens wait in the queue.
  lexer.inside_line = false;
  const Location start = lexer.location;
  LexItem first = lex_fstring(lexer);
  if (!first) {
    lexer.error_start = start;
    return std::unexpected(std::move(first.error()));
  }
  support::Check(*first && (*first)->token.text.empty(), "a formatted string starts with a bare token");
  return TokenView{(*first)->start, (*first)->token.kind, {}, (*first)->end};
}

// Consumes the ASCII character at the position: one column. The readers
// take a token's first character as consumed.
void consume_ascii(Lexer& lexer) {
  ++lexer.position;
  ++lexer.location.column;
}

// The numeric literal at the position. Out of line, as are the other tokens
// that call a reader: the pull of the common tokens then saves fewer
// registers.
[[gnu::noinline]] LexView number_token(Lexer& lexer) {
  const Location start = lexer.location;
  consume_ascii(lexer);
  ParseResult<std::string_view> number = read_number(lexer);
  if (!number) {
    lexer.error_start = start;
    return std::unexpected(std::move(number.error()));
  }
  return text_item(start, K::Int, *number, lexer.location);
}

// The string literal whose opening quote is at the position.
[[gnu::noinline]] LexView string_token(Lexer& lexer) {
  const Location start = lexer.location;
  consume_ascii(lexer);
  const std::string_view body = read_string(lexer);
  // Unterminated, the string ran to the end of the text.
  if (lexer.position == lexer.chars.size()) lexer.inside_line = false;
  return text_item(start, K::String, body, lexer.location);
}

// An identifier or keyword at the position.
LexView word_token(Lexer& lexer) {
  const Location start = lexer.location;
  const std::string_view word = read_identifier(lexer);
  // Every keyword ends in a letter, so a word ending otherwise, as names
  // such as t12 do, skips the lookup.
  const char last = word.back();
  if (last == '!') return text_item(start, K::MutIdentifier, word, lexer.location);
  if (last == '$') return text_item(start, K::PayIdentifier, word, lexer.location);
  if (is_ascii_letter(last)) {
    if (std::optional<TokenKind> keyword = kKeywordTable.find(word)) {
      return item(start, *keyword, lexer.location);
    }
  }
  return text_item(start, K::Identifier, word, lexer.location);
}

// A token of `length` ASCII characters at the position.
LexView fixed_token(Lexer& lexer, TokenKind kind, std::uint32_t length) {
  const Location start = lexer.location;
  lexer.position += length;
  lexer.location.column += length;
  return item(start, kind, lexer.location);
}

// A token of one or two characters: `second` completes the longer form.
LexView operator_token(Lexer& lexer, TokenKind one, char second, TokenKind two) {
  // No bound check: the text ends with a line feed.
  if (lexer.chars[lexer.position + 1] == second) return fixed_token(lexer, two, 2);
  return fixed_token(lexer, one, 1);
}

// The end of the run of ASCII bytes other than carriage return that starts
// at `i`.
std::size_t plain_ascii_end(std::string_view source, std::size_t i) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  for (; i + 8 <= source.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, source.data() + i, 8);
    const std::uint64_t cr = word ^ (kOnes * '\r');
    // A high bit anywhere, or a byte that was a carriage return.
    if (((word | ((cr - kOnes) & ~cr)) & kHigh) != 0) break;
  }
  while (i < source.size() && static_cast<unsigned char>(source[i]) < 0x80 && source[i] != '\r') ++i;
  return i;
}

// Whether the text is ASCII without a carriage return, as most sources are:
// normalisation leaves such a text as it is.
bool is_plain_ascii(std::string_view source) {
  if (source.find('\r') != std::string_view::npos) return false;
  // The bytes are or-ed together 32 at a time: any high bit in them is a
  // byte outside ASCII.
  std::uint64_t any = 0;
  std::size_t i = 0;
  const auto word = [&source](std::size_t at) {
    std::uint64_t w;
    std::memcpy(&w, source.data() + at, sizeof w);
    return w;
  };
  for (; i + 32 <= source.size(); i += 32) any |= word(i) | word(i + 8) | word(i + 16) | word(i + 24);
  for (; i < source.size(); ++i) any |= static_cast<unsigned char>(source[i]);
  return (any & 0x8080808080808080) == 0;
}

// Appends the text with every line end a line feed and every byte that is not
// valid UTF-8 replaced.
void append_normalised(std::string& out, std::string_view source) {
  out.reserve(source.size() + 1);
  std::size_t i = 0;
  while (i < source.size()) {
    // Copy runs of plain ASCII in one go, found eight bytes at a time.
    std::size_t run = plain_ascii_end(source, i);
    out.append(source, i, run - i);
    i = run;
    if (i == source.size()) break;
    if (source[i] == '\r') {
      out.push_back('\n');
      i += (i + 1 < source.size() && source[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    const common::unicode::Rune r = common::unicode::DecodeRune(source, i);
    if (r.size == 1) {
      common::unicode::AppendUtf8(out, common::unicode::kReplacement);
    } else {
      out.append(source, i, r.size);
    }
    i += r.size;
  }
}

// A queued token, or the pull at the end of the text. Out of line: the
// queue's upkeep would make every pull save registers.
[[gnu::noinline]] LexView pull_queued_or_end(Lexer& lexer) {
  if (!lexer.pending.empty()) {
    if (lexer.pending_head < lexer.pending.size()) {
      const TokenTriple& t = lexer.pending[lexer.pending_head++];
      return TokenView{t.start, t.token.kind, t.token.text, t.end};
    }
    lexer.pending.clear();
    lexer.pending_head = 0;
    // Drained: the pull goes on as if the queue had been empty.
    return next_token_view(lexer);
  }
  if (lexer.indent_stack.empty()) return end_of_stream(lexer);
  lexer.indent_stack.pop_back();
  return item(lexer.location, K::Dedent, lexer.location);
}

}  // namespace

std::optional<TokenKind> keyword_token(std::string_view text) { return kKeywordTable.find(text); }

Lexer create_lexer(std::string_view source) {
  Lexer lexer;
  std::string& out = lexer.chars;
  if (is_plain_ascii(source)) {
    out.reserve(source.size() + 1);
    out.assign(source);
  } else {
    append_normalised(out, source);
  }
  if (!out.empty() && out.back() != '\n') out.push_back('\n');
  return lexer;
}

LexItem next_token(Lexer& lexer) {
  LexView view = next_token_view(lexer);
  if (!view) return std::unexpected(std::move(view.error()));
  if (view->kind == K::Eof) return std::nullopt;
  LexItem result(std::in_place, std::in_place);
  TokenTriple& t = **result;
  t.start = view->start;
  t.token.kind = view->kind;
  // Appended to the new, empty text: assigning takes a general path that
  // first checks whether the source lies inside the target.
  t.token.text.append(view->text);
  t.end = view->end;
  return result;
}

LexView next_token_view(Lexer& lexer) {
  const std::string& s = lexer.chars;
  // Queued tokens, the end of the text and the start of a line, behind one
  // test: most pulls read straight on in the line.
  if (!lexer.inside_line) {
    if (!lexer.pending.empty() || lexer.position >= s.size()) return pull_queued_or_end(lexer);
    if (lexer.at_line_start) return begin_line(lexer);
    lexer.inside_line = true;
  }

  for (;;) {
    // Each case consumes its own token: the position and location are
    // stored once, with the token's length. The character after `c` is read
    // only where it matters. No bound checks: inside a line, text is left,
    // it ends with a line feed, and std::string keeps a NUL after its last
    // byte, so looking one character ahead is always safe.
    const char c = s[lexer.position];
    const auto next = [&s, &lexer] { return s[lexer.position + 1]; };
    switch (c) {
      case ' ':
      case '\t':
        // Blanks between tokens, mostly a single one, stepped over in place.
        if (is_blank(next())) {
          read_blanks(lexer);
        } else {
          consume_ascii(lexer);
        }
        continue;
      case '\n': {
        // The run of line feeds is one token, which leaves a column for a row.
        const Location start = lexer.location;
        lexer.inside_line = false;
        lexer.at_line_start = true;
        consume_line_feeds(lexer);
        return item(start, K::NewLine, lexer.location);
      }
      case 'f':
        // A formatted string is read from its "f" on.
        if (next() == '"') return fstring_start(lexer);
        [[fallthrough]];
      case 'a' ... 'e':
      case 'g' ... 'z':
      case 'A' ... 'Z':
      case '_': return word_token(lexer);
      case '0' ... '9': return number_token(lexer);
      case '!': return operator_token(lexer, K::Bang, '=', K::Neq);
      case '%': return operator_token(lexer, K::Percent, '=', K::PercentAssign);
      case '&': return operator_token(lexer, K::Amp, '&', K::And);
      case '(': return fixed_token(lexer, K::Lparen, 1);
      case ')': {
        const Location start = lexer.location;
        consume_ascii(lexer);
        read_blanks(lexer);
        if (s[lexer.position] == '<' && s[lexer.position + 1] == '-') {
          lexer.position += 2;
          lexer.location.column += 2;
          return item(start, K::FunctionReturn, lexer.location);
        }
        // Without an arrow the blanks still end the token.
        return item(start, K::Rparen, lexer.location);
      }
      case '*': return operator_token(lexer, K::Asterisk, '=', K::AsteriskAssign);
      case '+':
        if (next() == '+') return fixed_token(lexer, K::Incr, 2);
        return operator_token(lexer, K::Plus, '=', K::PlusAssign);
      case ',': return fixed_token(lexer, K::Comma, 1);
      case '-':
        if (next() == '-') return fixed_token(lexer, K::Decr, 2);
        if (next() == '>') return fixed_token(lexer, K::AssignTo, 2);
        return operator_token(lexer, K::Minus, '=', K::MinusAssign);
      case '.': return fixed_token(lexer, K::Dot, 1);
      case '/':
        if (next() == '/') {
          // A comment after code: dropped; the line feed ending it comes next.
          lexer.position += 2;
          lexer.location.column += 2;
          read_line(lexer);
          continue;
        }
        return operator_token(lexer, K::Slash, '=', K::SlashAssign);
      case ':': return operator_token(lexer, K::Colon, ':', K::Scope);
      case ';': return fixed_token(lexer, K::Semicolon, 1);
      case '<':
        if (next() == '-') return fixed_token(lexer, K::AssignFrom, 2);
        return operator_token(lexer, K::Lt, '=', K::LtE);
      case '=': return operator_token(lexer, K::Assign, '=', K::Eq);
      case '>': return operator_token(lexer, K::Gt, '=', K::GtE);
      case '?': return fixed_token(lexer, K::Questionmark, 1);
      case '[': return fixed_token(lexer, K::Lbrack, 1);
      case ']': return fixed_token(lexer, K::Rbrack, 1);
      case '^': return fixed_token(lexer, K::Caret, 1);
      case '{': return fixed_token(lexer, K::Lbrace, 1);
      case '|': return operator_token(lexer, K::Pipe, '|', K::Or);
      case '}': return fixed_token(lexer, K::Rbrace, 1);
      case '~': return fixed_token(lexer, K::Tilde, 1);
      case '"': return string_token(lexer);
      default: {
        // A character that starts no token; a character outside ASCII is
        // consumed whole, as one column.
        const Location start = lexer.location;
        lexer.position += sequence_length(static_cast<unsigned char>(c));
        ++lexer.location.column;
        return item(start, K::Illegal, lexer.location);
      }
    }
  }
}

}  // namespace parser
