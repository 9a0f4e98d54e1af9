#pragma once
// The interaction type. Values 0 to 12 exist; 10 to 12 have no name yet and
// print as "unknown ixn: N", like any value outside the table.
#include <cstdint>
#include <string>

#include "engineio/interfaces.h"

namespace common {

class IxType final : public engineio::IxnType {
 public:
  constexpr IxType() = default;
  constexpr explicit IxType(std::int64_t v) : v_(v) {}
  // Spelled out: g++ 12 cannot use a defaulted virtual destructor in constants.
  constexpr ~IxType() override {}
  constexpr IxType(const IxType&) = default;
  constexpr IxType& operator=(const IxType&) = default;

  std::int64_t IxnID() const override { return v_; }
  std::string String() const override;

  friend constexpr bool operator==(const IxType& a, const IxType& b) { return a.v_ == b.v_; }

 private:
  std::int64_t v_ = 0;
};

inline constexpr IxType IxInvalid{0};
inline constexpr IxType IxValueTransfer{1};
inline constexpr IxType IxFuelSupply{2};
inline constexpr IxType IxAssetCreate{3};
inline constexpr IxType IxAssetApprove{4};
inline constexpr IxType IxAssetRevoke{5};
inline constexpr IxType IxAssetMint{6};
inline constexpr IxType IxAssetBurn{7};
inline constexpr IxType IxLogicDeploy{8};
inline constexpr IxType IxLogicInvoke{9};
inline constexpr IxType IxLogicEnlist{10};
inline constexpr IxType IxLogicInteract{11};
inline constexpr IxType IxLogicUpgrade{12};

}  // namespace common
