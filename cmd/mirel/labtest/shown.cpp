/*
 * Turns lab text into a form fit for log lines and error messages. Valid stretches go through the
 * control escaper and undecodable bytes become hex escapes; the line-wise variant applies this
 * between line feeds and keeps the feeds. When two differing values would be hard to tell apart
 * that way, both are quoted instead.
 */
#include "cmd/mirel/labtest/shown.h"

#include <fmt/format.h>

#include "common/unicode/unicode.h"
#include "support/format.h"
#include "support/strconv.h"

namespace mirel::labtest {

namespace {

namespace uc = common::unicode;

std::string without_white_space(std::string_view text) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const uc::Rune r = uc::DecodeRune(text, pos);
    if (!uc::IsSpace(r.value)) out += text.substr(pos, r.size);
    pos += r.size;
  }
  return out;
}

// A byte outside valid UTF-8 decodes as U+FFFD one byte long; the
// character itself takes three.
bool invalid_at(std::string_view text, std::size_t pos, const uc::Rune& r) {
  // The size test tells a broken byte from a genuine U+FFFD in the text, which must stay as it is.
  return r.value == uc::kReplacement && r.size == 1 && static_cast<unsigned char>(text[pos]) >= 0x80;
}

}  // namespace

std::string shown(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t valid_from = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const uc::Rune r = uc::DecodeRune(text, pos);
    if (invalid_at(text, pos, r)) {
      // The valid stretch before the bad byte is written first, to keep the order. Bytes 61 ff 62
      // give "a", then "\xff", and the "b" follows after the loop.
      out += support::EscapeControls(text.substr(valid_from, pos - valid_from));
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[pos]));
      valid_from = pos + 1;
    }
    pos += r.size;
  }
  out += support::EscapeControls(text.substr(valid_from));
  return out;
}

std::string shown_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t from = 0;;) {
    const std::size_t feed = text.find('\n', from);
    // Without another feed the count exceeds what is left, and substr stops at the end.
    out += shown(text.substr(from, feed - from));
    if (feed == std::string_view::npos) return out;
    out += '\n';
    from = feed + 1;
  }
}

bool look_alike(std::string_view a, std::string_view b) {
  // Equal texts do not count as alike. "a b" and "ab" do, since they differ only in white space.
  return a != b && (without_white_space(a) == without_white_space(b) || shown(a) == shown(b));
}

std::pair<std::string, std::string> shown_apart(std::string_view actual, std::string_view expected) {
  if (look_alike(actual, expected)) {
    return {support::Quote(actual), support::Quote(expected)};
  }
  return {shown(actual), shown(expected)};
}

std::string expected_line(std::string_view expectation) {
  return "expected => " + (expectation.empty() ? std::string("(empty)") : shown(expectation));
}

}  // namespace mirel::labtest
