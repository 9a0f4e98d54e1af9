/*
 * Cuts text into views at its line feeds in one pass.
 */
#include "support/lines.h"

namespace support {

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t lf; (lf = text.find('\n', start)) != std::string_view::npos; start = lf + 1) {
    out.push_back(text.substr(start, lf - start));
  }
  // Runs for every input, so the result is never empty.
  out.push_back(text.substr(start));
  return out;
}

}  // namespace support
