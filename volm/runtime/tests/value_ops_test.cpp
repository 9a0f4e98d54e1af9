// CONST, ZERO, DESERIAL, MAKE, PMAKE and VMAKE.
#include <gtest/gtest.h>

#include "volm/datatypes/named.h"
#include "volm/runtime/handlers.h"
#include "volm/runtime/testing/scope_fixture.h"
#include "volm/runtime/tests/expect_raised.h"
#include "volm/values/bytes.h"
#include "volm/values/class.h"
#include "volm/values/collection.h"
#include "volm/values/int256.h"
#include "volm/values/string.h"

namespace volm::runtime {
namespace {

using datatypes::PrimitiveCode;
using datatypes::PrimitiveType;
using testing::StubEngine;

using Fixture = testing::ScopeFixture;

// Registers 1 to 3 point at a good element, at no element and at a badly encoded one, while
// register 4 stays unwritten, so each raise has its own cause. The last operand is the register
// that holds the pointer, not the element's number.
TEST(ConstTest, NewValueOfTheConstantElement) {
  Fixture f;
  f.engine.constants[5] = Constant{PrimitiveCode::U64, values::U64(42).Data()};
  // The element is declared u64 but carries the encoding of a bool. The lookup therefore succeeds
  // and only the decoding fails, which raises a ValueError instead of the ReferenceError of a
  // missing element.
  f.engine.constants[6] = Constant{PrimitiveCode::U64, values::Bool(true).Data()};
  f.scope.Write(1, values::Pointer(5));
  f.scope.Write(2, values::Pointer(9));
  f.scope.Write(3, values::Pointer(6));

  EXPECT_EQ(f.run(opCONST, {10, 1}).cost(), 20u);
  EXPECT_EQ(f.scope.Read(10).AsU64().Value(), 42u);
  testing::ExpectRaised(f.run(opCONST, {10, 2}), "builtin.ReferenceError",
               "constant 0x9 not found: could not find element at 0x9");
  testing::ExpectRaised(f.run(opCONST, {10, 3}), "builtin.ValueError", "malformed constant: data does not decode to a u64");
  // Nothing was written to register 4, so the operand itself is refused and the message names the
  // register, not an element.
  testing::ExpectRaised(f.run(opCONST, {10, 4}), "builtin.ReferenceError", "not a pointer: $4");
}

// ZERO has a single operand, which gives the type and also receives the result: the u64 7 in
// register 1 becomes the u64 0.
TEST(ZeroTest, ZeroOfTheCurrentTypeOrATypeError) {
  Fixture f;
  f.scope.Write(1, values::U64(7));
  f.scope.Write(2, values::NewString("abc"));
  f.scope.Write(3, values::Pointer(1));
  EXPECT_EQ(f.run(opZERO, {1}).cost(), 5u);
  EXPECT_EQ(f.scope.Read(1).AsU64().Value(), 0u);
  f.run(opZERO, {2});
  EXPECT_EQ(f.scope.Read(2).As<values::String>()->Text(), "");
  // Types without a zero value raise instead of ending the process.
  testing::ExpectRaised(f.run(opZERO, {3}), "builtin.TypeError", "unsupported datatype for value generation: ptr");
  // Register 9 was never written. An empty register has a type too, shown as null, and it is
  // refused in the same way as ptr and cargs.
  testing::ExpectRaised(f.run(opZERO, {9}), "builtin.TypeError", "unsupported datatype for value generation: null");
  f.scope.Write(4, values::NewCallargs());
  testing::ExpectRaised(f.run(opZERO, {4}), "builtin.TypeError", "unsupported datatype for value generation: cargs");
}

TEST(DeserialTest, RoundTripAndRefusals) {
  Fixture f;
  // 0 - 5 wraps around 2^256 to the two's complement pattern of -5, so the round trip covers a
  // negative number.
  f.scope.Write(1, Register(values::NewI256(values::Uint256(0) - values::Uint256(5))));
  f.run(opSERIAL, {2, 1});
  // DESERIAL takes the type to decode from the value already in the target register. An i256 has
  // to be there first, and its 0 differs from -5, so a handler that wrote nothing would fail the
  // comparison below.
  f.scope.Write(3, Register(values::NewI256(values::Uint256(0))));
  EXPECT_EQ(f.run(opDESERIAL, {3, 2}).cost(), 20u);
  EXPECT_EQ(f.scope.Read(3).As<values::I256>()->Value(), f.scope.Read(1).As<values::I256>()->Value());

  testing::ExpectRaised(f.run(opDESERIAL, {3, 1}), "builtin.TypeError", "not a bytes: $1");
  testing::ExpectRaised(f.run(opDESERIAL, {9, 2}), "builtin.ValueError", "$9 is null");  // valid bytes, empty target
  f.scope.Write(4, values::U64(1));
  f.scope.Write(5, values::NewBytes({0x06, 0x61}));
  // The target in register 4 is a u64 and the bytes do not decode to one. This is a TypeError,
  // whereas the null target above gives a ValueError.
  testing::ExpectRaised(f.run(opDESERIAL, {4, 5}), "builtin.TypeError",
               "register value not created data does not decode to a u64");
  f.scope.Write(6, values::Pointer(1));
  // The bytes in register 2 decoded well into an i256 above, so the pointer target is what gets
  // refused. Only the mode and the class are pinned here, not the message.
  const Continuity k = f.run(opDESERIAL, {6, 2});
  ASSERT_EQ(k.mode(), ContinueMode::Exception);
  EXPECT_EQ(k.exception().Class(), "builtin.TypeError");
}

TEST(MakeTest, ZeroValueOfATypedef) {
  Fixture f;
  const auto fields = std::make_shared<const datatypes::TypeFields>(
      datatypes::TypeFields::New(
          {{"total", PrimitiveType(PrimitiveCode::U64)}, {"name", PrimitiveType(PrimitiveCode::String)}})
          .value());
  // The two typedefs are of different kinds, a class and a mapping, because MAKE has to build both
  // from a pointer. Pointer 3 in register 3 has no typedef behind it.
  f.engine.typedefs[1] = datatypes::NewClass("Ledger", fields);
  f.engine.typedefs[2] = datatypes::NewMapping(PrimitiveCode::String, PrimitiveType(PrimitiveCode::U64));
  f.scope.Write(1, values::Pointer(1));
  f.scope.Write(2, values::Pointer(2));
  f.scope.Write(3, values::Pointer(3));

  EXPECT_EQ(f.run(opMAKE, {10, 1}).cost(), 20u);
  const auto* obj = f.scope.Read(10).As<values::Class>();
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->Type()->String(), "Ledger");
  // Slot 0 is "total", the u64, so a new object must read 0 there. obj points to const, and the
  // cast removes that for the call of Get.
  EXPECT_EQ(const_cast<values::Class*>(obj)->Get(0).value().AsU64().Value(), 0u);
  f.run(opMAKE, {11, 2});
  EXPECT_EQ(f.scope.Read(11).AsCollection()->Size().Value(), 0u);
  testing::ExpectRaised(f.run(opMAKE, {10, 3}), "builtin.ReferenceError",
               "typedef 0x3 not found: could not find element at 0x3");
}

TEST(PmakeTest, DeclarablePrimitivesOnly) {
  const char* names[] = {"bool", "bytes", "string", "address", "u64", "i64", "u256", "i256"};
  // The codes start at 1 and the table at 0: code 1 is names[0], "bool", and code 8 is names[7],
  // "i256". A new fixture for each code keeps register 1 from holding the value of an earlier
  // pass.
  for (std::uint8_t code = 1; code <= 8; ++code) {
    Fixture f;
    EXPECT_EQ(f.run(opPMAKE, {1, code}).cost(), 10u);
    EXPECT_EQ(f.scope.Read(1).Type()->String(), names[code - 1]);
  }
  Fixture f;
  f.run(opPMAKE, {1, 8});
  EXPECT_EQ(f.scope.Read(1).As<values::I256>()->Value(), values::Uint256(0));
  // 0 and 9 lie directly outside the accepted range of 1 to 8, so these checks pin both of its
  // ends.
  testing::ExpectRaised(f.run(opPMAKE, {1, 0}), "builtin.TypeError", "undeclarable primitive type: 0x0");
  testing::ExpectRaised(f.run(opPMAKE, {1, 9}), "builtin.TypeError", "undeclarable primitive type: 0x9");
  testing::ExpectRaised(f.run(opPMAKE, {1, 0xfe}), "builtin.TypeError", "undeclarable primitive type: 0xfe");
}

// The operands are the destination, the typedef pointer and the size. The charge is 10 plus 5 for
// each element: size 3 costs 10 + 15 = 25 and size 0 costs 10.
TEST(VmakeTest, SizedVariableArrays) {
  Fixture f;
  f.engine.typedefs[1] = datatypes::NewVarray(PrimitiveType(PrimitiveCode::U64));
  f.engine.typedefs[2] = PrimitiveType(PrimitiveCode::U64);
  f.scope.Write(1, values::Pointer(1));
  f.scope.Write(2, values::Pointer(2));
  f.scope.Write(3, values::U64(3));
  f.scope.Write(4, values::U64(0));
  // The number is the same as in register 3 but the type is i64, so a refusal can only come from
  // the type.
  f.scope.Write(5, values::I64(3));

  EXPECT_EQ(f.run(opVMAKE, {10, 1, 3}).cost(), 25u);
  auto* list = f.scope.Read(10).As<values::Varray>();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Size().Value(), 3u);
  for (std::uint64_t i = 0; i < 3; ++i) EXPECT_EQ(list->Get(values::U64(i)).value().AsU64().Value(), 0u);
  EXPECT_EQ(f.run(opVMAKE, {11, 1, 4}).cost(), 10u);
  EXPECT_EQ(f.scope.Read(11).AsCollection()->Size().Value(), 0u);

  testing::ExpectRaised(f.run(opVMAKE, {10, 2, 3}), "builtin.TypeError", "typedef 0x2 is not a varray");
  testing::ExpectRaised(f.run(opVMAKE, {10, 1, 5}), "builtin.TypeError", "not a u64: $5");
  testing::ExpectRaised(f.run(opVMAKE, {10, 6, 3}), "builtin.ReferenceError", "not a pointer: $6");
}

// A size whose charge the fuel cannot pay (or that passes 64 bits) ends the
// call with "fuel exhausted" and makes no array.
TEST(VmakeTest, UnaffordableSizesAllocateNothing) {
  // 2^40 elements simply cost more than 1,000,000. The other two charges pass 64 bits: for 2^64-1,
  // 5 * size + 10 would wrap to 5. The last size is the smallest that overflows: 5 *
  // 3689348814741910322 still fits, but adding 10 would wrap to 4. A charge computed without an
  // overflow check would look affordable for both.
  for (std::uint64_t size : {std::uint64_t{1} << 40, ~std::uint64_t{0}, (~std::uint64_t{0} - 10) / 5 + 1}) {
    StubEngine engine(1'000'000);
    engine.typedefs[1] = datatypes::NewVarray(PrimitiveType(PrimitiveCode::U64));
    RegisterSet inputs;
    inputs.Set(0, values::U64(size));
    auto out = RunInstructions(engine,
                               testing::Code({{opcode::OpCode::LDPTR1, {1, 1}},
                                              {opcode::OpCode::OBTAIN, {2, 0}},
                                              {opcode::OpCode::VMAKE, {3, 1, 2}}}),
                               inputs);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().Class(), "builtin.FuelError");
    EXPECT_EQ(out.error().Error(), "fuel exhausted");
    // The count stops at 15 for each size, so the refused charge does not use up the rest of the
    // fuel.
    EXPECT_EQ(engine.Consumed(), 15u);
  }
}

}  // namespace
}  // namespace volm::runtime
