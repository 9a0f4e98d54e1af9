// The opcode list's Failing column against the handlers: a CanFail opcode
// raises for some values its registers hold, a NoFail one for none, so that
// code which drops an unread NoFail instruction changes nothing else.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "support/format.h"
#include "volm/runtime/handlers.h"
#include "volm/runtime/library.h"
#include "volm/runtime/testing/scope_fixture.h"
#include "volm/values/class.h"
#include "volm/values/collection.h"
#include "volm/values/int256.h"
#include "volm/values/string.h"

namespace volm::runtime {
namespace {

using datatypes::PrimitiveCode;
using datatypes::PrimitiveType;
using opcode::Failing;
using opcode::OpCode;
using opcode::OpcodeMetadata;

using Fixture = testing::ScopeFixture;

// The element and field type shared by the samples, the Cell class and the typedefs, so that their
// values agree in type.
const datatypes::DatatypePtr kU64 = PrimitiveType(PrimitiveCode::U64);

datatypes::DatatypePtr cellType() {
  // Made once, on the first call, and shared by each Cell value and by typedef 0. The first call
  // comes from a running test, when kU64 above is already initialized.
  static const datatypes::DatatypePtr type = datatypes::NewClass("Cell", datatypes::NewFields({{"n", kU64}}).value());
  return type;
}

Register varray(std::vector<Register> elements) {
  // The elements must be u64 values, as the result is unwrapped without a check.
  return values::NewVarrayFromValues(datatypes::NewVarray(kU64), std::move(elements)).value();
}

// Every kind of value a register may hold; std::nullopt leaves the register
// empty.
std::vector<std::optional<Register>> samples() {
  // The numbers sit at the edges where arithmetic is likeliest to fail: 0 and the largest u64, the
  // smallest i64, the u256 with all bits set, and -1 as i256. The varray comes empty and with one
  // element, since an index or a pop can fail on the first alone. There are 17 entries.
  return {
      std::nullopt,
      values::Null{},
      values::Bool(true),
      values::U64(0),
      values::U64(UINT64_MAX),
      values::I64(INT64_MIN),
      values::NewU256(~values::Uint256(0)),
      values::NewI256(values::Uint256(1).Negate()),
      values::NewString("a"),
      values::NewBytes({1, 2}),
      varray({}),
      varray({values::U64(1)}),
      values::NewArray(datatypes::NewArray(kU64, 2)).value(),
      values::NewMapping(datatypes::NewMapping(PrimitiveCode::String, kU64)).value(),
      values::NewClass(cellType()).value(),
      values::NewCallargs(),
      values::Pointer(0),
  };
}

// A logic's state kept in memory.
class StoredState final : public drivers::Context {
 public:
  support::Bytes32 Address() override { return {}; }
  // A key that was never stored gives nullopt, which differs from a stored empty value. The found
  // bytes are wrapped in an optional so that both arms of the conditional have a common type.
  std::optional<support::Bytes> GetStorageEntry(std::span<const std::uint8_t> key) override {
    const auto it = entries_.find(support::Bytes(key.begin(), key.end()));
    return it == entries_.end() ? std::nullopt : std::optional(it->second);
  }
  std::string LogicID() override { return "logic"; }
  bool SetStorageEntry(std::span<const std::uint8_t> key, std::span<const std::uint8_t> value) override {
    // The spans do not own their bytes, so key and value are copied into the map. Storing under an
    // existing key replaces the old value.
    entries_[support::Bytes(key.begin(), key.end())] = support::Bytes(value.begin(), value.end());
    return true;
  }

 private:
  std::map<support::Bytes, support::Bytes> entries_;
};

// What the NoFail opcodes that name an element find at pointer 0 and state
// slot 0: code that names something.
void knownElements(testing::StubEngine& engine) {
  // Pointer 0 is what codeOperands puts in the named registers, so the constant and the typedef
  // must both sit at 0.
  engine.constants[0] = Constant{PrimitiveCode::U64, values::U64(42).Data()};
  engine.typedefs[0] = cellType();
  engine.persistentFields = datatypes::NewFields({{"n", kU64}}).value();
  // A new, empty store is made on each call, so nothing written by one opcode run is seen by the
  // next.
  engine.persistent = std::make_shared<StoredState>();
}

// The operands of a NoFail opcode that the code names rather than values
// it computes: the pointer register of CONST, MAKE and JUMP, the value
// whose field GETFLD reads, and the immediates.
struct CodeOperands {
  // This is the operand's position counted from 0, or -1 for none. The register number is one
  // higher: position 1 means register 2.
  int named = -1;                   // the register operand the code names
  Register value;                   // what it holds
  std::vector<std::uint8_t> bytes;  // each immediate or pointer byte
};

CodeOperands codeOperands(OpCode op) {
  switch (op) {
    case OpCode::CONST:
    // Operand 0 is the destination, so the pointer is operand 1. With args {1, 2}, register 2
    // holds pointer 0 and the opcode finds the element that knownElements placed there.
    case OpCode::MAKE: return {1, values::Pointer(0), {}};
    case OpCode::JUMP: return {0, values::Pointer(0), {}};
    // The Cell goes into operand 1, and the immediate 0 selects its single field n.
    case OpCode::GETFLD: return {1, values::NewClass(cellType()).value(), {0}};
    case OpCode::PMAKE: return {-1, {}, {5}};
    default: return {-1, {}, {0}};
  }
}

TEST(FailingColumn, NoFailOpcodesRaiseForNoValue) {
  // The samples are built once, while the engine and the registers are made anew for each
  // combination.
  const auto values = samples();
  for (const OpcodeMetadata& m : opcode::kOpcodeTable) {
    if (!m.defined || m.failing != Failing::NoFail) continue;
    const CodeOperands code = codeOperands(m.code);
    // Registers 1, 2, 3 for the register operands in order; every
    // combination of sample values in those that hold values.
    std::vector<int> valueOperands;
    for (std::size_t i = 0; i < m.asmexpr.size(); ++i) {
      // A '$' marks a register operand and other characters mark immediates. Destination registers
      // are not told apart from sources, so they too start out with each sample.
      if (m.asmexpr[i] == '$' && static_cast<int>(i) != code.named) valueOperands.push_back(static_cast<int>(i));
    }
    // With 17 samples, two value operands give 289 runs and three give 4913. Without value
    // operands the product stays 1, so the opcode still runs once.
    std::size_t combinations = 1;
    for (std::size_t k = 0; k < valueOperands.size(); ++k) combinations *= values.size();
    for (std::size_t n = 0; n < combinations; ++n) {
      Fixture f;
      knownElements(f.engine);
      std::vector<std::uint8_t> args;
      std::string shown;
      // `n` is read as a number in base 17, one digit for each value operand, lowest first. For n
      // = 20 the first operand gets 20 % 17 = 3, the u64 zero, and the second gets 20 / 17 = 1,
      // the null.
      std::size_t pick = n;
      for (std::size_t i = 0; i < m.asmexpr.size(); ++i) {
        // The number follows from the operand's position, so an immediate uses up a number without
        // filling a register.
        const std::uint8_t reg = static_cast<std::uint8_t>(i + 1);
        if (m.asmexpr[i] != '$') {
          args.insert(args.end(), code.bytes.begin(), code.bytes.end());
          continue;
        }
        args.push_back(reg);
        // Named operands and immediates leave the loop body before `pick` is divided, which keeps
        // the digits in step with valueOperands.
        if (static_cast<int>(i) == code.named) {
          f.scope.Write(reg, code.value);
          continue;
        }
        const std::optional<Register>& value = values[pick % values.size()];
        pick /= values.size();
        // For nullopt the register is not written at all, which differs from writing a null value.
        if (value) f.scope.Write(reg, *value);
        shown += " " + (value ? testing::Show(*value) : std::string("(empty)"));
      }
      // Only the absence of an exception is checked. How the opcode goes on, such as by a jump,
      // does not matter here.
      const Continuity k = RunOne(f.scope, m.code, args);
      EXPECT_NE(k.mode(), ContinueMode::Exception)
          << m.str << shown << ": " << (k.mode() == ContinueMode::Exception ? k.exception().Error() : "");
    }
  }
}

TEST(FailingColumn, CanFailOpcodesRaiseForSomeValues) {
  struct Case {
    OpCode op;
    std::vector<std::uint8_t> args;
    // Registers loaded before the opcode runs. Those not listed stay empty, for example
    // destination 0 in most cases.
    std::map<std::uint8_t, Register> registers;
    std::string exception;  // class
  };
  const Register u64Max = values::U64(UINT64_MAX);
  const Register text = values::NewString("a");
  const Register cell = values::NewClass(cellType()).value();
  // Each case breaks one thing: ADD takes the largest u64 plus 1, GETIDX asks for index 5 of a
  // one-element varray, SLICE reaches to 3 in an empty one. REVERT succeeds in raising its string,
  // so the expected class is the value's own type, "string".
  const Case cases[] = {
      {OpCode::JUMPI, {1, 2}, {{1, values::Pointer(0)}, {2, cell}}, "builtin.NotImplementedError"},
      {OpCode::REVERT, {1}, {{1, text}}, "string"},
      {OpCode::THROW, {1}, {{1, values::U64(5)}}, "builtin.NotImplementedError"},
      {OpCode::CALLB, {0, 1, 2}, {{1, values::Pointer(0)}, {2, values::U64(1)}}, "builtin.TypeError"},
      {OpCode::CALLR, {0, 1, 2}, {{1, values::Pointer(7)}, {2, values::U64(1)}}, "builtin.TypeError"},
      {OpCode::CALLM, {0, 16, 2}, {{2, values::U64(1)}}, "builtin.TypeError"},
      {OpCode::ZERO, {1}, {{1, values::Pointer(0)}}, "builtin.TypeError"},
      {OpCode::DESERIAL, {1, 2}, {{1, values::U64(0)}, {2, values::U64(0)}}, "builtin.TypeError"},
      {OpCode::VMAKE, {0, 1, 2}, {{1, values::Pointer(1)}, {2, text}}, "builtin.TypeError"},
      {OpCode::JOIN, {0, 1, 2}, {{1, cell}, {2, cell}}, "builtin.NotImplementedError"},
      {OpCode::LT, {0, 1, 2}, {{1, text}, {2, text}}, "builtin.NotImplementedError"},
      {OpCode::GT, {0, 1, 2}, {{1, text}, {2, text}}, "builtin.NotImplementedError"},
      {OpCode::EQ, {0, 1, 2}, {{1, varray({})}, {2, varray({})}}, "builtin.NotImplementedError"},
      {OpCode::BOOL, {0, 1}, {{1, cell}}, "builtin.NotImplementedError"},
      {OpCode::STR, {0, 1}, {{1, varray({})}}, "builtin.NotImplementedError"},
      {OpCode::ADDR, {0, 1}, {{1, values::U64(1)}}, "builtin.NotImplementedError"},
      {OpCode::LEN, {0, 1}, {{1, values::U64(1)}}, "builtin.NotImplementedError"},
      {OpCode::SIZEOF, {0, 1}, {{1, values::U64(1)}}, "builtin.TypeError"},
      {OpCode::SETFLD, {1, 0, 2}, {{1, cell}, {2, text}}, "builtin.TypeError"},
      {OpCode::GETIDX, {0, 1, 2}, {{1, varray({values::U64(1)})}, {2, values::U64(5)}}, "builtin.AccessError"},
      {OpCode::SETIDX, {1, 2, 3}, {{1, varray({})}, {2, values::U64(0)}, {3, values::U64(1)}}, "builtin.AccessError"},
      {OpCode::GROW, {1, 2}, {{1, varray({})}, {2, text}}, "builtin.TypeError"},
      {OpCode::SLICE, {0, 1, 2, 3}, {{1, varray({})}, {2, values::U64(0)}, {3, values::U64(3)}}, "builtin.ValueError"},
      {OpCode::APPEND, {1, 2}, {{1, varray({})}, {2, text}}, "builtin.TypeError"},
      {OpCode::POPEND, {0, 1}, {{1, varray({})}}, "builtin.ValueError"},
      {OpCode::HASKEY, {0, 1, 2}, {{1, values::U64(1)}, {2, text}}, "builtin.TypeError"},
      {OpCode::MERGE, {0, 1, 2}, {{1, values::U64(1)}, {2, values::U64(2)}}, "builtin.TypeError"},
      {OpCode::AND, {0, 1, 2}, {{1, cell}, {2, cell}}, "builtin.NotImplementedError"},
      {OpCode::OR, {0, 1, 2}, {{1, cell}, {2, cell}}, "builtin.NotImplementedError"},
      {OpCode::NOT, {0, 1}, {{1, cell}}, "builtin.NotImplementedError"},
      {OpCode::INCR, {1}, {{1, u64Max}}, "builtin.OverflowError"},
      {OpCode::DECR, {1}, {{1, values::U64(0)}}, "builtin.OverflowError"},
      {OpCode::ADD, {0, 1, 2}, {{1, u64Max}, {2, values::U64(1)}}, "builtin.OverflowError"},
      {OpCode::SUB, {0, 1, 2}, {{1, values::U64(0)}, {2, values::U64(1)}}, "builtin.OverflowError"},
      {OpCode::MUL, {0, 1, 2}, {{1, u64Max}, {2, values::U64(2)}}, "builtin.OverflowError"},
      {OpCode::DIV, {0, 1, 2}, {{1, values::U64(1)}, {2, values::U64(0)}}, "builtin.DivideByZeroError"},
      {OpCode::MOD, {0, 1, 2}, {{1, values::U64(1)}, {2, values::U64(0)}}, "builtin.DivideByZeroError"},
      {OpCode::BXOR, {0, 1, 2}, {{1, text}, {2, text}}, "builtin.ValueError"},
      {OpCode::BAND, {0, 1, 2}, {{1, text}, {2, text}}, "builtin.ValueError"},
      {OpCode::BOR, {0, 1, 2}, {{1, text}, {2, text}}, "builtin.ValueError"},
      {OpCode::BNOT, {0, 1}, {{1, text}}, "builtin.ValueError"},
      {OpCode::LOGIC, {0}, {}, "builtin.AccessError"},
      {OpCode::SENDER, {0}, {}, "builtin.AccessError"},
      {OpCode::PSAVE, {1, 0}, {{1, values::U64(1)}}, "builtin.ReferenceError"},
  };
  // The library's builtins at pointers 0 to 3, a routine at 7, a varray
  // typedef at 1: what the pointers name is there. No state driver.
  const BuiltinSet library = NewBuiltinSet(StandardLibrary());
  std::set<OpCode> covered;
  for (const Case& c : cases) {
    // The fuel is far more than one opcode needs, so a raise comes from the operands or the
    // engine's state and not from an unpaid charge.
    testing::StubEngine engine(1'000'000, &library);
    knownElements(engine);
    // Undoes the driver set by knownElements but keeps the persistent fields. Slot 0 is therefore
    // still declared when PSAVE runs, and the missing driver is what raises.
    engine.persistent = nullptr;
    // With a routine present at 7, the CALLR case gets past its pointer and fails on register 2,
    // which holds a plain u64. Typedef 1 does the same for VMAKE, whose size is a string.
    engine.routines[7] = Routine{};
    engine.typedefs[1] = datatypes::NewVarray(kU64);
    RegisterSet inputs;
    Callscope scope{engine, inputs};
    for (const auto& [reg, value] : c.registers) scope.Write(reg, value);
    const Continuity k = RunOne(scope, c.op, c.args);
    const std::string name = opcode::String(c.op);
    // This must stop the test, because the next line reads the exception, which is there only in
    // this mode.
    ASSERT_EQ(k.mode(), ContinueMode::Exception) << name;
    EXPECT_EQ(k.exception().Class(), c.exception) << name << ": " << k.exception().Error();
    // Ties the observed raise to the opcode list: an opcode seen raising here must not be listed
    // as NoFail.
    EXPECT_TRUE(opcode::CanFail(c.op)) << name;
    covered.insert(c.op);
  }
  // The other direction: an opcode listed as CanFail without a case above fails the test, so
  // marking a new one means adding a case that makes it raise.
  for (const OpcodeMetadata& m : opcode::kOpcodeTable) {
    if (m.defined && m.failing == Failing::CanFail) {
      EXPECT_TRUE(covered.contains(m.code)) << m.str;
    }
  }
}

// The names-only opcodes never run: nothing may count on dropping them.
TEST(FailingColumn, NamesOnlyCountAsFailing) {
  for (const OpcodeMetadata& m : opcode::kOpcodeTable) {
    if (!m.defined) {
      EXPECT_TRUE(opcode::CanFail(m.code)) << m.str;
    }
  }
  // Asked by number, without going through the table. COPY is the counterexample which shows that
  // CanFail does not simply answer true for everything.
  EXPECT_TRUE(opcode::CanFail(OpCode{0x07}));
  EXPECT_FALSE(opcode::CanFail(OpCode::COPY));
}

}  // namespace
}  // namespace volm::runtime
