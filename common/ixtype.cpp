#include "common/ixtype.h"

#include <array>
#include <string_view>

#include <fmt/format.h>

namespace common {
namespace {

// Names by value; the values after the last entry have none yet.
constexpr std::array<std::string_view, 10> ixTypeToString = {
    "IxInvalid",   "IxValueTransfer", "IxFuelSupply", "IxAssetCreate", "IxAssetApprove",
    "IxAssetRevoke", "IxAssetMint",   "IxAssetBurn",  "IxLogicDeploy", "IxLogicInvoke",
};

}  // namespace

std::string IxType::String() const {
  if (v_ >= 0 && static_cast<std::uint64_t>(v_) < ixTypeToString.size()) {
    return std::string(ixTypeToString[static_cast<std::size_t>(v_)]);
  }
  return fmt::format("unknown ixn: {}", v_);
}

}  // namespace common
