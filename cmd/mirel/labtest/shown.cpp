#include "cmd/mirel/labtest/shown.h"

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

}  // namespace

std::string shown(std::string_view text) { return support::EscapeControls(text); }

std::string shown_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t from = 0;;) {
    const std::size_t feed = text.find('\n', from);
    out += support::EscapeControls(text.substr(from, feed - from));
    if (feed == std::string_view::npos) return out;
    out += '\n';
    from = feed + 1;
  }
}

bool look_alike(std::string_view a, std::string_view b) {
  return a != b && without_white_space(a) == without_white_space(b);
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
