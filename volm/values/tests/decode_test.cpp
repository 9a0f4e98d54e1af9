/*
 * Turns ZUNA bytes into typed registers and checks the bytes the value writes back, or the exact
 * error text. NewRegister decodes one value or makes a zero value when there is no data,
 * NewRegisterSet does so for named call data, and Validate compares a finished set with its fields
 * and can fill the gaps. The layers build on each other: an error from decoding or filling one
 * value comes back with the name of its field in front. Several cases also feed a value's own
 * Data() back in, since stored values must survive that trip.
 */
#include <gtest/gtest.h>

#include <optional>

#include "volm/values/address.h"
#include "volm/values/bytes.h"
#include "volm/values/class.h"
#include "volm/values/collection.h"
#include "volm/values/decode.h"
#include "volm/values/tests/collections_util.h"
#include "zuna/document.h"

namespace volm::values {
namespace {

using datatypes::PrimitiveCode;
using testing::Bytes;
using testing::P;
using testing::Spaced;
using testing::Str;
using testing::StringT;
using testing::U;
using testing::U64T;


// Every byte brings its own leading blank, so the result can be joined straight to a tag: "06" +
// Zeros(2) is "06 00 00".
std::string Zeros(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += " 00";
  return out;
}

// One decoding case: the value's Data() after the decode, or the error.
struct DecodeCase {
  const char* name;
  datatypes::DatatypePtr type;
  std::optional<std::string> data;  // spaced hex; nullopt is "no data"
  std::string want;                 // Data() of the value, spaced hex
  // Empty means that the decode must succeed and is compared with want. Otherwise want is ignored.
  std::string error;                // the whole error text when it fails
};

// Absent data, a present null and present but empty data are three different inputs. For bytes,
// absent gives the empty string 06 while null stays 00. An absent address is 32 zero bytes, yet a
// null one is refused. An absent u64 is 0, but empty data is an error.
TEST(NewRegister, ByKind) {
  const auto builtin = datatypes::NewBuiltin("Environment", nullptr);
  // List bytes read like this: in 0E 2F 03 16 05 78 the 2F announces two head bytes, 03 and 16.
  // The low digit of a head byte is the element's tag and the high digit its offset in the body 05
  // 78. So element 0 is the number 5 and element 1 is a word at offset 1, which a u64 refuses. In
  // the mapping row the four elements are 1, 7, 1, 8, so key 1 is first 7 and then 8, and a single
  // pair is written back.
  const std::vector<DecodeCase> cases = {
      {"bool absent", P(PrimitiveCode::Bool), std::nullopt, "01", ""},
      {"bool null", P(PrimitiveCode::Bool), "00", "01", ""},
      {"bool true", P(PrimitiveCode::Bool), "02", "02", ""},
      {"bool from posint", P(PrimitiveCode::Bool), "03", "", "data does not decode to a boolean"},
      {"u64 absent", U64T(), std::nullopt, "03", ""},
      {"u64 null", U64T(), "00", "03", ""},
      {"u64", U64T(), "03 01 00", "03 01 00", ""},
      {"u64 present but empty", U64T(), "", "", "data does not decode to a u64"},
      {"u64 too wide", U64T(), "03 01 02 03 04 05 06 07 08 09", "", "data does not decode to a u64"},
      {"i64 negative", P(PrimitiveCode::I64), "04 05", "04 05", ""},
      {"i64 from word", P(PrimitiveCode::I64), "06 01", "", "data does not decode to a i64"},
      {"u256 absent", P(PrimitiveCode::U256), std::nullopt, "03", ""},
      {"u256 from word", P(PrimitiveCode::U256), "06", "", "data does not decode to a u256"},
      {"i256 negative", P(PrimitiveCode::I256), "04 01", "04 01", ""},
      {"i256 from word", P(PrimitiveCode::I256), "06", "", "data does not decode to a i256"},
      {"bytes absent is empty", P(PrimitiveCode::Bytes), std::nullopt, "06", ""},
      {"bytes null stays null", P(PrimitiveCode::Bytes), "00", "00", ""},
      {"bytes", P(PrimitiveCode::Bytes), "06 AB", "06 AB", ""},
      {"bytes from posint", P(PrimitiveCode::Bytes), "03 01", "", "data does not decode to bytes"},
      {"string absent", StringT(), std::nullopt, "06", ""},
      {"string null is empty", StringT(), "00", "06", ""},
      {"string from posint", StringT(), "03", "", "data does not decode to a string"},
      {"address absent is zero", P(PrimitiveCode::Address), std::nullopt, "06" + Zeros(32), ""},
      {"address of 31 bytes", P(PrimitiveCode::Address), "06" + Zeros(31), "",
       "data does not decode to an address: incompatible wire: mismatched data length for byte array"},
      {"address null", P(PrimitiveCode::Address), "00", "",
       "data does not decode to an address: incompatible wire: mismatched data length for byte array"},
      {"null absent", P(PrimitiveCode::Null), std::nullopt, "", "unsupported datatype for value generation: null"},
      {"ptr with data", P(PrimitiveCode::Ptr), "03 01", "", "unsupported datatype for value generation: ptr"},
      {"cargs with empty data", P(PrimitiveCode::Cargs), "", "", "unsupported datatype for value generation: cargs"},
      {"builtin", builtin, std::nullopt, "", "unsupported datatype for value generation: datatypes.Kind(4)"},
      {"array from null pack", datatypes::NewArray(U64T(), 3), "00", "",
       "incorrect number of values in wire for array of size 3"},
      {"empty array from null pack", datatypes::NewArray(U64T(), 0), "00", "0E 0F", ""},
      {"array element error unchanged", datatypes::NewArray(U64T(), 2), "0E 2F 03 16 05 78", "",
       "data does not decode to a u64"},
      {"varray from null pack", datatypes::NewVarray(U64T()), "00", "0E 0F", ""},
      {"varray element null reads as zero", datatypes::NewVarray(U64T()), "0E 2F 00 03 05", "0E 2F 03 03 05",
       ""},
      {"mapping later key wins", datatypes::NewMapping(PrimitiveCode::U64, U64T()),
       "0E 4F 03 13 23 33 01 07 01 08", "0E 2F 03 13 01 08", ""},
      {"mapping odd count", datatypes::NewMapping(PrimitiveCode::U64, U64T()), "0E 1F 03 01", "",
       "insufficient data in wire for decode"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The optional keeps "no data" apart from "empty data": the string "" becomes a present value
    // of zero bytes, which the u64 row expects to be refused.
    std::optional<support::Bytes> data;
    if (c.data) data = Bytes(*c.data);
    // The overload without data is the one that makes zero values.
    auto r = data ? NewRegister(c.type, *data) : NewRegister(c.type);
    if (!c.error.empty()) {
      // The streamed text is evaluated only if this check fails, which is when r does hold a value
      // to print.
      ASSERT_FALSE(r.has_value()) << Spaced(r->Data());
      EXPECT_EQ(r.error().Message(), c.error);
      continue;
    }
    ASSERT_TRUE(r.has_value()) << r.error().Message();
    EXPECT_EQ(Spaced(r->Data()), c.want);
    // The bytes alone do not show the type, as an empty array and an empty varray both write 0E
    // 0F.
    EXPECT_TRUE(datatypes::Equal(r->Type(), c.type)) << r->Type()->String();
  }
}

TEST(NewRegister, ZeroValuesAreFresh) {
  // Composite zero values change in place, so two of them must not share.
  const auto type = datatypes::NewVarray(U64T());
  auto a = NewRegister(type).value();
  auto b = NewRegister(type).value();
  ASSERT_TRUE(a.As<Varray>()->Append(U(1)).has_value());
  EXPECT_EQ(b.As<Varray>()->Size().Value(), 0u);
}

// Data() of every value reads back with its own type: also the zero values
// whose absent elements are written as nulls, which a plain address or a
// fixed array cannot read.
TEST(NewRegister, DataReadsBack) {
  const auto addr = P(PrimitiveCode::Address);
  const auto point = testing::ClassOf("Point", {{"x", U64T()}, {"tags", datatypes::NewVarray(StringT())}});
  // Each of these has elements or fields that nobody has set. They cover an array directly in an
  // array, as a mapping's value type and inside a class, and a class both alone and as an element.
  const std::vector<datatypes::DatatypePtr> zeroTypes = {
      datatypes::NewArray(addr, 3),
      datatypes::NewArray(datatypes::NewArray(U64T(), 2), 2),
      datatypes::NewMapping(PrimitiveCode::String, datatypes::NewArray(addr, 1)),
      datatypes::NewArray(point, 2),
      point,
  };
  for (const auto& type : zeroTypes) {
    SCOPED_TRACE(type->String());
    const Register zero = NewRegister(type).value();
    auto back = NewRegister(type, zero.Data());
    ASSERT_TRUE(back.has_value()) << back.error().Message();
    // Compares the host form, so this checks that the meaning survives, whatever bytes the second
    // value would write.
    EXPECT_EQ(back->Norm(), zero.Norm());
  }

  // A varray of addresses grown by two absent elements, then one set.
  auto grown = values::NewVarray(datatypes::NewVarray(addr)).value();
  // Grow adds two absent elements and Set fills only index 1, so index 0 is still written as a
  // null. After the trip the bytes must be unchanged, which means the null is kept, and yet
  // reading index 0 gives 32 zero bytes. A plain address given 00 would have been refused.
  ASSERT_TRUE(grown->Grow(U64(2)).has_value());
  ASSERT_TRUE(grown->Set(U(1), Register(NewAddress(support::Bytes32{1}))).has_value());
  auto back = NewRegister(grown->Type(), grown->Data());
  ASSERT_TRUE(back.has_value()) << back.error().Message();
  EXPECT_EQ(Spaced(back->Data()), Spaced(grown->Data()));
  EXPECT_EQ(Spaced(back->As<Varray>()->Get(U(0))->Data()), "06" + Zeros(32)) << "absent reads as zero";

  // A filled nested value.
  auto cls = NewClass(point).value();
  auto tags = values::NewVarray(datatypes::NewVarray(StringT())).value();
  ASSERT_TRUE(tags->Append(Str("a")).has_value());
  // Slots follow the order of the fields given to ClassOf: 0 is x and 1 is tags.
  ASSERT_TRUE(cls->Set(0, U(7)).has_value());
  ASSERT_TRUE(cls->Set(1, Register(tags)).has_value());
  auto clsBack = NewRegister(point, cls->Data());
  ASSERT_TRUE(clsBack.has_value()) << clsBack.error().Message();
  EXPECT_EQ(clsBack->Norm(), cls->Norm());
  EXPECT_EQ(Spaced(clsBack->Data()), Spaced(cls->Data()));
}

TEST(NewRegister, NullElementsOfOtherTypesDecodeAsNull) {
  // Types that read a null keep doing so inside a list: a null bytes element
  // stays a null byte string, a null u64 element is 0.
  auto bytesList = NewRegister(datatypes::NewVarray(P(PrimitiveCode::Bytes)), Bytes("0E 2F 00 06")).value();
  EXPECT_EQ(Spaced(bytesList.Data()), "0E 2F 00 06");
  EXPECT_TRUE(bytesList.As<Varray>()->Get(U(0))->As<values::Bytes>()->IsNull());
}

// Takes values that are already encoded, which lets a case plant bytes of the wrong type under a
// field's name.
zuna::Document Doc(std::initializer_list<std::pair<const char*, support::Bytes>> entries) {
  zuna::Document d;
  for (const auto& [k, v] : entries) d.SetRaw(k, zuna::Raw(v));
  return d;
}

// The position in the list becomes the slot number that the tests below use, so "a" is slot 0 and
// "b" slot 1. The list must be one that TypeFields::New accepts, as the result is unwrapped
// unchecked.
datatypes::TypeFields Fields(std::vector<datatypes::TypeField> fields) {
  return datatypes::TypeFields::New(std::move(fields)).value();
}

// The first field that fails is the one reported: an empty document lacks both a and b, but the
// error names only a. Unlike a lone value, a field without data is an error here and does not
// become zero.
TEST(NewRegisterSet, FromCallData) {
  const auto fields = Fields({{"a", U64T()}, {"b", StringT()}});
  struct Case {
    const char* name;
    // nullopt stands for a call without any document, which has an error of its own, apart from a
    // document that lacks a field.
    std::optional<zuna::Document> doc;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"no document", std::nullopt, "missing input values"},
      {"empty document", Doc({}), "missing data for 'a'"},
      {"lacking b", Doc({{"a", U64(1).Data()}}), "missing data for 'b'"},
      {"bad a", Doc({{"a", Bytes("06 78")}, {"b", Bytes("06 78")}}),
       "malformed data for 'a': data does not decode to a u64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = NewRegisterSet(fields, c.doc);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Message(), c.error);
  }

  // Entries are matched by name, not by position. Here a comes last and still lands in slot 0 with
  // the value 5.
  auto ok = NewRegisterSet(fields, Doc({{"b", Bytes("06 78")}, {"zz", Bytes("03 09")}, {"a", U64(5).Data()}}));
  ASSERT_TRUE(ok.has_value()) << ok.error().Message();
  EXPECT_EQ(ok->Size(), 2u) << "entries that name no field are ignored";
  EXPECT_EQ(ok->Get(0).AsU64().Value(), 5u);
  EXPECT_EQ(ok->Get(1).Norm(), support::HostValue("x"));

  // With no fields to fill, a missing document is accepted, so "missing input values" depends on
  // something being wanted.
  auto none = NewRegisterSet(datatypes::TypeFields(), std::nullopt);
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->Size(), 0u);
}

// The last argument of Validate decides what a missing value means: with false it is an error,
// with true the set itself receives the zero value of the field's type.
TEST(Validate, MissingMismatchAndFill) {
  const auto x = Fields({{"x", U64T()}});
  {
    RegisterSet set;
    auto st = Validate(set, x, false);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().Message(), "missing value for field &0 'x'");
    // The refused check must not have touched the set, which is then used again for the filling
    // run.
    EXPECT_EQ(set.Size(), 0u);
    ASSERT_TRUE(Validate(set, x, true).has_value());
    ASSERT_TRUE(set.Has(0));
    EXPECT_EQ(set.Get(0).GetTag(), Register::Tag::U64);
    EXPECT_EQ(set.Get(0).AsU64().Value(), 0u);
  }
  {
    RegisterSet set;
    set.Set(0, Register(Null{}));
    EXPECT_FALSE(Validate(set, x, false).has_value()) << "Null is missing too";
  }
  {
    RegisterSet set;
    set.Set(0, Str("s"));
    set.Set(9, Str("beyond the fields"));
    // Filling is for missing values only. Slot 0 is present with the wrong type, so this fails
    // although the last argument is true.
    auto st = Validate(set, x, true);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().Message(), "type mismatch for field &0 'x'. expected: u64. got: string");
  }
  {
    // The first failure ends the walk; a fill made before it stays.
    RegisterSet set;
    set.Set(1, U(3));
    // Slot 0 is missing and gets its 0 first, then slot 1 holds a u64 where a string is wanted. A
    // caller that sees an error can thus be left with a partly filled set.
    auto st = Validate(set, Fields({{"a", U64T()}, {"b", StringT()}}), true);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().Message(), "type mismatch for field &1 'b'. expected: string. got: u64");
    EXPECT_EQ(set.Get(0).Norm(), support::HostValue(std::uint64_t{0}));
  }
  {
    RegisterSet set;
    // A ptr has no zero value, so the fill itself fails and its error follows the slot and name of
    // the field.
    auto st = Validate(set, Fields({{"p", P(PrimitiveCode::Ptr)}}), true);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().Message(), "failed to fill value for &0 'p': unsupported datatype for value generation: ptr");
  }
  {
    // Composite types compare structurally.
    RegisterSet set;
    // The value's type and the field's type are separate objects, so equality must look at the
    // element type and the size. Size 2 matches 2 and is refused against 3.
    set.Set(0, NewRegister(datatypes::NewArray(U64T(), 2)).value());
    EXPECT_TRUE(Validate(set, Fields({{"a", datatypes::NewArray(U64T(), 2)}}), false).has_value());
    EXPECT_FALSE(Validate(set, Fields({{"a", datatypes::NewArray(U64T(), 3)}}), false).has_value());
  }
}

TEST(Validate, CallargsAreTheInputSet) {
  // The interpreter hands a call-argument value to the callee as its input
  // set: filling works on the value itself.
  auto args = NewCallargs();
  // Only slot 1 is set, which leaves n in slot 0 for Validate to fill.
  ASSERT_TRUE(args->Set(1, Str("x")).has_value());
  // Registers() has to hand out the set inside args and not a copy: the checks below read through
  // args and would otherwise miss the filled slot.
  ASSERT_TRUE(Validate(args->Registers(), Fields({{"n", U64T()}, {"s", StringT()}}), true).has_value());
  EXPECT_EQ(args->Size().Value(), 2u);
  EXPECT_EQ(args->Get(0)->GetTag(), Register::Tag::U64);
}

}  // namespace
}  // namespace volm::values
