/*
 * Checks the address value from its wire form to its callable methods. The first tests cover
 * encoding, decoding and right-aligned writes on the value directly. The later ones go through
 * AddressMethods by numeric code, with Invoke putting the receiver ahead of the arguments.
 * Expected values are mostly written as 64 hex digits, so a misplaced byte shows in the
 * comparison.
 */
#include <gtest/gtest.h>

#include <string>

#include "volm/values/address.h"
#include "volm/values/bytes.h"
#include "volm/values/int256.h"
#include "volm/values/tests/bytes_string_util.h"
#include "volm/values/tests/methods_testing.h"

namespace volm::values {
namespace {

using testing::Call;
using testing::ExpectNamedLayout;
using testing::Decode;
using testing::Hex;

// Fills from the left: "80" gives a first byte of 80 and 31 zeros, the opposite of
// AddressFromBytes. The copy has no bounds check, so hex must hold at most 32 bytes.
support::Bytes32 Bytes32Of(std::string_view hex) {
  support::Bytes32 out{};
  const support::Bytes b = Hex(hex);
  std::copy(b.begin(), b.end(), out.begin());
  return out;
}

std::string HexOf(const Address& a) { return support::HexEncode(a.Value()); }

TEST(Address, Forms) {
  const Register zero(NewAddress());
  EXPECT_EQ(zero.Type()->String(), "address");
  EXPECT_EQ(support::HexEncode(zero.Data()), "06" + std::string(64, '0'));
  EXPECT_EQ(zero.Norm(), support::HostValue(support::Bytes32{}));
  EXPECT_EQ(NewAddress()->ToHex()->Text(), std::string(64, '0'));

  // 16 + 46 + 2 = 64 digits, with different ends, so reversed bytes or swapped halves could not
  // pass.
  const std::string hex = "0123456789abcdef" + std::string(46, '0') + "ff";
  const auto a = Decode<Address>("06" + hex).value();
  EXPECT_EQ(a->ToHex()->Text(), hex) << "byte 0 first, high half first";
  EXPECT_EQ(support::HexEncode(a->Data()), "06" + hex);
  EXPECT_EQ(Register(a).Copy().Data(), a->Data());
}

TEST(Address, DecodesOnlyThirtyTwoBytes) {
  // In turn: 31 bytes, 33 bytes, a tag with no bytes, and a lone 00. Short input is refused here,
  // not padded as SetBytes would do.
  for (const std::string& hex : {"06" + std::string(62, '1'), "06" + std::string(66, '1'), std::string("06"),
                                std::string("00")}) {
    auto r = Decode<Address>(hex);
    ASSERT_FALSE(r) << hex;
    EXPECT_EQ(r.error().Message(), "incompatible wire: mismatched data length for byte array") << hex;
  }
}

// SetBytes answers with a new address: the given bytes replace the tail and the leading ones stay.
// Writing abcd over all 1s keeps 60 digits, and with 33 bytes the first one is dropped.
TEST(Address, SetBytesIsRightAligned) {
  struct Case {
    const char* name;
    std::string start;  // 64 hex digits
    std::string bytes;
    std::string want;
  };
  const std::string zeros(64, '0'), ones(64, '1'), twos(64, '2');
  const Case cases[] = {
      {"two bytes", zeros, "abcd", std::string(60, '0') + "abcd"},
      {"keeps the leading bytes", ones, "abcd", std::string(60, '1') + "abcd"},
      {"nothing", ones, "", ones},
      {"32 bytes", ones, twos, twos},
      {"33 bytes: the last 32", zeros, "01" + twos, twos},
  };
  for (const Case& c : cases) {
    const auto start = NewAddress(Bytes32Of(c.start));
    EXPECT_EQ(HexOf(*start->SetBytes(Hex(c.bytes))), c.want) << c.name;
    EXPECT_EQ(HexOf(*start), c.start) << c.name << ": self unchanged";
  }
  // AddressFromBytes gives the same alignment over a zero address, so no bytes at all yield the
  // zero address.
  EXPECT_EQ(HexOf(*AddressFromBytes(Hex(twos))), twos);
  EXPECT_EQ(HexOf(*AddressFromBytes(Hex("11"))), std::string(62, '0') + "11");
  EXPECT_EQ(HexOf(*AddressFromBytes({})), zeros);
}

TEST(Address, MethodTable) {
  ExpectNamedLayout(AddressMethods(), "address",
                    {
                        {6, "__eq__", 10, {{"other", "address"}}, {"result", "bool"}},
                        {7, "__bool__", 10, {}, {"result", "bool"}},
                        {8, "__str__", 10, {}, {"result", "string"}},
                        {9, "__addr__", 10, {}, {"result", "address"}},
                        {10, "__len__", 10, {}, {"length", "u64"}},
                        {16, "ToBytes", 10, {}, {"result", "bytes"}},
                        {17, "ToU256", 10, {}, {"result", "u256"}},
                    });
  // Compares pointers: the value must hand out the very table checked above, not an equal one.
  EXPECT_EQ(Register(NewAddress()).Methods(), &AddressMethods());
}

Expected<Register> Invoke(std::uint8_t code, const Register& self, std::vector<Register> args = {}) {
  // Slot 0 belongs to the receiver, so it goes in before the arguments.
  args.insert(args.begin(), self);
  return Call(AddressMethods(), code, args);
}

TEST(Address, Methods) {
  const Register zero(NewAddress());
  const Register one(NewAddress(Bytes32Of(std::string(62, '0') + "01")));
  // Nonzero only in the most significant byte. A truth test that looked at the low end alone would
  // miss it, and ToU256 must turn it into 0x80 shifted left by 248 bits.
  const Register first(NewAddress(Bytes32Of("80")));

  EXPECT_FALSE(Invoke(7, zero)->AsBool().Value());
  EXPECT_TRUE(Invoke(7, one)->AsBool().Value());
  EXPECT_TRUE(Invoke(7, first)->AsBool().Value());

  EXPECT_EQ(Invoke(8, zero)->As<String>()->Text(), std::string(64, '0'));
  EXPECT_EQ(Invoke(8, one)->As<String>()->Text().substr(62), "01");
  EXPECT_EQ(Invoke(10, zero)->AsU64().Value(), 32u);
  EXPECT_EQ(Invoke(9, one)->Data(), one.Data());

  EXPECT_EQ(support::HexEncode(Invoke(16, one)->As<Bytes>()->View()), std::string(62, '0') + "01");
  // Zero bytes are still content: the result is 32 bytes long and must not read as null.
  EXPECT_FALSE(Invoke(16, zero)->As<Bytes>()->IsNull());

  EXPECT_EQ(Invoke(17, zero)->Norm(), support::HostValue(support::BigInt(0)));
  EXPECT_EQ(Invoke(17, one)->Norm(), support::HostValue(support::BigInt(1)));
  EXPECT_EQ(Invoke(17, first)->Norm(), support::HostValue(support::BigInt(0x80) << 248)) << "big-endian";
  // Every byte differs, so bytes or words taken in the wrong order change the number.
  const char* mixed = "0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20";
  EXPECT_EQ(Invoke(17, Register(NewAddress(Bytes32Of(mixed))))->Norm(),
            support::HostValue(support::BigInt(std::string("0x") + mixed)));

  // A separate object with the same bytes, so equality has to compare content and not identity.
  EXPECT_TRUE(Invoke(6, one, {Register(NewAddress(Bytes32Of(std::string(62, '0') + "01")))})->AsBool().Value());
  const Register a(NewAddress(Bytes32Of("ff" + std::string(60, '0') + "01")));
  const Register b(NewAddress(Bytes32Of("01" + std::string(60, '0') + "01")));
  EXPECT_FALSE(Invoke(6, a, {b})->AsBool().Value()) << "differs only in the first byte";
}

}  // namespace
}  // namespace volm::values
