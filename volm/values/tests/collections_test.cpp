/*
 * Tests arrays, varrays and mappings: zero values, index and type errors, slicing, merging, growth
 * limits, key order and encoding. Elements are registers, and one that was never written is
 * absent: it reads as the zero value of its type but is not stored by the read. Reference elements
 * are shared by Get and Slice and duplicated by Copy, while Merge on varrays does one for each
 * operand. Many checks compare Data() or Norm() before and after a call, since a failed or
 * non-mutating call must leave its receiver as it was.
 */
#include <gtest/gtest.h>

#include <functional>

#include "volm/values/address.h"
#include "volm/values/bytes.h"
#include "volm/values/collection.h"
#include "volm/values/decode.h"
#include "volm/values/int256.h"
#include "volm/values/tests/collections_util.h"

namespace volm::values {
namespace {

using datatypes::PrimitiveCode;
using testing::P;
using testing::Raised;
using testing::Spaced;
using testing::Str;
using testing::StringT;
using testing::U;
using testing::U64T;

// An array of the given size with no data, so its elements all start absent.
Ref<Array> ZeroArray(const datatypes::DatatypePtr& elem, std::uint64_t size) {
  return values::NewArray(datatypes::NewArray(elem, size)).value();
}

// Type errors among the values surface through value(), and absent registers are dropped, so the
// result can be shorter than the list given. Grow is the way to get absent elements.
Ref<Varray> VarrayOf(const datatypes::DatatypePtr& elem, std::vector<Register> values) {
  return NewVarrayFromValues(datatypes::NewVarray(elem), std::move(values)).value();
}

// The size comes from the type, not from storage: three elements are reported, encoded and listed
// while Values() is empty.
TEST(Array, ZeroValue) {
  auto arr = ZeroArray(U64T(), 3);
  EXPECT_EQ(arr->Size().Value(), 3u);
  EXPECT_EQ(arr->Type()->String(), "[3]u64");
  EXPECT_EQ(Spaced(arr->Data()), "0E 3F 00 00 00");
  auto got = arr->Get(U(2));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->GetTag(), Register::Tag::U64);
  EXPECT_EQ(got->AsU64().Value(), 0u);
  EXPECT_TRUE(arr->Values().empty()) << "an array never written holds no element, reading stores none";
  EXPECT_EQ(arr->Norm(), support::HostValue(support::HostList{std::uint64_t{0}, std::uint64_t{0}, std::uint64_t{0}}));

  ASSERT_TRUE(arr->Set(U(1), U(7)).has_value());
  // Elements 0 and 2 are still absent after the write and stay 00 in the encoding; just element 1
  // carries its 7. A stored zero is written differently, as 03.
  EXPECT_EQ(Spaced(arr->Data()), "0E 3F 00 03 10 07");
}

// Index and element failures of Get and Set, with the exception raised and
// the collection left as it was.
TEST(Collections, IndexAndElementErrors) {
  struct Case {
    const char* name;
    // Returns a plain pointer to a collection owned by the Refs declared below, which therefore
    // have to outlive the table.
    std::function<Collection*()> make;
    Register key;
    Register value;  // absent: the case is a Get
    std::string want;
  };
  // Sizes chosen so that the first bad index is the size itself: 3 for the array, 2 for the
  // varray.
  auto arr = ZeroArray(U64T(), 3);
  auto var = VarrayOf(U64T(), {U(1), U(2)});
  auto map = values::NewMapping(datatypes::NewMapping(PrimitiveCode::String, U64T())).value();
  // The {} in the value column is an absent register and turns the row into a Get. An i64 of 0 is
  // refused as an index although its value would fit: the tag decides, with no conversion. The
  // varray's index message says "uint64" where the array's says "u64", and both texts are fixed
  // here.
  const std::vector<Case> cases = {
      {"array index not u64", [&] { return arr.get(); }, Str("0"), {}, "builtin.TypeError: invalid array index: not a u64"},
      {"array index i64", [&] { return arr.get(); }, Register(I64(0)), U(1),
       "builtin.TypeError: invalid array index: not a u64"},
      {"array index at size", [&] { return arr.get(); }, U(3), {}, "builtin.AccessError: invalid array index: out of bounds"},
      {"array set at size", [&] { return arr.get(); }, U(3), U(1), "builtin.AccessError: invalid array index: out of bounds"},
      {"array element", [&] { return arr.get(); }, U(0), Str("x"), "builtin.TypeError: invalid array element: not a u64"},
      {"varray index not u64", [&] { return var.get(); }, Str("0"), {}, "builtin.TypeError: invalid varray index: not a uint64"},
      {"varray index at length", [&] { return var.get(); }, U(2), {}, "builtin.AccessError: invalid varray index: out of bounds"},
      {"varray element", [&] { return var.get(); }, U(0), Register(I64(1)), "builtin.TypeError: invalid varray element: not a u64"},
      {"map key", [&] { return map.get(); }, U(0), {}, "builtin.TypeError: invalid map key: not a string"},
      {"map set key", [&] { return map.get(); }, U(0), U(1), "builtin.TypeError: invalid map key: not a string"},
      {"map value", [&] { return map.get(); }, Str("k"), Str("v"), "builtin.TypeError: invalid map value: not a u64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Collection* col = c.make();
    // Collection pointers are cast across to HeapValue to reach Data(). The snapshot is taken for
    // each case because the three collections are reused from row to row.
    const support::Bytes before = dynamic_cast<HeapValue*>(col)->Data();
    if (c.value.IsAbsent()) {
      EXPECT_EQ(Raised(col->Get(c.key)), c.want);
    } else {
      auto r = col->Set(c.key, c.value);
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(Raised(r.error()), c.want);
    }
    EXPECT_EQ(dynamic_cast<HeapValue*>(col)->Data(), before);
  }
}

TEST(Collections, ElementsAreSharedAndCopyIsDeep) {
  // An array of varrays: Get gives the stored varray itself, so a change
  // through it shows in the array; a Copy owns copies down to the elements.
  const auto inner = datatypes::NewVarray(U64T());
  auto arr = ZeroArray(inner, 2);
  // Element 1 is left unset on purpose: it has to show as an empty list in Norm() and remain
  // absent in the copy.
  ASSERT_TRUE(arr->Set(U(0), Register(VarrayOf(U64T(), {U(1)}))).has_value());
  ASSERT_TRUE(arr->Get(U(0))->As<Varray>()->Append(U(2)).has_value());
  EXPECT_EQ(arr->Norm(), support::HostValue(support::HostList{support::HostList{std::uint64_t{1}, std::uint64_t{2}},
                                                              support::HostList{}}));

  const Register copy = arr->Copy();
  // The append reaches the copy's own inner varray. With a shallow copy the original's element 0
  // would grow from 2 to 3 as well.
  ASSERT_TRUE(copy.As<Array>()->Get(U(0))->As<Varray>()->Append(U(3)).has_value());
  EXPECT_EQ(arr->Get(U(0))->As<Varray>()->Size().Value(), 2u);
  EXPECT_TRUE(copy.As<Array>()->Values()[1].IsAbsent()) << "absent elements stay absent";

  auto map = values::NewMapping(datatypes::NewMapping(PrimitiveCode::U64, inner)).value();
  ASSERT_TRUE(map->Set(U(1), Register(VarrayOf(U64T(), {}))).has_value());
  const Register mapCopy = map->Copy();
  ASSERT_TRUE(mapCopy.As<Mapping>()->Get(U(1))->As<Varray>()->Append(U(3)).has_value());
  EXPECT_EQ(map->Get(U(1))->As<Varray>()->Size().Value(), 0u);
}

TEST(Collections, Slice) {
  // Four elements here against three in the varray below, with the same first three values, so one
  // expected string serves both receivers in each case.
  auto arr = values::NewArray(datatypes::NewArray(U64T(), 4), testing::Bytes("0E 4F 03 13 23 33 01 02 03 04")).value();
  auto var = VarrayOf(U64T(), {U(1), U(2), U(3)});
  struct Case {
    const char* name;
    Register start, stop;
    std::string want;  // Norm of the slice, or the exception
  };
  // The stop index is exclusive: 1 to 3 takes the elements at 1 and 2, giving [2 3]. A stop of 5
  // is past the end of both receivers. Wrong types raise a TypeError naming start or stop, bad
  // ranges a ValueError.
  const std::vector<Case> cases = {
      {"middle", U(1), U(3), "[2 3]"},
      {"empty", U(1), U(1), "[]"},
      {"whole", U(0), U(3), "[1 2 3]"},
      {"start after stop", U(2), U(1), "builtin.ValueError: invalid array index for slice: out of range"},
      {"stop past the end", U(0), U(5), "builtin.ValueError: invalid array index for slice: out of range"},
      {"start not u64", Str("0"), U(1), "builtin.TypeError: invalid array index for slice start: not a u64"},
      {"stop not u64", U(0), Register(I64(1)), "builtin.TypeError: invalid array index for slice stop: not a u64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto r : {arr->Slice(c.start, c.stop), var->Slice(c.start, c.stop)}) {
      // No flag for expected failure is needed: an error text can't equal a list such as "[2 3]",
      // so an unexpected error or an unexpected success fails its comparison.
      if (!r) {
        EXPECT_EQ(Raised(r.error()), c.want);
        continue;
      }
      EXPECT_EQ(support::FormatV((*r)->Norm()), c.want);
      // Slicing a fixed-size array gives a varray too, as the length of the result is known at run
      // time and not from the type.
      EXPECT_EQ((*r)->Type()->String(), "[]u64");
    }
  }
  EXPECT_EQ(support::FormatV(arr->Norm()), "[1 2 3 4]") << "the receiver is not changed";
  EXPECT_EQ(support::FormatV(var->Norm()), "[1 2 3]");

  // Absent elements stay absent in a slice: its length is stop - start.
  auto grown = VarrayOf(StringT(), {});
  // Grow appends absent elements, which gives a varray of length 2 with nothing stored in it.
  ASSERT_TRUE(grown->Grow(U64(2)).has_value());
  auto s = grown->Slice(U(0), U(2));
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ((*s)->Size().Value(), 2u);
  EXPECT_EQ(Spaced((*s)->Data()), "0E 2F 00 00");

  // Elements are shared with the receiver, not copied.
  const auto inner = datatypes::NewVarray(U64T());
  auto nested = VarrayOf(inner, {Register(VarrayOf(U64T(), {}))});
  auto piece = nested->Slice(U(0), U(1)).value();
  // Compares heap pointers: equal content would not prove sharing, since a copied empty list looks
  // the same.
  EXPECT_EQ(piece->Values()[0].Heap(), nested->Values()[0].Heap());
}

// Follows one varray through its life: popping when empty, a refused append, growth, and last-in
// first-out removal.
TEST(Varray, AppendPopendGrow) {
  auto var = VarrayOf(U64T(), {});
  auto empty = var->Popend();
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().Message(), "varray is empty");

  // The element type is checked before the varray is extended, so the size stays 0 after the
  // error.
  auto bad = var->Append(Register(I64(1)));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Message(), "invalid varray element: not a u64");
  EXPECT_EQ(var->Size().Value(), 0u);

  ASSERT_TRUE(var->Grow(U64(1)).has_value());
  // The popped element was never written, yet the caller gets a u64 register and never sees the
  // absent one.
  auto zero = var->Popend();
  ASSERT_TRUE(zero.has_value());
  EXPECT_EQ(zero->GetTag(), Register::Tag::U64) << "an absent element pops as its zero value";
  EXPECT_EQ(var->Size().Value(), 0u);

  ASSERT_TRUE(var->Append(U(4)).has_value());
  ASSERT_TRUE(var->Append(U(5)).has_value());
  EXPECT_EQ(var->Popend()->AsU64().Value(), 5u);
  EXPECT_EQ(support::FormatV(var->Norm()), "[4]");

  // Growing by zero is allowed and changes nothing.
  ASSERT_TRUE(var->Grow(U64(0)).has_value());
  EXPECT_EQ(var->Size().Value(), 1u);
  // Sizes past the limit are refused before anything is allocated.
  for (std::uint64_t n : {kMaxElements, std::uint64_t{1} << 62, ~std::uint64_t{0}}) {
    // One element is held, so growing by kMaxElements already asks for one too many. With ~0 the
    // sum 1 + n wraps to 0, which a limit check on the bare sum would let through.
    EXPECT_FALSE(var->Grow(U64(n)).has_value()) << n;
  }
  EXPECT_EQ(var->Size().Value(), 1u);
}

// Merge returns a new varray with the receiver's elements first and the argument's after them;
// neither operand changes length.
TEST(Varray, Merge) {
  auto a = VarrayOf(U64T(), {U(1), U(2)});
  auto b = VarrayOf(U64T(), {U(3)});
  auto m = a->Merge(*b);
  EXPECT_EQ(support::FormatV(m->Norm()), "[1 2 3]");
  EXPECT_EQ(support::FormatV(a->Norm()), "[1 2]");
  EXPECT_EQ(support::FormatV(b->Norm()), "[3]");

  // Composite elements: the receiver's are copies, insert's are shared.
  const auto inner = datatypes::NewVarray(U64T());
  auto x = VarrayOf(inner, {Register(VarrayOf(U64T(), {}))});
  auto y = VarrayOf(inner, {Register(VarrayOf(U64T(), {}))});
  auto xy = x->Merge(*y);
  // Index 0 came from x and index 1 from y. The append at 0 goes to a copy, so x still shows [[]];
  // the append at 1 goes to the shared list, so y shows [[2]].
  ASSERT_TRUE(xy->Get(U(0))->As<Varray>()->Append(U(1)).has_value());
  ASSERT_TRUE(xy->Get(U(1))->As<Varray>()->Append(U(2)).has_value());
  EXPECT_EQ(support::FormatV(x->Norm()), "[[]]");
  EXPECT_EQ(support::FormatV(y->Norm()), "[[2]]");
}

// Constructors refuse a size over the limit when there is no data, a value count that differs from
// the array's size, and elements of the wrong type.
TEST(Collections, Constructors) {
  // 1 << 40 is 1099511627776, far over the limit; the refusal has to come from the declared size,
  // before storage for it is requested.
  auto tooBig = values::NewArray(datatypes::NewArray(U64T(), std::uint64_t{1} << 40));
  ASSERT_FALSE(tooBig.has_value());
  EXPECT_EQ(tooBig.error().Message(), "array size 1099511627776 exceeds the limit of 1048576 elements");

  auto three = support::Bytes{0x0E, 0x3F, 0x03, 0x03, 0x03};  // [0, 0, 0]
  // Three encoded values for a type of size 2: the count must match exactly, and the surplus is
  // not cut off.
  auto wrongCount = values::NewArray(datatypes::NewArray(U64T(), 2), three);
  ASSERT_FALSE(wrongCount.has_value());
  EXPECT_EQ(wrongCount.error().Message(), "incorrect number of values in wire for array of size 2");
  // A declared size past the limit is fine when the data pays for it.
  EXPECT_FALSE(values::NewArray(datatypes::NewArray(U64T(), std::uint64_t{1} << 40), three).has_value());

  // Skipping closes the gap, so the 2 given at position 2 ends up at index 1.
  auto fromValues = NewVarrayFromValues(datatypes::NewVarray(U64T()), {U(1), Register(), U(2)});
  ASSERT_TRUE(fromValues.has_value());
  EXPECT_EQ(support::FormatV((*fromValues)->Norm()), "[1 2]") << "absent registers are skipped";
  auto wrong = NewVarrayFromValues(datatypes::NewVarray(U64T()), {U(1), Str("x")});
  ASSERT_FALSE(wrong.has_value());
  EXPECT_EQ(wrong.error().Message(), "incorrect value type for v/array with element u64");
}

// Keys and their canonical order: Data() writes them ascending.
TEST(Mapping, KeyOrderAndData) {
  // Keys go in as b, a, ab, and come out as a, ab, b: a key that is a prefix of another sorts
  // before it, and insertion order leaves no trace in the data.
  auto m = values::NewMapping(datatypes::NewMapping(PrimitiveCode::String, U64T())).value();
  ASSERT_TRUE(m->Set(Str("b"), U(1)).has_value());
  ASSERT_TRUE(m->Set(Str("a"), U(2)).has_value());
  ASSERT_TRUE(m->Set(Str("ab"), U(3)).has_value());
  EXPECT_EQ(Spaced(m->Data()), "0E 6F 06 13 26 43 56 63 61 02 61 62 03 62 01");
  EXPECT_EQ(support::FormatV(m->Norm()), "map[a:2 ab:3 b:1]");
  auto back = values::NewMapping(m->Type(), m->Data());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back.value()->Data(), m->Data());

  const auto u256 = [](Uint256 v) { return Register(NewU256(v)); };
  // Negative numbers are built by negating their magnitude: -5 becomes Uint256(5).Negate(), the
  // two's complement form. Plain conversion of a negative int64 to uint64 would lose the sign in
  // the upper bits.
  const auto i256 = [](std::int64_t v) {
    return Register(NewI256(v < 0 ? Uint256(static_cast<std::uint64_t>(-v)).Negate() : Uint256(static_cast<std::uint64_t>(v))));
  };
  const auto bytes = [](std::initializer_list<std::uint8_t> b) { return Register(NewBytes(b)); };
  // Just the outer bytes are set, so (0, 9) against (1, 0) shows whether comparison starts from
  // the first byte.
  const auto addr = [](std::uint8_t first, std::uint8_t last) {
    support::Bytes32 b{};
    b[0] = first;
    b[31] = last;
    return Register(NewAddress(b));
  };
  struct Case {
    const char* name;
    PrimitiveCode key;
    // Listed in the expected order; the test derives the insertion order, the sorted order and the
    // comparison results from this one list.
    std::vector<Register> ascending;
  };
  // Values are picked where a wrong comparison would show. An unsigned comparison of i256 would
  // put -5 and -1 after 7, a signed comparison of bytes would put ff before 01, and comparing u64
  // keys by their low byte first would put 256 before 255.
  const std::vector<Case> cases = {
      {"i64", PrimitiveCode::I64, {Register(I64(-1)), Register(I64(0)), Register(I64(5))}},
      {"u64", PrimitiveCode::U64, {U(0), U(255), U(256), U(~std::uint64_t{0})}},
      {"bool", PrimitiveCode::Bool, {Register(Bool(false)), Register(Bool(true))}},
      {"string", PrimitiveCode::String, {Str(""), Str("a"), Str("a\x80"), Str("b")}},
      {"bytes", PrimitiveCode::Bytes, {bytes({}), bytes({0x01}), bytes({0x01, 0x00}), bytes({0xff})}},
      {"address", PrimitiveCode::Address, {addr(0, 9), addr(1, 0), addr(0xff, 0)}},
      {"u256", PrimitiveCode::U256, {u256(1), u256(Uint256(1, 0, 0, 0)), u256(~Uint256(0))}},
      {"i256", PrimitiveCode::I256, {i256(-5), i256(-1), i256(0), i256(7)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto map = values::NewMapping(datatypes::NewMapping(c.key, U64T())).value();
    // Inserted in reverse; Data() must still be ascending.
    for (std::size_t i = c.ascending.size(); i-- > 0;) {
      ASSERT_TRUE(map->Set(c.ascending[i], U(i)).has_value());
    }
    // Sorted() gives handles to the map's entries, so each is dereferenced to reach its key. Keys
    // are compared by encoding, as equal keys may be distinct heap objects.
    auto sorted = map->Sorted();
    ASSERT_EQ(sorted.size(), c.ascending.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
      EXPECT_EQ(sorted[i]->first.Data(), c.ascending[i].Data()) << i;
      EXPECT_EQ(MapCompare(c.ascending[i], c.ascending[i]), 0);
      if (i > 0) {
        // The exact results -1, 0 and 1 are required, not just the sign, and swapping the
        // arguments must flip the result.
        EXPECT_EQ(MapCompare(c.ascending[i - 1], c.ascending[i]), -1) << i;
        EXPECT_EQ(MapCompare(c.ascending[i], c.ascending[i - 1]), 1) << i;
      }
    }
    // MapSorter sorts the vector in place; starting from the reversed list makes sure there is
    // work to do.
    std::vector<Register> keys(c.ascending.rbegin(), c.ascending.rend());
    MapSorter(keys);
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i].Data(), c.ascending[i].Data());
    // Decoding the map's own data must give the same bytes again, for each key type.
    auto back = values::NewMapping(map->Type(), map->Data());
    ASSERT_TRUE(back.has_value()) << back.error().Message();
    EXPECT_EQ((*back)->Data(), map->Data());
  }
}

TEST(Mapping, KeysCompareByValue) {
  // Distinct registers with equal content are one key, for every key type.
  struct Case {
    PrimitiveCode key;
    // Called anew for each Set, Get and Has, so that heap-based keys are different objects and a
    // lookup by pointer would miss.
    std::function<Register()> make;
  };
  const std::vector<Case> cases = {
      {PrimitiveCode::String, [] { return Str("k"); }},
      {PrimitiveCode::Bytes, [] { return Register(NewBytes({0xab, 0xcd})); }},
      {PrimitiveCode::Address, [] { return Register(NewAddress(support::Bytes32{7})); }},
      {PrimitiveCode::U256, [] { return Register(NewU256(Uint256(9, 0, 0, 1))); }},
      {PrimitiveCode::I256, [] { return Register(NewI256(Uint256(3).Negate())); }},
      {PrimitiveCode::U64, [] { return U(3); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(datatypes::String(c.key));
    auto map = values::NewMapping(datatypes::NewMapping(c.key, U64T())).value();
    ASSERT_TRUE(map->Set(c.make(), U(1)).has_value());
    // The second Set must replace the first entry: the size stays 1 and the value becomes 2.
    ASSERT_TRUE(map->Set(c.make(), U(2)).has_value());
    EXPECT_EQ(map->Size().Value(), 1u);
    EXPECT_EQ(map->Get(c.make())->AsU64().Value(), 2u);
    EXPECT_TRUE(map->Has(c.make())->Value());
  }
  // A null byte string and the empty one hold the same bytes: one key.
  auto map = values::NewMapping(datatypes::NewMapping(PrimitiveCode::Bytes, U64T())).value();
  ASSERT_TRUE(map->Set(Register(NewNullBytes()), U(1)).has_value());
  EXPECT_TRUE(map->Has(Register(NewBytes({})))->Value());
  EXPECT_EQ(Spaced(map->Data()), "0E 2F 06 03 01") << "written as the empty byte string";
  // The same map with its key encoded as null, 00. Decoding accepts it and writing gives 06, so
  // both spellings of the key end in one canonical encoding.
  auto decoded = NewRegister(map->Type(), testing::Bytes("0E 2F 00 03 01"));
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(Spaced(decoded->Data()), "0E 2F 06 03 01");
}

// Get on a missing key succeeds with the zero value, so a stored 0 and a missing key look alike;
// Has is what tells them apart. It checks the key type just as Get does.
TEST(Mapping, MissingKeysAndMerge) {
  auto m = values::NewMapping(datatypes::NewMapping(PrimitiveCode::String, U64T())).value();
  auto missing = m->Get(Str("nope"));
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->AsU64().Value(), 0u);
  EXPECT_EQ(m->Size().Value(), 0u) << "the zero value is not stored";
  EXPECT_FALSE(m->Has(Str("nope"))->Value());
  EXPECT_EQ(Raised(m->Has(U(1))), "builtin.TypeError: invalid map key: not a string");

  auto a = values::NewMapping(m->Type()).value();
  auto b = values::NewMapping(m->Type()).value();
  ASSERT_TRUE(a->Set(Str("a"), U(1)).has_value());
  ASSERT_TRUE(a->Set(Str("b"), U(2)).has_value());
  ASSERT_TRUE(b->Set(Str("b"), U(3)).has_value());
  ASSERT_TRUE(b->Set(Str("c"), U(4)).has_value());
  // Key b is in both maps and takes the argument's value, 3, not the receiver's 2. The result is a
  // new map, so a and b keep their own entries.
  auto merged = a->Merge(*b);
  EXPECT_EQ(support::FormatV(merged->Norm()), "map[a:1 b:3 c:4]");
  EXPECT_EQ(support::FormatV(a->Norm()), "map[a:1 b:2]");
  EXPECT_EQ(support::FormatV(b->Norm()), "map[b:3 c:4]");
}

}  // namespace
}  // namespace volm::values
