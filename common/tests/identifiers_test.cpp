/*
 * Fixes the text forms, error messages and round trips of logic and asset identifiers, addresses,
 * hashes, interaction types and plain hex. Identifiers are built from known parts, compared with
 * hex written by hand and decoded again. Tables of bad input run against objects with a known
 * content, to show that a failed read changes nothing. Messages are mostly compared in full, so
 * rewording one breaks a test here.
 */
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "common/address.h"
#include "common/asset_id.h"
#include "common/config.h"
#include "common/hex.h"
#include "common/ixtype.h"
#include "common/logic_id.h"

namespace common {
namespace {

// The other 31 bytes are zero, so the address text is 62 zeros and then this byte.
Address addressEndingIn(std::uint8_t last) {
  support::Bytes32 b{};
  b[31] = last;
  return Address(b);
}

TEST(LogicID, NewV0BuildsFlagsEditionAndAddressAndReadsThemBack) {
  const Address a = addressEndingIn(0x2a);
  const LogicID id = NewLogicIDv0(true, false, true, false, 1, a);
  // 0a is persistent (8) plus interactive (2), 0001 the edition, and the remaining 64 digits are
  // the address.
  EXPECT_EQ(id.String(), "0a0001" + std::string(62, '0') + "2a");
  EXPECT_EQ(id.MarshalJSON(), "\"0x0a0001" + std::string(62, '0') + "2a\"");
  EXPECT_EQ(id.Address(), a);
  EXPECT_EQ(id.Address32(), a.Array());
  EXPECT_EQ(id.Bytes().size(), LogicIDV0Length);
  EXPECT_EQ(a.String(), "0x" + std::string(62, '0') + "2a");

  auto ident = id.Identifier();
  ASSERT_TRUE(ident) << ident.error().Message();
  // Refers to the object that ident owns, so it is valid only while ident lives.
  const LogicIdentifier& v0 = **ident;
  EXPECT_TRUE(v0.PersistentState());
  EXPECT_FALSE(v0.EphemeralState());
  EXPECT_TRUE(v0.Interactive());
  EXPECT_FALSE(v0.AssetLogic());
  EXPECT_EQ(v0.Edition(), 1);
  EXPECT_EQ(v0.Version(), 0);
  EXPECT_EQ(v0.Address(), a);
  // Comparison is by text; it holds because both were written by the same lower-case encoder.
  EXPECT_EQ(v0.LogicID(), id);

  // The other flags and a two-byte edition land in their own places.
  auto other = NewLogicIDv0(false, true, false, true, 0x0102, a).Identifier();
  ASSERT_TRUE(other);
  EXPECT_TRUE((*other)->EphemeralState());
  EXPECT_TRUE((*other)->AssetLogic());
  EXPECT_FALSE((*other)->PersistentState());
  // The two bytes differ, so swapping them would read 0x0201 and fail.
  EXPECT_EQ((*other)->Edition(), 0x0102);
}

TEST(LogicID, EngineSeesItThroughTheAbstractClass) {
  const LogicID id = NewLogicIDv0(true, true, false, false, 0, addressEndingIn(7));
  // The calls below go through the engine's base class and must reach the overrides.
  const engineio::LogicID& abstract = id;
  EXPECT_EQ(abstract.String(), id.String());
  EXPECT_EQ(abstract.Address32()[31], 7);
  // Persistent (8) and ephemeral (4) make 0x0c.
  EXPECT_EQ(abstract.Bytes()[0], 0x0c);
}

TEST(LogicID, UnmarshalJSONChecksPrefixVersionThenLength) {
  const std::string v0 = "0a0001" + std::string(62, '0') + "2a";
  struct Case {
    std::string json;
    std::string err;
  };
  // The rows follow the order of the checks: prefix, any bytes at all, version, length. Dropping
  // the first byte of v0 leaves 00 in front, still version 0, so that row fails on its 34 bytes;
  // the row with 00 appended has 36.
  const Case cases[] = {
      {"\"0X" + v0 + "\"", "missing 0x prefix"},
      {"null", "missing 0x prefix"},
      {"\"\"", "missing 0x prefix"},
      {"\"0x\"", "invalid logic ID: insufficient length"},
      // Version before length: 35 bytes still fail on the version.
      {"\"0x1a" + v0.substr(2) + "\"", "invalid logic ID: unsupported version: 16"},
      {"\"0x1a\"", "invalid logic ID: unsupported version: 16"},
      {"\"0x" + v0.substr(2) + "\"", "invalid logic ID: insufficient length for v0"},
      {"\"0x" + v0 + "00\"", "invalid logic ID: insufficient length for v0"},
      {"42", "json: cannot unmarshal number into value of type common.LogicID"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // The constructor takes text unchecked, so a word that is no identifier can mark the old
    // value.
    LogicID id("kept");
    auto st = id.UnmarshalJSON(c.json);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message(), c.err);
    EXPECT_EQ(id.String(), "kept");
  }

  // Not hex, and odd length: refused, with a message naming the fault.
  LogicID id;
  // The digit count is even, so it is the bad character that the message has to name.
  auto st = id.UnmarshalJSON("\"0x0a00zz\"");
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().Message().find("'z'"), std::string::npos) << st.error().Message();
  // Three digits do not make whole bytes, and this path does not pad.
  EXPECT_FALSE(id.UnmarshalJSON("\"0x0a0\""));
  EXPECT_FALSE(id.UnmarshalJSON("{"));

  // The digits are kept as written, upper case included; escapes resolve.
  const std::string upper = "0A0001" + std::string(62, '0') + "2A";
  // Stored as written rather than normalised, so this ID differs as text from its lower-case twin
  // although both name the same address.
  ASSERT_TRUE(id.UnmarshalJSON("\"0x" + upper + "\""));
  EXPECT_EQ(id.String(), upper);
  EXPECT_EQ(id.Address(), addressEndingIn(0x2a));
  // The JSON text spells the 0 of the prefix as an escape; it is resolved before the prefix test,
  // unlike in the hexutil readers.
  ASSERT_TRUE(id.UnmarshalJSON("\"\\u0030x" + v0 + "\""));
  EXPECT_EQ(id.String(), v0);
  // An empty identifier writes "0x", which cannot be read back.
  EXPECT_EQ(LogicID().MarshalJSON(), "\"0x\"");
}

TEST(LogicID, AddressReadsTheLastSixtyFourDigitsOrIsNil) {
  // One digit short of a full address.
  EXPECT_TRUE(LogicID(std::string(63, 'f')).Address().IsNil());
  // 66 characters, of which the last 64 are valid; the "zz" lies before them and is ignored.
  EXPECT_EQ(LogicID("zz" + std::string(62, '0') + "05").Address(), addressEndingIn(5));
  // Text that is not hex yields nil and no bytes rather than a crash.
  EXPECT_TRUE(LogicID(std::string(64, 'z')).Address().IsNil());
  // An odd number of digits does not decode.
  EXPECT_TRUE(LogicID("abc").Bytes().empty());
  auto ident = LogicID("zz").Identifier();
  ASSERT_FALSE(ident);
}

TEST(AssetID, NewV0AndIdentifier) {
  support::Bytes32 ab;
  ab.fill(0xab);
  const AssetID id = NewAssetIDv0(true, false, Possession, 258, Address(ab));
  // Flags 08 (logical), dimension 01 (Possession), then standard 258 as 0102.
  std::string want = "08010102";
  for (int i = 0; i < 32; ++i) want += "ab";
  EXPECT_EQ(id.String(), want);
  EXPECT_EQ(id.MarshalText(), "0x" + want);
  EXPECT_EQ(id.MarshalJSON(), "\"0x" + want + "\"");
  EXPECT_EQ(id.Address(), Address(ab));

  auto ident = id.Identifier();
  ASSERT_TRUE(ident);
  EXPECT_TRUE((*ident)->Logical());
  EXPECT_FALSE((*ident)->Stateful());
  EXPECT_EQ((*ident)->Dimension(), Possession);
  EXPECT_EQ((*ident)->Dimension().String(), "Possession");
  EXPECT_EQ((*ident)->Standard(), 258);
  EXPECT_EQ((*ident)->Version(), 0);
  EXPECT_EQ((*ident)->AssetID(), id);

  AssetID read;
  // Goes through the JSON form and back; the bad reads further down reuse this object.
  ASSERT_TRUE(read.UnmarshalJSON(id.MarshalJSON()));
  EXPECT_EQ(read, id);
  // Without its first byte the text starts with 01, whose upper bits are 0, so the version passes
  // and the length of 35 bytes fails.
  EXPECT_EQ(read.UnmarshalJSON("\"0x" + want.substr(2) + "\"").error().Message(),
            "invalid asset ID: insufficient length for v0");
  // 0x20 & 0xf0 is 32: the version is reported unshifted, and before the length is looked at.
  EXPECT_EQ(read.UnmarshalJSON("\"0x20\"").error().Message(), "invalid asset ID: unsupported version: 32");
  EXPECT_EQ(read.UnmarshalJSON("\"0x\"").error().Message(), "invalid asset ID: insufficient length");
  EXPECT_EQ(read.UnmarshalJSON("\"" + want + "\"").error().Message(), "missing 0x prefix");
  // Four refused reads later the object still holds the identifier read above.
  EXPECT_EQ(read, id);

  EXPECT_EQ(Economic.String(), "Economic");
  // 2 has no name, which gives empty text rather than an error.
  EXPECT_EQ(AssetDimension(2).String(), "");
}

TEST(AssetMap, CopyIsIndependent) {
  AssetMap m;
  // Thirty decimal digits, too large for 64 bits, so a copy that narrowed the amount would be
  // noticed.
  m[AssetID("aa")] = support::BigInt("123456789012345678901234567890");
  AssetMap c = m.Copy();
  // One existing amount is changed and one key added, so sharing of either values or entries would
  // show in the copy.
  m[AssetID("aa")] += 1;
  m[AssetID("bb")] = 2;
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c.at(AssetID("aa")), support::BigInt("123456789012345678901234567890"));
}

TEST(Address, TextForms) {
  // String() of the nil address is empty, while the other text forms write out its zeros.
  EXPECT_EQ(NilAddress.String(), "");
  EXPECT_EQ(NilAddress.Hex(), "0x" + std::string(64, '0'));
  EXPECT_EQ(NilAddress.MarshalText(), "0x" + std::string(64, '0'));
  EXPECT_EQ(NilAddress.MarshalJSON(), "\"0x" + std::string(64, '0') + "\"");
  EXPECT_TRUE(NilAddress.IsNil());
  EXPECT_FALSE(addressEndingIn(1).IsNil());

  const std::string digits = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
  struct Case {
    std::string text;
    std::string err;  // empty: accepted
  };
  // The length in the message is the digit count halved and rounded down: 63 digits give 31 and 65
  // give 32, so the longer text is refused even though 32 is named. Text without a prefix gets the
  // general error instead.
  const Case cases[] = {
      {"0x" + digits, ""},
      {"0X00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF", ""},
      {"0x" + digits.substr(1), "invalid address length: 31"},
      {"0x" + digits + "0", "invalid address length: 32"},
      {"0x", "invalid address length: 0"},
      {digits, "invalid address"},
      {"0", "invalid address"},
      {"", "invalid address"},
      {"0x" + digits.substr(0, 63) + "g", "encoding/hex: invalid byte: U+0067 'g'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Ends in 9, unlike the test digits, so a partial write would be visible.
    Address a = addressEndingIn(9);
    auto st = a.UnmarshalText(c.text);
    if (c.err.empty()) {
      ASSERT_TRUE(st) << st.error().Message();
      // The row in upper case must give the same lower-case text.
      EXPECT_EQ(a.Hex(), "0x" + digits);
    } else {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().Message(), c.err);
      EXPECT_EQ(a, addressEndingIn(9)) << "a failed read must not half-write the address";
    }
  }
  Address a;
  // The sentinel itself must be carried, not just its wording.
  EXPECT_TRUE(a.UnmarshalText(digits).error().Is(ErrInvalidAddress));

  // JSON: a string goes through the text reader, null changes nothing.
  ASSERT_TRUE(a.UnmarshalJSON("\"0x" + digits + "\""));
  EXPECT_EQ(a.Hex(), "0x" + digits);
  // Null succeeds and keeps the address read before; for a LogicID null is an error.
  ASSERT_TRUE(a.UnmarshalJSON("null"));
  EXPECT_EQ(a.Hex(), "0x" + digits);
  EXPECT_EQ(a.UnmarshalJSON("1").error().Message(), "json: cannot unmarshal number into value of type common.Address");
}

TEST(Address, SetBytesKeepsLeadingBytesAndTakesTheTail) {
  support::Bytes32 ff;
  ff.fill(0xff);
  Address a(ff);
  // Short input is aligned to the end: three bytes land in places 29 to 31 and the first 29 keep
  // their 0xff.
  a.SetBytes(support::Bytes{1, 2, 3});
  for (int i = 0; i < 29; ++i) EXPECT_EQ(a.Array()[i], 0xff) << i;
  EXPECT_EQ(a.Array()[29], 1);
  EXPECT_EQ(a.Array()[31], 3);

  // Of 40 bytes the last 32 are taken, so the values run from 8 to 39.
  support::Bytes forty(40);
  for (int i = 0; i < 40; ++i) forty[i] = static_cast<std::uint8_t>(i);
  a.SetBytes(forty);
  EXPECT_EQ(a.Array()[0], 8);
  EXPECT_EQ(a.Array()[31], 39);

  // Starts from a zero address, so the bytes in front are 0 here rather than left over.
  const Address b = BytesToAddress(support::Bytes{1, 2, 3});
  EXPECT_EQ(b.Hex(), "0x" + std::string(58, '0') + "010203");
  support::Bytes copy = b.Bytes();
  copy[31] = 0;
  EXPECT_EQ(b.Array()[31], 3) << "Bytes() must be a copy";

  // The odd digit count is padded in front: "123" becomes 01 23 at the end of the address.
  auto h = HexToAddress("0x123");
  ASSERT_TRUE(h);
  EXPECT_EQ(h->Hex(), "0x" + std::string(60, '0') + "0123");
  EXPECT_FALSE(HexToAddress("0xzz"));
}

TEST(Address, KeysInHashedAndOrderedContainers) {
  // The repeated address must collapse into one entry, which needs equality and hash to agree.
  std::unordered_set<Address> set{addressEndingIn(1), addressEndingIn(1), addressEndingIn(2)};
  EXPECT_EQ(set.size(), 2u);
  EXPECT_LT(addressEndingIn(1), addressEndingIn(2));
}

TEST(Address, CreateFromStringIsBlake2b256OfTheName) {
  // The digests are written out, so a different hash function or digest size fails here.
  EXPECT_EQ(CreateAddressFromString("").Hex(),
            "0x0e5751c026e543b2e8ab2eb06099daa1d1e5df47778f7787faab45cdf12fe3a8");
  EXPECT_EQ(CreateAddressFromString("abc").Hex(),
            "0xbddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319");
}

TEST(Hash, TextFormsDifferFromAddress) {
  EXPECT_EQ(NilHash.String(), "");
  // A hash writes Hex() without "0x", an address with it; MarshalText() has the prefix for both.
  EXPECT_EQ(NilHash.Hex(), std::string(64, '0'));
  EXPECT_EQ(NilHash.MarshalText(), "0x" + std::string(64, '0'));

  Hash h;
  const std::string digits(64, 'e');
  ASSERT_TRUE(h.UnmarshalText("0x" + digits));
  EXPECT_EQ(h.String(), digits);
  EXPECT_EQ(h.Hex(), digits);
  EXPECT_EQ(h.MarshalText(), "0x" + digits);
  auto st = h.UnmarshalText(digits);
  // The digits alone are fine; the missing prefix is what is refused.
  EXPECT_TRUE(st.error().Is(ErrInvalidHash));
  EXPECT_EQ(st.error().Message(), "invalid hash");
  // Two digits are one byte; the message has the same wording as for an address.
  EXPECT_EQ(h.UnmarshalText("0xee").error().Message(), "invalid address length: 1");
  Hash back;
  ASSERT_TRUE(back.UnmarshalJSON(h.MarshalJSON()));
  EXPECT_EQ(back, h);
}

TEST(IxType, NamesForZeroToNineAndFallbackBeyond) {
  // 10 is the first value past the ten names, and -1 tests the lower bound, which must be checked
  // before the value is used as an index.
  const std::pair<IxType, std::string> cases[] = {
      {IxInvalid, "IxInvalid"},         {IxValueTransfer, "IxValueTransfer"}, {IxFuelSupply, "IxFuelSupply"},
      {IxAssetCreate, "IxAssetCreate"}, {IxAssetApprove, "IxAssetApprove"},   {IxAssetRevoke, "IxAssetRevoke"},
      {IxAssetMint, "IxAssetMint"},     {IxAssetBurn, "IxAssetBurn"},         {IxLogicDeploy, "IxLogicDeploy"},
      {IxLogicInvoke, "IxLogicInvoke"}, {IxLogicEnlist, "unknown ixn: 10"},   {IxLogicInteract, "unknown ixn: 11"},
      {IxLogicUpgrade, "unknown ixn: 12"}, {IxType(-1), "unknown ixn: -1"},
  };
  for (const auto& [t, name] : cases) {
    // Read through the base class, to show that String() is overridden.
    const engineio::IxnType& abstract = t;
    EXPECT_EQ(abstract.String(), name);
  }
  EXPECT_EQ(IxLogicDeploy.IxnID(), 8);
  EXPECT_EQ(IxLogicInvoke.IxnID(), 9);
}

TEST(Hex, FromHexEvensAndStripsTwice) {
  struct Case {
    std::string in;
    support::Bytes want;
  };
  // "abc" is padded to "0abc". In "0x0x12" FromHex removes the first prefix, and the even rest
  // "0x12" loses the second in Hex2Bytes.
  const Case cases[] = {
      {"abc", {0x0a, 0xbc}},
      {"0x0x12", {0x12}},
      {"0XFF", {0xff}},
      {"", {}},
  };
  for (const auto& c : cases) {
    auto b = FromHex(c.in);
    ASSERT_TRUE(b) << c.in;
    EXPECT_EQ(*b, c.want) << c.in;
  }
  // The same three digits that FromHex pads are refused here.
  EXPECT_EQ(Hex2Bytes("0xabc").error().Message(), "encoding/hex: odd length hex string");
  EXPECT_EQ(Hex2Bytes("0x0g").error().Message(), "encoding/hex: invalid byte: U+0067 'g'");
  EXPECT_EQ(*Hex2Bytes("0xABcd"), (support::Bytes{0xab, 0xcd}));
}

TEST(Config, ProtocolVersion) { EXPECT_EQ(ProtocolVersion, "0.2.4"); }

}  // namespace
}  // namespace common
