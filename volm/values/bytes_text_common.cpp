#include "volm/values/bytes_text_common.h"

#include "common/unicode/unicode.h"
#include "support/invariant.h"

namespace volm::values::detail {

std::vector<Cut> SplitCuts(std::string_view s, std::string_view delim) {
  std::vector<Cut> cuts;
  if (delim.empty()) {
    for (std::size_t i = 0; i < s.size();) {
      const std::size_t n = common::unicode::DecodeRune(s, i).size;
      cuts.push_back({i, n});
      i += n;
    }
    return cuts;
  }
  std::size_t start = 0;
  for (std::size_t at = s.find(delim); at != std::string_view::npos; at = s.find(delim, start)) {
    cuts.push_back({start, at - start});
    start = at + delim.size();
  }
  cuts.push_back({start, s.size() - start});
  return cuts;
}

Uint256 Uint256FromBigEndian(std::span<const std::uint8_t> bytes) {
  support::Check(bytes.size() <= 32, "a 256-bit number read from more than 32 bytes");
  std::uint64_t w[4] = {};  // w[0] the most significant
  const std::size_t pad = 32 - bytes.size();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::size_t pos = pad + i;
    w[pos / 8] = (w[pos / 8] << 8) | bytes[i];
  }
  return Uint256(w[0], w[1], w[2], w[3]);
}

}  // namespace volm::values::detail
