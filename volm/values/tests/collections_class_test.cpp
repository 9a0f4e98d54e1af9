/*
 * Tests the two values addressed by a numbered slot: class instances, whose slots have declared
 * types, and call arguments, whose slots take any value. Both store registers, and reading hands
 * out the stored register, so nested collections can be changed through Get while Copy has to
 * duplicate them. They differ on an unset slot: a class field reads as the zero value of its type,
 * a call argument as Null. Encoded data leaves unset slots out in both cases.
 */
#include <gtest/gtest.h>

#include "volm/values/class.h"
#include "volm/values/collection.h"
#include "volm/values/decode.h"
#include "volm/values/tests/collections_util.h"
#include "zuna/document.h"

namespace volm::values {
namespace {

using testing::Raised;
using testing::Spaced;
using testing::Str;
using testing::StringT;
using testing::U;
using testing::U64T;

// Declaration order gives the slots used below: name is 0, age is 1.
datatypes::DatatypePtr Person() { return testing::ClassOf("Person", {{"name", StringT()}, {"age", U64T()}}); }

// An unset field stays absent in storage and is left out of Data() and Norm(), even after Get has
// returned its zero value.
TEST(Class, ZeroValueAndFieldErrors) {
  auto p = values::NewClass(Person()).value();
  EXPECT_EQ(p->Size().Value(), 2u);
  EXPECT_EQ(p->Type()->String(), "Person");
  EXPECT_EQ(p->Data(), zuna::Document().Bytes()) << "no field set: an empty document";
  EXPECT_EQ(p->Norm(), support::HostValue(support::HostObject{}));
  auto age = p->Get(1);
  ASSERT_TRUE(age.has_value());
  EXPECT_EQ(age->GetTag(), Register::Tag::U64);
  EXPECT_TRUE(p->Values()[1].IsAbsent()) << "reading does not store the zero value";

  // Slots run from 0 to 1, so 2 is the first bad one and 255 the largest a uint8 slot can hold.
  // Get and Set word the error differently, and both texts are fixed here.
  EXPECT_EQ(Raised(p->Get(2)), "builtin.AccessError: invalid class field: &2");
  EXPECT_EQ(Raised(p->Get(255)), "builtin.AccessError: invalid class field: &255");
  auto far = p->Set(2, U(1));
  ASSERT_FALSE(far.has_value());
  EXPECT_EQ(Raised(far.error()), "builtin.AccessError: invalid field slot: &2");
  auto wrong = p->Set(1, Str("x"));
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(Raised(wrong.error()), "builtin.TypeError: invalid field value: not a u64");
  // The type check comes before the store, so a refused Set leaves the field absent.
  EXPECT_TRUE(p->Values()[1].IsAbsent());
}

// Name is set and age is not, so the data holds one entry. Reading it back must leave age absent
// and not store a 0, or the value would encode differently from the original.
TEST(Class, DataReadsBack) {
  auto p = values::NewClass(Person()).value();
  ASSERT_TRUE(p->Set(0, Str("x")).has_value());
  EXPECT_EQ(Spaced(p->Data()), "0D 2F 06 45 6E 61 6D 65 06 78");
  EXPECT_EQ(support::FormatV(p->Norm()), "map[name:x]");

  auto back = values::NewClass(Person(), p->Data());
  ASSERT_TRUE(back.has_value()) << back.error().Message();
  EXPECT_TRUE((*back)->Values()[1].IsAbsent());
  EXPECT_EQ((*back)->Get(1)->AsU64().Value(), 0u);
  EXPECT_EQ(support::FormatV((*back)->Get(0)->Norm()), "x");

  // The name entry is valid, so the failure comes from "height" alone: a field the class lacks is
  // an error, not something to skip.
  zuna::Document doc;
  doc.SetRaw("name", zuna::Raw(Str("x").Data()));
  doc.SetRaw("height", zuna::Raw(U(3).Data()));
  auto extra = values::NewClass(Person(), doc.Bytes());
  ASSERT_FALSE(extra.has_value());
  EXPECT_EQ(extra.error().Message(), "invalid data for field 'height': no such field");

  zuna::Document bad;
  bad.SetRaw("age", zuna::Raw(Str("x").Data()));
  // Goes through NewRegister, the general way to decode by type, which must pass on the field's
  // decoding error without adding the field name.
  auto badAge = NewRegister(Person(), bad.Bytes());
  ASSERT_FALSE(badAge.has_value());
  EXPECT_EQ(badAge.error().Message(), "data does not decode to a u64") << "the innermost error, unchanged";
}

// The field holds a varray, so copying just the class's own registers would leave both instances
// with one list, and the append to b would show in a.
TEST(Class, CopyIsDeep) {
  const auto list = datatypes::NewVarray(U64T());
  const auto bag = testing::ClassOf("Bag", {{"items", list}});
  auto a = values::NewClass(bag).value();
  ASSERT_TRUE(a->Set(0, NewRegister(list).value()).has_value());
  const Register b = a->Copy();
  ASSERT_TRUE(b.As<Class>()->Get(0)->As<Varray>()->Append(U(1)).has_value());
  EXPECT_EQ(support::FormatV(a->Norm()), "map[items:[]]");
  EXPECT_EQ(support::FormatV(b.Norm()), "map[items:[1]]");
  EXPECT_TRUE(datatypes::Equal(b.Type(), a->Type()));

  // Get gives the field's register itself: a change through it shows.
  ASSERT_TRUE(a->Get(0)->As<Varray>()->Append(U(5)).has_value());
  EXPECT_EQ(support::FormatV(a->Norm()), "map[items:[5]]");
}

// Slots may be set with gaps: 0, 2 and 10 are filled, and Size() is 3, the number of filled slots,
// not the highest slot plus one.
TEST(Callargs, SlotsAndData) {
  auto args = NewCallargs();
  for (auto [slot, v] : {std::pair{0, 1}, {2, 2}, {10, 3}}) {
    ASSERT_TRUE(args->Set(static_cast<std::uint8_t>(slot), U(v)).has_value());
  }
  EXPECT_EQ(args->Size().Value(), 3u);
  EXPECT_EQ(args->Type()->String(), "cargs");
  auto empty = args->Get(1);
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->GetTag(), Register::Tag::Null);
  // Slot numbers are written as decimal text and ordered as text, so "10" comes before "2": the
  // keys appear as 30, 31 30, 32.
  EXPECT_EQ(Spaced(args->Data()), "0D 7F 06 15 36 55 76 85 01 30 03 01 31 30 03 03 32 03 02");
  EXPECT_EQ(support::FormatV(args->Norm()), "map[0:1 10:3 2:2]");

  // Any value in any slot; the slots are the RegisterSet itself.
  ASSERT_TRUE(args->Set(255, Register(NewCallargs())).has_value());
  ASSERT_TRUE(args->Set(2, Str("s")).has_value());
  EXPECT_EQ(args->Registers().Get(2).Type()->String(), "string");
  // Written through the set and read through the arguments: Registers() must return a reference,
  // since a write to a copy would be lost.
  args->Registers().Set(7, U(9));
  EXPECT_EQ(args->Get(7)->AsU64().Value(), 9u);
}

// Same rule as for classes: the varray in slot 0 is duplicated, so the append to the copy leaves
// the original empty.
TEST(Callargs, CopyIsDeep) {
  auto args = NewCallargs();
  ASSERT_TRUE(args->Set(0, NewRegister(datatypes::NewVarray(U64T())).value()).has_value());
  const Register copy = args->Copy();
  ASSERT_TRUE(copy.As<Callargs>()->Get(0)->As<Varray>()->Append(U(1)).has_value());
  EXPECT_EQ(support::FormatV(args->Norm()), "map[0:[]]");
  EXPECT_EQ(support::FormatV(copy.Norm()), "map[0:[1]]");
}

}  // namespace
}  // namespace volm::values
