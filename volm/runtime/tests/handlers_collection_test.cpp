// Handlers that work inside composite values: sizes, class and call-argument
// fields, collection elements, variable-array growth and slices, mapping
// keys and merges.
#include <gtest/gtest.h>

#include "volm/datatypes/named.h"
#include "volm/runtime/handlers.h"
#include "volm/runtime/testing/scope_fixture.h"
#include "volm/runtime/tests/expect_raised.h"
#include "volm/values/class.h"
#include "volm/values/collection.h"
#include "volm/values/string.h"

namespace volm::runtime {
namespace {

using datatypes::PrimitiveCode;
using datatypes::PrimitiveType;
using opcode::OpCode;
using testing::Code;
using testing::StubEngine;

using Fixture = testing::ScopeFixture;
using testing::ExpectRaised;
using testing::Show;

const datatypes::DatatypePtr& u64t() { return PrimitiveType(PrimitiveCode::U64); }

// Builds a variable array that holds the given numbers in order. An empty list gives a valid array
// of length 0, which the growth and append tests start from.
Register u64s(std::vector<std::uint64_t> elems) {
  std::vector<Register> regs;
  for (std::uint64_t e : elems) regs.push_back(values::U64(e));
  return values::NewVarrayFromValues(datatypes::NewVarray(u64t()), std::move(regs)).value();
}

// A fixed array of four u64 elements, none of them set. They read as 0, which the index and slice
// tests rely on.
Register array4() { return values::NewArray(datatypes::NewArray(u64t(), 4)).value(); }

// Each insertion is checked here, so that a refused entry shows up at its source and not as a
// wrong size or merge result later on.
Register strmap(std::vector<std::pair<std::string, std::uint64_t>> entries) {
  auto m = values::NewMapping(datatypes::NewMapping(PrimitiveCode::String, u64t())).value();
  for (const auto& [k, v] : entries) EXPECT_TRUE(m->Set(values::NewString(k), values::U64(v)).has_value());
  return m;
}

// A class with `n` u64 fields f0, f1, ...
datatypes::DatatypePtr classOf(int n) {
  std::vector<datatypes::TypeField> list;
  for (int i = 0; i < n; ++i) list.push_back({"f" + std::to_string(i), u64t()});
  return datatypes::NewClass("Point", datatypes::NewFields(std::move(list)).value());
}

// A new object of a class with n fields, none of them written. Valid slots run from 0 to n - 1.
Register object(int n) { return values::NewClass(classOf(n)).value(); }

TEST(SizeofTest, SizesAndRefusals) {
  struct Case {
    Register v;
    std::string want;  // the size, or the error's class and message
  };
  // Call arguments do have a size of their own, but SIZEOF must refuse them even when a slot is
  // filled.
  auto cargs = values::NewCallargs();
  cargs->Set(3, values::U64(1));
  // The 256 fields show that the count is not cut down to one byte, where it would read as 0. Null
  // and an empty register give the same error, and it differs from the one for a value that merely
  // has no size.
  const Case cases[] = {
      {array4(), "4"},  // its declared size, though no element was set
      {u64s({5, 6, 7}), "3"},
      {u64s({}), "0"},
      {strmap({{"a", 1}, {"b", 2}}), "2"},
      {object(3), "3"},  // fields never written count
      {object(256), "256"},
      {values::U64(9), "builtin.TypeError not a sizeable: $1"},
      {values::NewString("abc"), "builtin.TypeError not a sizeable: $1"},
      {cargs, "builtin.TypeError not a sizeable: $1"},
      {values::Null{}, "builtin.ValueError $1 is null"},
      {Register(), "builtin.ValueError $1 is null"},
  };
  for (const Case& c : cases) {
    Fixture f;
    if (!c.v.IsAbsent()) f.scope.Write(1, c.v);
    const Continuity k = f.run(opSIZEOF, {2, 1});
    // One table serves both outcomes, so the mode chooses how the expected text is read. A row
    // that raises when it should succeed still fails, because its class and message cannot equal a
    // plain number.
    if (k.mode() == ContinueMode::Ok) {
      EXPECT_EQ(k.cost(), 20u);
      EXPECT_EQ(Show(f.scope.Read(2)), "u64:" + c.want) << Show(c.v);
    } else {
      EXPECT_EQ(k.exception().Class() + " " + k.exception().Error(), c.want) << Show(c.v);
      EXPECT_EQ(k.cost(), 0u);
      EXPECT_EQ(k.exception().Trace().size(), 1u);
    }
  }
}

TEST(FieldTest, ClassFields) {
  Fixture f;
  f.scope.Write(1, object(2));
  f.scope.Write(9, f.scope.Read(1));  // a second holder of the same object
  f.scope.Write(2, values::U64(7));

  // SETFLD takes object, slot, value; GETFLD takes destination, object, slot. The write goes
  // through $1 and the read through $9, so the 7 can appear only if both registers refer to one
  // object.
  EXPECT_EQ(f.run(opSETFLD, {1, 1, 2}).cost(), 20u);
  EXPECT_EQ(f.run(opGETFLD, {3, 9, 1}).cost(), 10u);
  EXPECT_EQ(Show(f.scope.Read(3)), "u64:7");
  f.run(opGETFLD, {4, 1, 0});  // never written: the zero value
  EXPECT_EQ(Show(f.scope.Read(4)), "u64:0");

  // With two fields the valid slots are 0 and 1, so 2 is the first one out of range. GETFLD and
  // SETFLD word this refusal differently, and the message shows the slot with & where registers
  // have $.
  ExpectRaised(f.run(opGETFLD, {5, 1, 2}), "builtin.AccessError", "invalid class field: &2", false);
  ExpectRaised(f.run(opSETFLD, {1, 2, 2}), "builtin.AccessError", "invalid field slot: &2", false);
  f.scope.Write(6, values::NewString("x"));
  ExpectRaised(f.run(opSETFLD, {1, 0, 6}), "builtin.TypeError", "invalid field value: not a u64", false);
  // $7 was never written. An empty register does not stand for a zero u64 here, so the typed field
  // refuses it.
  ExpectRaised(f.run(opSETFLD, {1, 0, 7}), "builtin.TypeError", "invalid field value: not a u64", false);
  EXPECT_FALSE(f.scope.memory.Has(5));
  // Slot 0 must still read as zero after the two refused writes.
  f.run(opGETFLD, {4, 1, 0});
  EXPECT_EQ(Show(f.scope.Read(4)), "u64:0");
}

TEST(FieldTest, CallArgumentFields) {
  Fixture f;
  f.scope.Write(1, values::NewCallargs());
  f.scope.Write(2, values::NewString("any"));
  // The slots of call arguments are sparse and untyped: slot 200 can be filled first, and with a
  // string.
  EXPECT_EQ(f.run(opSETFLD, {1, 200, 2}).cost(), 20u);
  f.run(opSETFLD, {1, 4, 7});  // an empty register stores null
  f.run(opGETFLD, {3, 1, 200});
  EXPECT_EQ(Show(f.scope.Read(3)), "string:any");
  f.run(opGETFLD, {3, 1, 9});  // an empty slot reads as null
  EXPECT_TRUE(values::IsNull(f.scope.Read(3)));
  // Slots 200 and 4 count, the second although it holds null. Reading slot 9 must not have created
  // it.
  EXPECT_EQ(f.scope.Read(1).As<values::Callargs>()->Size().Value(), 2u);
}

TEST(FieldTest, OnlyClassesAndCallArguments) {
  // A primitive, a collection, an empty register and a null all get the same refusal, from the
  // read and from the write.
  for (const Register& v : {Register(values::U64(1)), Register(u64s({1})), Register(), Register(values::Null{})}) {
    Fixture f;
    if (!v.IsAbsent()) f.scope.Write(1, v);
    f.scope.Write(2, values::U64(1));
    ExpectRaised(f.run(opGETFLD, {3, 1, 0}), "builtin.TypeError", "not a class: $1", true);
    ExpectRaised(f.run(opSETFLD, {1, 0, 2}), "builtin.TypeError", "not a class: $1", true);
  }
}

TEST(IndexTest, ElementsOfTheThreeCollections) {
  Fixture f;
  f.scope.Write(1, array4());
  f.scope.Write(2, u64s({10, 11}));
  f.scope.Write(3, strmap({{"a", 1}}));
  f.scope.Write(10, values::U64(1));
  f.scope.Write(11, values::U64(99));
  f.scope.Write(12, values::NewString("b"));

  // Arrays and variable arrays share one path: $10 holds index 1 and $11 the value 99. SETIDX
  // takes collection, key, value; GETIDX takes destination, collection, key.
  for (std::uint8_t col : {1, 2}) {
    EXPECT_EQ(f.run(opSETIDX, {col, 10, 11}).cost(), 20u);
    EXPECT_EQ(f.run(opGETIDX, {20, col, 10}).cost(), 10u);
    EXPECT_EQ(Show(f.scope.Read(20)), "u64:99");
  }
  // The key "b" is not in the mapping yet, so SETIDX also inserts. For arrays it can replace
  // existing elements but does not extend them.
  f.run(opSETIDX, {3, 12, 11});
  f.run(opGETIDX, {20, 3, 12});
  EXPECT_EQ(Show(f.scope.Read(20)), "u64:99");
  EXPECT_EQ(Show(f.scope.Read(1)), "[4]u64:[0 99 0 0]");
  EXPECT_EQ(Show(f.scope.Read(2)), "[]u64:[10 99]");

  // The value types' refusals pass without a trace.
  f.scope.Write(13, values::U64(2));
  // $2 has two elements, so index 2, equal to the length, is the first that is out of bounds.
  ExpectRaised(f.run(opGETIDX, {20, 2, 13}), "builtin.AccessError", "invalid varray index: out of bounds", false);
  ExpectRaised(f.run(opSETIDX, {2, 12, 11}), "builtin.TypeError", "invalid varray index: not a uint64", false);
  ExpectRaised(f.run(opGETIDX, {20, 3, 10}), "builtin.TypeError", "invalid map key: not a string", false);
  ExpectRaised(f.run(opSETIDX, {3, 12, 12}), "builtin.TypeError", "invalid map value: not a u64", false);

  f.scope.Write(4, object(1));
  // A class object, a u64 and an empty register. These refusals come from the handler and carry a
  // trace, unlike those above.
  for (std::uint8_t notCollection : {4, 10, 30}) {
    ExpectRaised(f.run(opGETIDX, {20, notCollection, 10}), "builtin.TypeError",
                 "not a collection: $" + std::to_string(notCollection), true);
    ExpectRaised(f.run(opSETIDX, {notCollection, 10, 11}), "builtin.TypeError",
                 "not a collection: $" + std::to_string(notCollection), true);
  }
}

// A routine that receives a variable array changes the caller's value.
TEST(IndexTest, CalleeChangesAreVisibleToTheCaller) {
  StubEngine engine;
  // This handle shares its value with input 0, so the test can see what the routine did without
  // any output being yielded.
  const Register list = u64s({1, 2});
  RegisterSet inputs;
  inputs.Set(0, list);
  inputs.Set(1, values::U64(0));
  inputs.Set(2, values::U64(42));
  Routine r;
  r.name = "Touch";
  // The list goes from [1 2] to [42 2] with SETIDX and to [42 2 42] with APPEND. GROW by the 0 in
  // $2 then leaves it as it is.
  r.instructs = Code({{OpCode::OBTAIN, {1, 0}},
                      {OpCode::OBTAIN, {2, 1}},
                      {OpCode::OBTAIN, {3, 2}},
                      {OpCode::SETIDX, {1, 2, 3}},
                      {OpCode::APPEND, {1, 3}},
                      {OpCode::GROW, {1, 2}}});
  ASSERT_TRUE(r.Execute(engine, inputs).has_value());
  EXPECT_EQ(Show(list), "[]u64:[42 2 42]");
}

TEST(GrowTest, ChargesAndZeroElements) {
  Fixture f;
  f.scope.Write(1, u64s({7}));
  f.scope.Write(2, values::U64(0));
  f.scope.Write(3, values::U64(2));
  // The charge is 5 plus 5 for each new element: growing by 0 costs 5 and by 2 costs 15. The
  // operand is the number of elements to add and not the new length, so [7] grown by 2 has three
  // elements.
  EXPECT_EQ(f.run(opGROW, {1, 2}).cost(), 5u);
  EXPECT_EQ(Show(f.scope.Read(1)), "[]u64:[7]");
  EXPECT_EQ(f.run(opGROW, {1, 3}).cost(), 15u);
  EXPECT_EQ(Show(f.scope.Read(1)), "[]u64:[7 0 0]");
  f.scope.Write(4, values::U64(2));
  f.run(opGETIDX, {5, 1, 4});
  EXPECT_EQ(Show(f.scope.Read(5)), "u64:0");

  ExpectRaised(f.run(opGROW, {9, 3}), "builtin.TypeError", "not a varray: $9", true);
  // A fixed array is refused just as the empty register was, because its length belongs to its
  // type.
  f.scope.Write(9, array4());
  ExpectRaised(f.run(opGROW, {9, 3}), "builtin.TypeError", "not a varray: $9", true);
  // The size must be a u64. An i64 is refused even when its value is positive.
  f.scope.Write(6, values::I64(2));
  ExpectRaised(f.run(opGROW, {1, 6}), "builtin.TypeError", "not a u64: $6", true);
}

// A size whose charge the fuel cannot pay ends the call as the charge
// fails, without making the elements; one the fuel can pay but that passes
// the element limit is refused.
TEST(GrowTest, SizesBeyondTheFuelOrTheLimit) {
  struct Case {
    std::uint64_t size;
    std::uint64_t charge;
  };
  // 200,000 elements cost 5 * 200,000 + 5 = 1,000,005, just above the fuel of 1,000,000.
  // UINT64_MAX is divisible by 5, so in the last row the product fits exactly and the extra 5
  // would wrap to 4. The charge has to stop at UINT64_MAX in the sum as well as in the product, or
  // a huge size would look cheap.
  for (const Case c : {Case{200'000, 1'000'005}, Case{UINT64_MAX, UINT64_MAX}, Case{UINT64_MAX / 5, UINT64_MAX}}) {
    Fixture f(1'000'000);
    f.scope.Write(1, u64s({}));
    f.scope.Write(2, values::U64(c.size));
    const Continuity k = f.run(opGROW, {1, 2});
    // The handler itself reports Ok with a charge that cannot be paid. It is the loop that turns
    // this into the fuel error, as the run below shows.
    EXPECT_EQ(k.mode(), ContinueMode::Ok);
    EXPECT_EQ(k.cost(), c.charge);
    EXPECT_EQ(Show(f.scope.Read(1)), "[]u64:[]");
  }

  // The two OBTAINs take 10 of the 100, and growing by a million would cost 5,000,005.
  StubEngine engine(100);
  RegisterSet inputs;
  inputs.Set(0, u64s({}));
  inputs.Set(1, values::U64(1'000'000));
  auto out = RunInstructions(engine, Code({{OpCode::OBTAIN, {1, 0}}, {OpCode::OBTAIN, {2, 1}}, {OpCode::GROW, {1, 2}}}),
                             inputs);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Class(), "builtin.FuelError");
  EXPECT_EQ(out.error().Error(), "fuel exhausted");

  // The fuel is large so that the charge can be paid and the element limit is what refuses. One
  // element is already there, so adding kMaxElements passes the limit by exactly one.
  Fixture rich(100'000'000);
  rich.scope.Write(1, u64s({1}));
  rich.scope.Write(2, values::U64(values::kMaxElements));
  const Continuity k = rich.run(opGROW, {1, 2});
  ASSERT_EQ(k.mode(), ContinueMode::Exception);
  EXPECT_EQ(k.exception().Class(), "builtin.ValueError");
  EXPECT_EQ(k.cost(), 0u);
  EXPECT_EQ(Show(rich.scope.Read(1)), "[]u64:[1]");
}

TEST(SliceTest, ArraysAndVariableArrays) {
  Fixture f;
  f.scope.Write(1, u64s({10, 11, 12, 13}));
  f.scope.Write(2, array4());
  f.scope.Write(3, values::U64(1));
  f.scope.Write(4, values::U64(3));
  f.scope.Write(5, values::U64(5));

  // The arguments are destination, source, start and end, with the end excluded: from 1 to 3 of
  // [10 11 12 13] gives [11 12].
  EXPECT_EQ(f.run(opSLICE, {6, 1, 3, 4}).cost(), 30u);
  EXPECT_EQ(Show(f.scope.Read(6)), "[]u64:[11 12]");
  // Equal bounds are valid and give an empty array. A start above the end, tested below, is
  // refused.
  f.run(opSLICE, {6, 1, 3, 3});
  EXPECT_EQ(Show(f.scope.Read(6)), "[]u64:[]");
  f.run(opSLICE, {6, 2, 3, 4});  // of an array: a variable array of its elements
  EXPECT_EQ(Show(f.scope.Read(6)), "[]u64:[0 0]");
  EXPECT_EQ(Show(f.scope.Read(1)), "[]u64:[10 11 12 13]");

  // The array has four elements, so an end of 5 is out of range. The next check swaps the bounds
  // to 3 and 1, both of them inside the array, and gets the same error.
  ExpectRaised(f.run(opSLICE, {7, 1, 3, 5}), "builtin.ValueError", "invalid array index for slice: out of range",
               true);
  ExpectRaised(f.run(opSLICE, {7, 1, 4, 3}), "builtin.ValueError", "invalid array index for slice: out of range",
               true);
  // An empty start register is a type error and is not taken as 0.
  ExpectRaised(f.run(opSLICE, {7, 2, 9, 3}), "builtin.TypeError", "invalid array index for slice start: not a u64",
               true);
  ExpectRaised(f.run(opSLICE, {7, 9, 3, 3}), "builtin.ValueError", "$9 is null", true);
  f.scope.Write(8, strmap({}));
  // The message names the kind of value that was refused, so "not a mapping" here means that a
  // mapping cannot be sliced. MERGE words its refusals in the same way.
  ExpectRaised(f.run(opSLICE, {7, 8, 3, 3}), "builtin.TypeError", "not a mapping: $8", true);
  ExpectRaised(f.run(opSLICE, {7, 3, 3, 3}), "builtin.TypeError", "not a primitive: $3", true);
  EXPECT_FALSE(f.scope.memory.Has(7));
}

TEST(AppendPopendTest, AppendAndPop) {
  Fixture f;
  f.scope.Write(1, u64s({}));
  f.scope.Write(2, values::U64(8));
  EXPECT_EQ(f.run(opAPPEND, {1, 2}).cost(), 20u);
  EXPECT_EQ(Show(f.scope.Read(1)), "[]u64:[8]");

  f.scope.Write(3, values::I64(8));
  ExpectRaised(f.run(opAPPEND, {1, 3}), "builtin.TypeError", "invalid varray element: not a u64", true);
  // An empty register is refused as an element and does not append a zero value.
  ExpectRaised(f.run(opAPPEND, {1, 9}), "builtin.TypeError", "invalid varray element: not a u64", true);
  ExpectRaised(f.run(opAPPEND, {2, 2}), "builtin.TypeError", "not a varray: $2", true);

  EXPECT_EQ(f.run(opPOPEND, {4, 1}).cost(), 20u);
  EXPECT_EQ(Show(f.scope.Read(4)), "u64:8");
  EXPECT_EQ(Show(f.scope.Read(1)), "[]u64:[]");
  // The one element was popped above, so the array is now empty. $4 keeps the 8 from that pop
  // until the last pop in this test overwrites it.
  ExpectRaised(f.run(opPOPEND, {4, 1}), "builtin.ValueError", "varray is empty", true);
  ExpectRaised(f.run(opPOPEND, {4, 2}), "builtin.TypeError", "not a varray: $2", true);

  // One register for both: the element wins.
  f.scope.Write(5, u64s({1, 2}));
  // The pop shortens the array and then its result replaces the array in $5. Writing in the
  // opposite order would lose the element.
  f.run(opPOPEND, {5, 5});
  EXPECT_EQ(Show(f.scope.Read(5)), "u64:2");

  // An element that was grown in reads as its zero value.
  f.scope.Write(6, values::U64(1));
  f.run(opGROW, {1, 6});
  f.run(opPOPEND, {4, 1});
  EXPECT_EQ(Show(f.scope.Read(4)), "u64:0");
}

TEST(HaskeyTest, KeysOfMappings) {
  Fixture f;
  f.scope.Write(1, strmap({{"a", 1}}));
  f.scope.Write(2, values::NewString("a"));
  f.scope.Write(3, values::NewString("b"));
  // The arguments are destination, mapping and key.
  EXPECT_EQ(f.run(opHASKEY, {4, 1, 2}).cost(), 15u);
  EXPECT_TRUE(f.scope.Read(4).AsBool().Value());
  f.run(opHASKEY, {4, 1, 3});
  EXPECT_FALSE(f.scope.Read(4).AsBool().Value());

  f.scope.Write(5, values::U64(1));
  // A key of the wrong type raises; it does not answer false as a missing key of the right type
  // does.
  ExpectRaised(f.run(opHASKEY, {6, 1, 5}), "builtin.TypeError", "invalid map key: not a string", true);
  ExpectRaised(f.run(opHASKEY, {6, 1, 9}), "builtin.TypeError", "invalid map key: not a string", true);
  ExpectRaised(f.run(opHASKEY, {6, 5, 2}), "builtin.TypeError", "not a mapping: $5", true);
  f.scope.Write(7, u64s({}));
  ExpectRaised(f.run(opHASKEY, {6, 7, 2}), "builtin.TypeError", "not a mapping: $7", true);
}

TEST(MergeTest, VariableArraysAndMappings) {
  Fixture f;
  f.scope.Write(1, strmap({{"a", 1}, {"k", 2}}));
  f.scope.Write(2, strmap({{"k", 3}, {"z", 4}}));
  // On a shared key the right operand wins, so k becomes 3. The result is a new mapping, and both
  // operands keep their entries.
  EXPECT_EQ(f.run(opMERGE, {3, 1, 2}).cost(), 30u);
  EXPECT_EQ(support::FormatV(f.scope.Read(3).Norm()), "map[a:1 k:3 z:4]");
  EXPECT_EQ(support::FormatV(f.scope.Read(1).Norm()), "map[a:1 k:2]");
  EXPECT_EQ(support::FormatV(f.scope.Read(2).Norm()), "map[k:3 z:4]");

  f.scope.Write(4, u64s({1, 2}));
  f.scope.Write(5, u64s({3}));
  f.run(opMERGE, {6, 4, 5});
  EXPECT_EQ(Show(f.scope.Read(6)), "[]u64:[1 2 3]");
  EXPECT_EQ(Show(f.scope.Read(4)), "[]u64:[1 2]");
  EXPECT_EQ(Show(f.scope.Read(5)), "[]u64:[3]");

  f.scope.Write(7, array4());
  f.scope.Write(8, values::U64(1));
  // A variable array and a mapping can each be merged, but not with one another. Two arrays do
  // match, and are then refused because a fixed array cannot be merged.
  ExpectRaised(f.run(opMERGE, {9, 4, 1}), "builtin.ValueError", "not symmetric: [$4, $1]", true);
  ExpectRaised(f.run(opMERGE, {9, 7, 7}), "builtin.TypeError", "not a array: $7", true);
  ExpectRaised(f.run(opMERGE, {9, 8, 8}), "builtin.TypeError", "not a primitive: $8", true);
  EXPECT_FALSE(f.scope.memory.Has(9));
}

}  // namespace
}  // namespace volm::runtime
