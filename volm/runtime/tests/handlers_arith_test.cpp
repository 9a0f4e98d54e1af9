// Integer arithmetic and bitwise handlers on u64, i64, u256 and i256.
#include <gtest/gtest.h>

#include "volm/runtime/handlers.h"
#include "volm/runtime/testing/scope_fixture.h"
#include "volm/values/int256.h"
#include "volm/values/string.h"

namespace volm::runtime {
namespace {

using opcode::OpCode;
using testing::Code;
using testing::StubEngine;
using values::Uint256;

using Fixture = testing::ScopeFixture;
using testing::Show;

Register u64(std::uint64_t v) { return values::U64(v); }
Register i64(std::int64_t v) { return values::I64(v); }
Register u256(Uint256 v) { return values::NewU256(v); }
// The magnitude is built first and negated in 256 bits, so -5 becomes 2^256 - 5 and not a
// zero-extended 64-bit pattern. v must be above INT64_MIN, because -v has to fit in a signed
// 64-bit integer.
Register i256(std::int64_t v) {
  const Uint256 mag(static_cast<std::uint64_t>(v < 0 ? -v : v));
  return values::NewI256(v < 0 ? mag.Negate() : mag);
}

constexpr std::uint64_t kMaxU64 = UINT64_MAX;
// All 256 bits set, which is 2^256 - 1, so adding 1 to it is already an overflow.
const Uint256 kMaxU256 = ~Uint256(0);

// The success path of the two-operand opcodes. The charge depends on the opcode and not on the
// operand type: MUL, DIV and MOD cost 30, the others in the table 20.
TEST(ArithTest, ResultsAndCharges) {
  struct Case {
    InstructionFunc op;
    Register a, b;
    std::string want;
    std::uint64_t charge;
  };
  // Uint256 takes its four 64-bit words from the highest to the lowest: (1, 0, 0, 0) is 2^192, so
  // subtracting 1 has to borrow through three words, and (0, 5, 0, 3) is 5 * 2^128 + 3. The u64
  // product 2^32 * (2^32 - 1) = 2^64 - 2^32 still fits, while one more in the second factor would
  // overflow.
  const Case cases[] = {
      {opADD, u64(2), u64(3), "u64:5", 20},
      {opSUB, u64(9), u64(3), "u64:6", 20},
      {opMUL, u64(1ull << 32), u64((1ull << 32) - 1), "u64:18446744069414584320", 30},
      {opDIV, u64(7), u64(2), "u64:3", 30},
      {opMOD, u64(7), u64(2), "u64:1", 30},
      {opADD, i64(-2), i64(-3), "i64:-5", 20},
      {opSUB, i64(2), i64(5), "i64:-3", 20},
      {opMUL, i64(-4), i64(5), "i64:-20", 30},
      {opDIV, i64(-7), i64(2), "i64:-3", 30},  // toward zero
      {opMOD, i64(-7), i64(2), "i64:-1", 30},  // sign of the dividend
      {opADD, u256(kMaxU64), u256(1), "u256:18446744073709551616", 20},
      {opSUB, u256(Uint256(1, 0, 0, 0)), u256(1), "u256:6277101735386680763835789423207666416102355444464034512895", 20},
      {opMUL, u256(kMaxU64), u256(kMaxU64), "u256:340282366920938463426481119284349108225", 30},
      {opDIV, u256(100), u256(7), "u256:14", 30},
      {opMOD, u256(100), u256(7), "u256:2", 30},
      {opADD, i256(-5), i256(3), "i256:-2", 20},
      {opSUB, i256(-5), i256(3), "i256:-8", 20},
      {opMUL, i256(-5), i256(-3), "i256:15", 30},
      {opDIV, i256(-7), i256(2), "i256:-3", 30},
      {opMOD, i256(-7), i256(2), "i256:-1", 30},
      {opBXOR, u64(0b1100), u64(0b1010), "u64:6", 20},
      {opBAND, u64(0b1100), u64(0b1010), "u64:8", 20},
      {opBOR, u64(0b1100), u64(0b1010), "u64:14", 20},
      {opBAND, i64(-1), i64(0x0f), "i64:15", 20},
      {opBXOR, i64(-1), i64(0), "i64:-1", 20},
      {opBOR, u256(Uint256(1, 0, 0, 0)), u256(1), "u256:6277101735386680763835789423207666416102355444464034512897", 20},
      {opBAND, u256(kMaxU256), u256(Uint256(0, 5, 0, 3)), "u256:1701411834604692317316873037158841057283", 20},
      {opBXOR, i256(-1), i256(1), "i256:-2", 20},
      {opBOR, i256(-8), i256(3), "i256:-5", 20},
  };
  for (const Case& c : cases) {
    // A new scope for each row, so that $3 cannot hold the result of an earlier one.
    Fixture f;
    f.scope.Write(1, c.a);
    f.scope.Write(2, c.b);
    // The argument bytes name registers, destination first: $3 := $1 op $2. The order of the last
    // two matters for SUB, DIV and MOD.
    const Continuity k = c.op(f.scope, std::vector<std::uint8_t>{3, 1, 2});
    const std::string label = Show(c.a) + " " + Show(c.b);
    // ASSERT ends the test here, because after a raise the result checks below would only add
    // noise.
    ASSERT_EQ(k.mode(), ContinueMode::Ok) << label << ": " << k.exception().Error();
    // The handler reports its charge in the continuity and leaves the paying to the loop, so the
    // cost is read from k and not from an engine.
    EXPECT_EQ(k.cost(), c.charge) << label;
    EXPECT_EQ(Show(f.scope.Read(3)), c.want) << label;
    // The operands stay as they were.
    EXPECT_EQ(Show(f.scope.Read(1)), Show(c.a));
    EXPECT_EQ(Show(f.scope.Read(2)), Show(c.b));
  }
}

TEST(ArithTest, OneOperandOpcodes) {
  struct Case {
    InstructionFunc op;
    Register v;
    std::string want;
    std::uint64_t charge;
  };
  // In two's complement ~x equals -x - 1, hence ~(-6) = 5 and ~0 = -1. The u256 rows cross a word
  // boundary both ways: INCR carries from 2^64 - 1 into the second word, and DECR of 2^64 borrows
  // from it.
  const Case cases[] = {
      {opBNOT, u64(0), "u64:18446744073709551615", 20},
      {opBNOT, i64(0), "i64:-1", 20},
      {opBNOT, i64(-6), "i64:5", 20},
      {opBNOT, u256(0), "u256:115792089237316195423570985008687907853269984665640564039457584007913129639935", 20},
      {opBNOT, i256(0), "i256:-1", 20},
      {opINCR, u64(41), "u64:42", 10},
      {opINCR, i64(-1), "i64:0", 10},
      {opINCR, u256(kMaxU64), "u256:18446744073709551616", 10},
      {opINCR, i256(-1), "i256:0", 10},
      {opDECR, u64(1), "u64:0", 10},
      {opDECR, i64(0), "i64:-1", 10},
      {opDECR, u256(Uint256(0, 0, 1, 0)), "u256:18446744073709551615", 10},
      {opDECR, i256(0), "i256:-1", 10},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.scope.Write(1, c.v);
    // BNOT $2 := ~$1; INCR and DECR change $1 itself.
    const bool inPlace = c.op != opBNOT;
    // The byte list differs in shape as well as in length: BNOT names a destination and then a
    // source, while INCR and DECR name a single register that is both. The check below therefore
    // reads $1 or $2.
    const Continuity k = inPlace ? c.op(f.scope, std::vector<std::uint8_t>{1}) : c.op(f.scope, std::vector<std::uint8_t>{2, 1});
    ASSERT_EQ(k.mode(), ContinueMode::Ok) << Show(c.v);
    EXPECT_EQ(k.cost(), c.charge);
    EXPECT_EQ(Show(f.scope.Read(inPlace ? 1 : 2)), c.want) << Show(c.v);
  }
}

// A 256-bit result is a new value: another register that shares the old
// operand still sees the old number.
TEST(ArithTest, ResultsAreNewValues) {
  Fixture f;
  f.scope.Write(1, u256(10));
  // Both registers now hold the same u256 value, which is what would expose a handler that changed
  // its operand in place.
  f.scope.Write(5, f.scope.Read(1));
  f.scope.Write(2, u256(1));
  // The destination is also the left operand. ADD makes $1 11 and INCR makes it 12, while $5 must
  // stay at 10.
  opADD(f.scope, std::vector<std::uint8_t>{1, 1, 2});
  opINCR(f.scope, std::vector<std::uint8_t>{1});
  EXPECT_EQ(Show(f.scope.Read(1)), "u256:12");
  EXPECT_EQ(Show(f.scope.Read(5)), "u256:10");
}

// A failed calculation costs as much as a successful one of the same opcode, because the operands
// were accepted and the work was attempted. Compare OperandRefusalsChargeNothing, where the
// operands themselves are turned down and the cost is 0.
TEST(ArithTest, FailuresOfTheArithmeticChargeInFull) {
  struct Case {
    InstructionFunc op;
    Register a, b;
    std::string cls, message;
    std::uint64_t charge;
  };
  // INT64_MIN / -1 would be 2^63, one more than INT64_MAX. MOD refuses the same pair, although the
  // mathematical remainder would be 0. A zero divisor has a different message for DIV and for MOD.
  const Case cases[] = {
      {opADD, u64(kMaxU64), u64(1), "builtin.OverflowError", "addition overflow", 20},
      {opSUB, u64(1), u64(2), "builtin.OverflowError", "subtraction overflow", 20},
      {opMUL, u64(1ull << 32), u64(1ull << 32), "builtin.OverflowError", "multiplication overflow", 30},
      {opDIV, u64(1), u64(0), "builtin.DivideByZeroError", "division by zero", 30},
      {opMOD, u64(1), u64(0), "builtin.DivideByZeroError", "modulo division by zero", 30},
      {opDIV, i64(5), i64(0), "builtin.DivideByZeroError", "division by zero", 30},
      {opDIV, i64(INT64_MIN), i64(-1), "builtin.OverflowError", "division overflow", 30},
      {opMOD, i64(INT64_MIN), i64(-1), "builtin.OverflowError", "modulo division overflow", 30},
      {opADD, u256(kMaxU256), u256(1), "builtin.OverflowError", "addition overflow", 20},
      {opMOD, i256(3), i256(0), "builtin.DivideByZeroError", "modulo division by zero", 30},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.scope.Write(1, c.a);
    f.scope.Write(2, c.b);
    // The destination is filled beforehand so that a handler which writes before it has checked
    // the result is caught: $3 must still read "old" after the raise.
    f.scope.Write(3, values::NewString("old"));
    const Continuity k = c.op(f.scope, std::vector<std::uint8_t>{3, 1, 2});
    ASSERT_EQ(k.mode(), ContinueMode::Exception) << c.message;
    EXPECT_EQ(k.cost(), c.charge) << c.message;
    EXPECT_EQ(k.exception().Class(), c.cls);
    EXPECT_EQ(k.exception().Error(), c.message);
    // Called directly, a handler adds just the frame of the routine. The instruction's line comes
    // from the loop, as OverflowInTheLoop shows.
    EXPECT_EQ(k.exception().Trace(), std::vector<std::string>{"runtime.root()"});
    EXPECT_EQ(Show(f.scope.Read(3)), "string:old") << c.message;
  }

  // DECR works in place, so its failure must leave the operand itself unchanged: 0 stays 0 and
  // does not wrap to 2^64 - 1.
  Fixture f;
  f.scope.Write(1, u64(0));
  const Continuity k = opDECR(f.scope, std::vector<std::uint8_t>{1});
  EXPECT_EQ(k.exception().Error(), "decrement overflow");
  EXPECT_EQ(k.cost(), 10u);
  EXPECT_EQ(Show(f.scope.Read(1)), "u64:0");
}

TEST(ArithTest, OperandRefusalsChargeNothing) {
  struct Case {
    InstructionFunc op;
    Register a, b;  // b absent: a one-operand opcode
    std::string message;
  };
  // The operands must match in type before the type itself is judged, so u64 with i64 is "not
  // symmetric", while two strings get as far as "cannot add". An empty register counts as null:
  // null with an empty one passes the symmetry check and is refused for its type.
  const Case cases[] = {
      {opADD, u64(1), i64(1), "not symmetric: [$1, $2]"},
      {opBAND, u256(1), i256(1), "not symmetric: [$1, $2]"},
      {opSUB, u64(1), Register(), "not symmetric: [$1, $2]"},
      {opADD, values::NewString("a"), values::NewString("b"), "cannot add with string registers"},
      {opMOD, values::Bool(true), values::Bool(false), "cannot modulo divide with bool registers"},
      {opBOR, values::Null{}, Register(), "cannot bor with null registers"},
      {opMUL, values::Pointer(1), values::Pointer(2), "cannot multiply with ptr registers"},
      {opINCR, Register(), Register(), "cannot increment with null registers"},
      {opDECR, values::Bool(true), Register(), "cannot decrement with bool registers"},
      {opBNOT, values::NewString("a"), Register(), "cannot bnot with string registers"},
  };
  for (const Case& c : cases) {
    Fixture f;
    // An absent operand is left unwritten, so the handler meets a register that was never set.
    if (!c.a.IsAbsent()) f.scope.Write(1, c.a);
    if (!c.b.IsAbsent()) f.scope.Write(2, c.b);
    // BNOT is not in this group because it has a separate destination. It takes the longer form,
    // in which its source is still the second byte, $1.
    const bool one = c.op == opINCR || c.op == opDECR;
    const Continuity k = one ? c.op(f.scope, std::vector<std::uint8_t>{1}) : c.op(f.scope, std::vector<std::uint8_t>{3, 1, 2});
    ASSERT_EQ(k.mode(), ContinueMode::Exception) << c.message;
    EXPECT_EQ(k.cost(), 0u) << c.message;
    EXPECT_EQ(k.exception().Class(), "builtin.ValueError");
    EXPECT_EQ(k.exception().Error(), c.message);
    EXPECT_FALSE(f.scope.memory.Has(3));
  }
}

// Through the loop: the raise carries the line of the instruction and the
// loop charges the full amount before it ends the call.
TEST(ArithTest, OverflowInTheLoop) {
  StubEngine engine;
  RegisterSet inputs;
  inputs.Set(0, u64(kMaxU64));
  // OBTAIN copies input 0 into $1, INCR fails on 2^64 - 1, and YIELD is not reached. The 0x1 in
  // the trace is the instruction's index, counted from 0.
  auto out = RunInstructions(engine, Code({{OpCode::OBTAIN, {1, 0}}, {OpCode::INCR, {1}}, {OpCode::YIELD, {1, 0}}}),
                             inputs);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Error(), "increment overflow");
  EXPECT_EQ(out.error().Trace(), std::vector<std::string>{"runtime.root() ... [0x1: INCR 0x1]"});
  // OBTAIN costs 5 and the failed INCR its full 10.
  EXPECT_EQ(engine.Consumed(), 5u + 10);
}

}  // namespace
}  // namespace volm::runtime
