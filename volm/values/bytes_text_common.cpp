/*
 * Splits strings into ranges and reads big-endian bytes into a 256-bit number. One scanner,
 * eachCut, serves both the counting and the collecting pass, so the memory reserved matches the
 * pieces later made.
 */
#include "volm/values/bytes_text_common.h"

#include "common/unicode/unicode.h"
#include "support/invariant.h"
#include "volm/values/budget.h"

namespace volm::values::detail {

namespace {

template <class F>
void eachCut(std::string_view s, std::string_view delim, F each) {
  if (delim.empty()) {
    for (std::size_t i = 0; i < s.size();) {
      const std::size_t n = common::unicode::DecodeRune(s, i).size;
      each(Cut{i, n});
      i += n;
    }
    return;
  }
  std::size_t start = 0;
  for (std::size_t at = s.find(delim); at != std::string_view::npos; at = s.find(delim, start)) {
    each(Cut{start, at - start});
    start = at + delim.size();
  }
  // The rest after the last delimiter is a piece even when empty: "a,b," cut at "," gives {0,1},
  // {2,1} and {4,0}.
  each(Cut{start, s.size() - start});
}

}  // namespace

std::vector<Cut> SplitCuts(std::string_view s, std::string_view delim) {
  std::vector<Cut> cuts;
  eachCut(s, delim, [&](Cut c) { cuts.push_back(c); });
  return cuts;
}

exception::Expected<std::vector<Cut>> SplitCutsWithin(std::string_view s, std::string_view delim) {
  std::uint64_t n = 0;
  eachCut(s, delim, [&](Cut) { ++n; });
  if (auto room = ReserveMemory(n * (kValueBytes + kSlotBytes + sizeof(Cut))); !room) {
    return exception::Raise(std::move(room.error()));
  }
  return SplitCuts(s, delim);
}

Uint256 Uint256FromBigEndian(std::span<const std::uint8_t> bytes) {
  support::Check(bytes.size() <= 32, "a 256-bit number read from more than 32 bytes");
  std::uint64_t w[4] = {};  // w[0] the most significant
  const std::size_t pad = 32 - bytes.size();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Short input is aligned to the low end: with 9 bytes pad is 23, so the first byte lands in
    // w[2] and the other eight fill w[3].
    const std::size_t pos = pad + i;
    w[pos / 8] = (w[pos / 8] << 8) | bytes[i];
  }
  return Uint256(w[0], w[1], w[2], w[3]);
}

}  // namespace volm::values::detail
