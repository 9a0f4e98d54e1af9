/*
 * Turns UTF-8 text into its quoted, escaped debug form, decoding one character at a time and
 * appending to the caller's string.
 */
#include "diagnostics/debug_text.h"

#include <fmt/format.h>

#include "common/unicode/unicode.h"

namespace diagnostics::debug {

void append_quoted(std::string& out, std::string_view s) {
  namespace uc = common::unicode;
  out.push_back('"');
  for (std::size_t pos = 0; pos < s.size();) {
    const uc::Rune r = uc::DecodeRune(s, pos);
    // Positions count bytes, so the step is the decoded size: a two-byte character moves pos by 2.
    pos += r.size;
    switch (r.value) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\0': out.append("\\0"); break;
      case '\t': out.append("\\t"); break;
      case '\r': out.append("\\r"); break;
      case '\n': out.append("\\n"); break;
      default:
        if (uc::IsPrint(r.value)) {
          uc::AppendUtf8(out, r.value);
        } else {
          fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<std::uint32_t>(r.value));
        }
    }
  }
  out.push_back('"');
}

std::string quoted(std::string_view s) {
  std::string out;
  append_quoted(out, s);
  return out;
}

}  // namespace diagnostics::debug
