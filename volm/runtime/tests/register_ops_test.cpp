// Handlers of registers, pointers and value making, run one at a time on a
// scope so that the registers can be looked at afterwards.
#include <gtest/gtest.h>

#include "volm/runtime/handlers.h"
#include "volm/runtime/testing/scope_fixture.h"
#include "volm/values/int256.h"

namespace volm::runtime {
namespace {

using testing::StubEngine;

using Fixture = testing::ScopeFixture;

TEST(LdptrTest, WordsAndCharges) {
  struct Case {
    std::vector<std::uint8_t> args;  // $dst then the word
    std::uint64_t ptr;
    std::uint64_t charge;
  };
  // The word is big-endian, so 0x01 0x00 is 256. The charge is 10 for one byte and 2 for each
  // further byte: three bytes cost 10 + 2 * 2 = 14, eight cost 10 + 7 * 2 = 24.
  const Case cases[] = {
      {{1, 0x00}, 0, 10},
      {{1, 0x01, 0x00}, 256, 12},
      {{1, 0xab, 0xcd, 0xef}, 0xabcdef, 14},
      {{1, 1, 2, 3, 4, 5, 6, 7, 8}, 0x0102030405060708, 24},
      {{1, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, UINT64_MAX, 24},
  };
  for (const Case& c : cases) {
    // A new scope for each case keeps register 1 from holding the previous pointer.
    Fixture f;
    const Continuity k = f.run(opLDPTR, c.args);
    EXPECT_EQ(k.mode(), ContinueMode::Ok);
    EXPECT_EQ(k.cost(), c.charge);
    ASSERT_EQ(f.scope.Read(1).GetTag(), Register::Tag::Ptr);
    EXPECT_EQ(f.scope.Read(1).AsPointer().Value(), c.ptr);
  }
}

// Only a hand-made operand list can be longer than the table allows.
TEST(LdptrTest, OverlongWordRaises) {
  Fixture f;
  // Nine bytes follow the destination, one more than a pointer holds. The handler must refuse
  // before it charges or writes, so the cost is 0 and register 1 stays empty. Called outside the
  // loop, it leaves a trace without an instruction part.
  const Continuity k = f.run(opLDPTR, {1, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  ASSERT_EQ(k.mode(), ContinueMode::Exception);
  EXPECT_EQ(k.cost(), 0u);
  EXPECT_EQ(k.exception().Class(), "builtin.OverflowError");
  EXPECT_EQ(k.exception().Error(), "pointer value exceeds 8 bytes");
  EXPECT_EQ(k.exception().Trace(), std::vector<std::string>{"runtime.root()"});
  EXPECT_FALSE(f.scope.memory.Has(1));
}

TEST(RegisterOpsTest, IsnullClearSame) {
  Fixture f;
  // Register 1 is left empty on purpose, to be compared with the explicit null in register 2.
  f.scope.Write(2, values::Null{});
  f.scope.Write(3, values::U64(5));
  f.scope.Write(4, values::U64(6));
  f.scope.Write(5, values::I64(6));

  EXPECT_EQ(f.run(opISNULL, {10, 1}).cost(), 5u);  // empty
  f.run(opISNULL, {11, 2});                         // null value
  f.run(opISNULL, {12, 3});
  EXPECT_TRUE(f.scope.Read(10).AsBool().Value());
  EXPECT_TRUE(f.scope.Read(11).AsBool().Value());
  EXPECT_FALSE(f.scope.Read(12).AsBool().Value());

  EXPECT_EQ(f.run(opCLEAR, {3}).cost(), 5u);
  // Register 12 held false for the same register 3 before the clear, so true now shows the change.
  f.run(opISNULL, {12, 3});
  EXPECT_TRUE(f.scope.Read(12).AsBool().Value());
  EXPECT_EQ(f.scope.Read(3).GetTag(), Register::Tag::Null);

  EXPECT_EQ(f.run(opSAME, {20, 4, 4}).cost(), 5u);
  // Registers 4 and 5 both hold the number 6, but as U64 and I64, so an equal number is not
  // enough.
  f.run(opSAME, {21, 4, 5});
  f.run(opSAME, {22, 1, 2});  // empty and null have the one type null
  EXPECT_TRUE(f.scope.Read(20).AsBool().Value());
  EXPECT_FALSE(f.scope.Read(21).AsBool().Value());
  EXPECT_TRUE(f.scope.Read(22).AsBool().Value());
}

TEST(RegisterOpsTest, CopyAndSwap) {
  Fixture f;
  f.scope.Write(1, values::U64(7));
  f.scope.Write(2, Register(values::NewU256(values::Uint256(9))));

  EXPECT_EQ(f.run(opCOPY, {3, 1}).cost(), 5u);
  EXPECT_EQ(f.scope.Read(3).AsU64().Value(), 7u);

  EXPECT_EQ(f.run(opSWAP, {1, 2}).cost(), 5u);
  // As gives a null pointer when the type does not match, so this must stop the test before the
  // value is read through it.
  ASSERT_NE(f.scope.Read(1).As<values::U256>(), nullptr);
  EXPECT_EQ(f.scope.Read(1).As<values::U256>()->Value(), values::Uint256(9));
  EXPECT_EQ(f.scope.Read(2).AsU64().Value(), 7u);

  // A swap that emptied one side before filling the other would lose the value here.
  f.run(opSWAP, {2, 2});  // with itself: its own value stays
  EXPECT_EQ(f.scope.Read(2).AsU64().Value(), 7u);

  // The empty side is swapped too: register 9 takes the 7 and register 2 becomes null.
  f.run(opSWAP, {9, 2});  // empty and full
  EXPECT_EQ(f.scope.Read(9).AsU64().Value(), 7u);
  EXPECT_TRUE(values::IsNull(f.scope.Read(2)));
}

TEST(OperandTest, PointerAndSymmetricOperands) {
  Fixture f;
  f.scope.Write(1, values::Pointer(12));
  f.scope.Write(2, values::U64(12));
  f.scope.Write(3, values::U64(13));
  f.scope.Write(4, values::I64(13));
  f.scope.Write(5, values::Null{});
  f.scope.Write(6, Register(values::NewU256(values::Uint256(1))));
  f.scope.Write(7, Register(values::NewU256(values::Uint256(2))));
  f.scope.Write(8, Register(values::NewI256(values::Uint256(2))));

  EXPECT_EQ(f.scope.GetPtrValue(1).value_or(0), 12u);
  // Register 2 holds 12 as a U64, the same number as the pointer in register 1, and must still be
  // refused. Register 9 was never written.
  for (std::uint8_t reg : {2, 9}) {
    auto p = f.scope.GetPtrValue(reg);
    ASSERT_FALSE(p.has_value());
    EXPECT_EQ(p.error().Class(), "builtin.ReferenceError");
    EXPECT_EQ(p.error().Error(), "not a pointer: $" + std::to_string(reg));
    EXPECT_TRUE(p.error().Trace().empty());  // the handler's raise adds it
  }

  struct Case {
    std::uint8_t a, b;
    bool symmetric;
  };
  // Symmetric means of one type, whatever the values: 12 and 13 pass as U64, while 13 as U64 and
  // as I64 does not. Empty and null registers match each other. U256 and I256 differ although both
  // are built from a Uint256, and so do U64 and U256.
  const Case cases[] = {
      {2, 3, true}, {2, 4, false}, {5, 9, true}, {9, 9, true}, {6, 7, true}, {6, 8, false}, {2, 6, false},
  };
  for (const Case& c : cases) {
    auto s = f.scope.GetSymmetricValues(c.a, c.b);
    // The casts to int make the failure text show register numbers, since a uint8_t would be
    // streamed as a character.
    EXPECT_EQ(s.has_value(), c.symmetric) << int(c.a) << " " << int(c.b);
    if (!s) {
      EXPECT_EQ(s.error().Class(), "builtin.ValueError");
      EXPECT_EQ(s.error().Error(), "not symmetric: [$" + std::to_string(c.a) + ", $" + std::to_string(c.b) + "]");
    }
  }
}

}  // namespace
}  // namespace volm::runtime
