/*
 * Tests CallEncoder in both directions: host values to call data, and output data back to host
 * values. Fields are matched by name, references go through a provider, and an error names the
 * field that failed. The zuna documents are read and built here directly, so the encoder is not
 * checked against itself. One test also sets the encoder's range check for big numbers against the
 * wider reading of the same bytes by NewRegister.
 */
#include "volm/callencoder.h"

#include <gtest/gtest.h>

#include "engineio/values.h"
#include "volm/datatypes/datatype.h"
#include "volm/datatypes/parse.h"
#include "volm/values/decode.h"
#include "zuna/document.h"

namespace volm {
namespace {

using datatypes::PrimitiveCode;
using datatypes::PrimitiveType;
using support::BigInt;
using support::HostObject;
using support::HostValue;

// Slots follow the order of the list: {a, b} puts a in slot 0 and b in slot 1. The failure tests
// rely on this, because the lower slot is reported first.
datatypes::TypeFields fields(std::initializer_list<std::pair<std::string, PrimitiveCode>> list) {
  datatypes::TypeFields out;
  std::uint8_t slot = 0;
  for (const auto& [name, code] : list) out.Insert(slot++, {name, PrimitiveType(code)});
  return out;
}

// Resolves "five" to the u64 5 and no other name, which gives the tests one reference that works
// and any number that do not.
class Refs final : public engineio::ReferenceProvider {
 public:
  std::optional<HostValue> GetReference(const support::Reference& ref) const override {
    if (ref.name == "five") return HostValue(std::uint64_t{5});
    return std::nullopt;
  }
};

TEST(CallEncoder, EncodesInputsByName) {
  const CallEncoder enc(fields({{"a", PrimitiveCode::U64}, {"s", PrimitiveCode::String}}), {});
  const Refs refs;
  auto data = enc.EncodeInputs(
      HostObject{{"a", HostValue(support::Reference{"five"})}, {"s", HostValue(std::string("hi"))},
                 {"extra", HostValue(true)}},
      &refs);
  ASSERT_TRUE(data) << data.error().Message();
  zuna::Document doc;
  ASSERT_TRUE(zuna::Dezunarize(doc, *data));
  EXPECT_EQ(doc.Size(), 2u);  // the extra name is ignored
  std::uint64_t a = 0;
  std::string s;
  ASSERT_TRUE(doc.Get("a", a));
  ASSERT_TRUE(doc.Get("s", s));
  EXPECT_EQ(a, 5u);
  EXPECT_EQ(s, "hi");

  // No inputs: the empty document.
  const CallEncoder none({}, {});
  // A null provider is enough here because there is no reference to resolve.
  auto empty = none.EncodeInputs({}, nullptr);
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, (support::Bytes{0x0d, 0x0f}));
}

TEST(CallEncoder, InputFailuresNameTheField) {
  const CallEncoder enc(fields({{"a", PrimitiveCode::U64}, {"b", PrimitiveCode::Bool}}), {});
  const Refs refs;
  struct Case {
    std::string name;
    HostObject inputs;
    std::string error;
  };
  // With no inputs at all, both fields are missing and the error names 'a', from slot 0. The next
  // case supplies a good 'a', so the check gets as far as 'b'.
  const Case cases[] = {
      {"text for u64", {{"a", HostValue(std::string("text"))}, {"b", HostValue(true)}},
       "invalid input data for 'a': data does not decode to a u64"},
      {"first missing in slot order", {}, "missing input data for 'a'"},
      {"second missing", {{"a", HostValue(std::uint64_t{1})}}, "missing input data for 'b'"},
      {"unresolved reference",
       {{"a", HostValue(support::Reference{"nope"})}, {"b", HostValue(true)}},
       "invalid input data for 'a': unable to resolve reference 'ref<nope>'"},
  };
  for (const Case& c : cases) {
    auto r = enc.EncodeInputs(c.inputs, &refs);
    ASSERT_FALSE(r) << c.name;
    // Only the start of the message is compared, so further detail may follow it. The case name
    // shows which row failed.
    EXPECT_TRUE(r.error().Message().starts_with(c.error)) << c.name << ": " << r.error().Message();
  }
}

// A u256 or i256 argument outside its type's range is refused as a u64 is
// refused -1, at any depth; in range, the bytes are those of the value.
TEST(CallEncoder, BigNumbersOutsideTheirRangeAreRefused) {
  datatypes::TypeFields inputs;
  inputs.Insert(0, {"u", PrimitiveType(PrimitiveCode::U256)});
  inputs.Insert(1, {"i", PrimitiveType(PrimitiveCode::I256)});
  inputs.Insert(2, {"us", *datatypes::Parse("[]u256", nullptr)});
  const CallEncoder enc(std::move(inputs), {});
  // A u256 runs from 0 to 2^256-1 and an i256 from -2^255 to 2^255-1. These two powers are
  // therefore the first values above each range.
  const BigInt two255 = BigInt(1) << 255;
  const BigInt two256 = BigInt(1) << 256;
  // The list defaults to empty, so the cases about u and i cannot fail because of us.
  auto call = [&](HostValue u, HostValue i, HostValue us = HostValue(support::HostList{})) {
    return enc.EncodeInputs(HostObject{{"u", std::move(u)}, {"i", std::move(i)}, {"us", std::move(us)}}, nullptr);
  };
  const HostValue zero(BigInt(0));

  struct Refused {
    std::string name;
    HostValue u, i, us;
    std::string error;
  };
  const std::string u256 = "invalid input data for 'u': data does not decode to a u256";
  const std::string i256 = "invalid input data for 'i': data does not decode to a i256";
  // Each row has one bad value and harmless ones beside it, so the field named in the error is
  // certain. -1 comes both as an int64 and as a BigInt because a host number can arrive in either
  // form. 2^256-1 for an i256 matters because its bits, read as two's complement, would turn into
  // -1 unnoticed.
  const Refused refused[] = {
      {"-1 for u256", HostValue(std::int64_t{-1}), zero, HostValue(support::HostList{}), u256},
      {"big(-1) for u256", HostValue(BigInt(-1)), zero, HostValue(support::HostList{}), u256},
      {"2^256 for u256", HostValue(two256), zero, HostValue(support::HostList{}), u256},
      {"2^256-1 for i256", zero, HostValue(two256 - 1), HostValue(support::HostList{}), i256},
      {"2^255 for i256", zero, HostValue(two255), HostValue(support::HostList{}), i256},
      {"-2^255-1 for i256", zero, HostValue(-two255 - 1), HostValue(support::HostList{}), i256},
      {"-1 inside a []u256", zero, zero, HostValue(support::HostList{HostValue(std::int64_t{-1})}),
       "invalid input data for 'us': "},
  };
  for (const Refused& c : refused) {
    auto r = call(c.u, c.i, c.us);
    ASSERT_FALSE(r) << c.name;
    EXPECT_TRUE(r.error().Message().starts_with(c.error)) << c.name << ": " << r.error().Message();
  }

  struct Kept {
    HostValue u, i;
  };
  // The second and third rows hold the ends of both ranges: 2^256-1 for u, and -2^255 and 2^255-1
  // for i. Small numbers appear as native integers and as a BigInt.
  const Kept kept[] = {
      {zero, zero},
      {HostValue(two256 - 1), HostValue(-two255)},
      {HostValue(std::uint64_t{7}), HostValue(two255 - 1)},
      {HostValue(BigInt(1)), HostValue(std::int64_t{-5})},
  };
  for (const Kept& c : kept) {
    auto r = call(c.u, c.i);
    ASSERT_TRUE(r) << r.error().Message();
    zuna::Document doc;
    ASSERT_TRUE(zuna::Dezunarize(doc, *r));
    for (const auto& [name, value] : {std::pair{"u", c.u}, std::pair{"i", c.i}}) {
      // The span views the Raw's bytes: the Raw must outlive it.
      const zuna::Raw raw = doc.GetRaw(name);
      const auto bytes = raw.Span();
      // EncodeValues is given no target type, so equal bytes show that the range check only
      // refuses and never rewrites an accepted value.
      EXPECT_EQ(support::Bytes(bytes.begin(), bytes.end()), *engineio::EncodeValues(value, nullptr)) << name;
    }
  }

  // The engine still reads call data as it always did: -1 is the largest u256.
  const support::Bytes minusOneData = *engineio::EncodeValues(HostValue(std::int64_t{-1}), nullptr);
  // This goes around CallEncoder: the same -1 it refuses above is accepted by NewRegister and
  // reads as 2^256-1. The range rule thus belongs to the encoding of inputs, not to the decoding
  // of registers.
  auto minusOne = values::NewRegister(PrimitiveType(PrimitiveCode::U256), std::span<const std::uint8_t>(minusOneData));
  ASSERT_TRUE(minusOne) << minusOne.error().Message();
  EXPECT_EQ(minusOne->Norm(), HostValue(two256 - 1));
}

TEST(CallEncoder, DecodesOutputs) {
  const CallEncoder enc({}, fields({{"ok", PrimitiveCode::Bool}, {"n", PrimitiveCode::U64}}));
  zuna::Document doc;
  ASSERT_TRUE(doc.Set("ok", true));
  ASSERT_TRUE(doc.Set("n", std::uint64_t{9}));
  // No output field has this name, so it must not appear in the decoded object.
  ASSERT_TRUE(doc.Set("other", std::string("ignored")));
  auto out = enc.DecodeOutputs(doc.Bytes());
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(*out, (HostObject{{"ok", HostValue(true)}, {"n", HostValue(std::uint64_t{9})}}));

  // Empty data is not treated as a broken document or as missing outputs: the result is an empty
  // object although two outputs are declared. A document that is present but lacks 'n' does fail,
  // as the cases below show.
  auto none = enc.DecodeOutputs({});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  zuna::Document partial;
  ASSERT_TRUE(partial.Set("ok", true));
  zuna::Document wrong;
  ASSERT_TRUE(wrong.Set("ok", std::string("yes")));
  // 'n' is valid here, so the failure can only come from the text stored under 'ok'.
  ASSERT_TRUE(wrong.Set("n", std::uint64_t{1}));
  struct Case {
    std::string name;
    support::Bytes data;
    std::string error;
  };
  // The first expected text ends at the colon because what follows is left open.
  const Case cases[] = {
      {"not a document", {0x03, 0x01}, "could not decode outputs into zuna document: "},
      {"missing output", partial.Bytes(), "missing output data for 'n'"},
      {"wrong type", wrong.Bytes(), "invalid output data for 'ok': data does not decode to a boolean"},
  };
  for (const Case& c : cases) {
    auto r = enc.DecodeOutputs(c.data);
    ASSERT_FALSE(r) << c.name;
    EXPECT_TRUE(r.error().Message().starts_with(c.error)) << c.name << ": " << r.error().Message();
  }
}

}  // namespace
}  // namespace volm
