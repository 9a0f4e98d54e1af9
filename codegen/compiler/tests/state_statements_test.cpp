#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codegen/compiler/tests/body_fixture.h"
#include "support/log.h"

namespace codegen {
namespace {

using namespace codegen::testing;
using Lines = std::vector<std::string>;

const std::string kState = "state persistent:\n    x U64\n    y U64\n\n";
const std::string kX = "StorageSlot{id:0}";
const std::string kY = "StorageSlot{id:1}";

struct Case {
  std::string body;
  Lines code;
};

void expect_code(const Case& c) {
  Compiled compiled(kState + c.body);
  ASSERT_EQ(compiled.error_text(), "") << c.body;
  EXPECT_TRUE(matches_roles(compiled.code("//f!"), c.code)) << c.body;
}

TEST(MutateInto, EachTargetTakesTheNextValue) {
  const Case cases[] = {
      // A source is compiled when its value is due.
      {"func f!(v U64, w U64):\n    mutate v, w -> m.State.x, m.State.y\n",
       {"Obtain v Address(0)", "Store v " + kX, "Obtain w Address(1)", "Store w " + kY}},
      // A source of two values feeds two targets: the call is made once.
      {"func pair() -> (a U64, b U64):\n    return (a: 1, b: 2)\n\nfunc f!():\n"
       "    mutate (a, b)<- pair() -> m.State.x, m.State.y\n",
       {"Cargs in", "LoadPtr p Routine(0)", "CallR out p in", "Getfld a out Slot(0)", "Getfld b out Slot(1)",
        "Store a " + kX, "Store b " + kY}},
      // Sources beyond the targets are not compiled.
      {"func f!(v U64, w U64):\n    mutate v, w -> m.State.y\n", {"Obtain v Address(0)", "Store v " + kY}},
  };
  for (const Case& c : cases) expect_code(c);
}

TEST(MutateInto, Refusals) {
  const struct {
    std::string body;
    std::string error;
    Lines code;
  } cases[] = {
      {"func f!(v U64, w U64):\n    mutate v, w -> m.State.x, m.State.y, m.State.x\n",
       "invalid target: Too few values for 3 state targets at line 7 column 5",
       {"Obtain v Address(0)", "Store v " + kX, "Obtain w Address(1)", "Store w " + kY}},
      {"func f!(v U64):\n    mutate v -> m.Funds.x\n", "invalid context type: Funds at line 7 column 17", {}},
      {"func g():\n    pass\n\nfunc f!():\n    mutate g() -> m.State.x\n",
       "invalid target: no value for state target x at line 10 column 12",
       {"Cargs in", "LoadPtr p Routine(0)", "CallR out p in"}},
      {"func f!(v U64):\n    mutate v -> m.State.z\n",
       "variable not found: z at line 7 column 12",
       {"Obtain v Address(0)"}},
  };
  for (const auto& c : cases) {
    Compiled compiled(kState + c.body);
    EXPECT_EQ(compiled.error_text(), c.error) << c.body;
    EXPECT_TRUE(matches_roles(compiled.code("//f!"), c.code)) << c.body;
  }
}

// A value of another type than its field's would make every later read of
// the field fail; a literal takes the field's type.
TEST(MutateInto, AValueHasItsFieldsType) {
  const std::string state = "state persistent:\n    n U64\n    big U256\n\n";
  const struct {
    std::string body;
    std::string error;
  } refused[] = {
      {"func f!(a I64):\n    mutate a -> m.State.n\n",
       "type mismatc: expected type u64, passed i64 at line 7 column 12"},
      {"func f!(a I64):\n    mutate ~a -> m.State.n\n",
       "type mismatc: expected type u64, passed i64 at line 7 column 12"},
      {"func f!(a U64):\n    mutate a -> m.State.big\n",
       "type mismatc: expected type u256, passed u64 at line 7 column 12"},
      // The second value of a call, at the call.
      {"func pair() -> (a U64, b U64):\n    return (a: 1, b: 2)\n\nfunc f!():\n"
       "    mutate (a, b)<- pair() -> m.State.n, m.State.big\n",
       "type mismatc: expected type u256, passed u64 at line 10 column 12"},
  };
  for (const auto& c : refused) EXPECT_EQ(Compiled(state + c.body).error_text(), c.error) << c.body;

  const struct {
    std::string body;
    std::string stored;  // the type of the stored register
  } accepted[] = {
      {"func f!():\n    mutate 5 -> m.State.n\n", "u64"},
      {"func f!():\n    mutate 5 -> m.State.big\n", "u256"},
      {"func f!(a U64):\n    mutate ~a -> m.State.n\n", "u64"},
      {"func f!(a U256):\n    mutate a + 1 -> m.State.big\n", "u256"},
  };
  for (const auto& c : accepted) {
    Compiled compiled(state + c.body);
    ASSERT_EQ(compiled.error_text(), "") << c.body;
    const auto& code = compiled.code("//f!");
    ASSERT_FALSE(code.empty()) << c.body;
    ASSERT_EQ(code.back().kind(), InstructionKind::Store) << c.body;
    EXPECT_EQ(register_by_id(compiled.module.registers, code.back().reg(0).id()).ty.text(), c.stored) << c.body;
  }
}

TEST(StateStatements, ReferencesReachOnlyTheModulesOwnState) {
  support::logging::SetFilter(support::logging::ParseFilter("volm_codegen::compiler::state=debug"));
  ::testing::internal::CaptureStderr();
  Compiled into(kState + "func f!(v U64):\n    mutate v -> Other.State.x\n");
  Compiled scope(kState + "func f!():\n    mutate t <- Other.State.x:\n        pass\n");
  const std::string log = ::testing::internal::GetCapturedStderr();
  support::logging::SetFilter(support::logging::ParseFilter("error"));

  // At the reference for a mutate into the field; a scope's has no place
  // of its own, so it takes the statement's.
  EXPECT_EQ(into.error_text(), "invalid module: Other at line 7 column 17");
  EXPECT_EQ(scope.error_text(), "invalid module: Other at line 7 column 5");
  EXPECT_NE(log.find("DEBUG volm_codegen::compiler::state] Reference to module Other from module m is not supported\n"),
            std::string::npos)
      << log;
}

TEST(StateScope, MutateBodyReadsThenWritesBackInSourceOrder) {
  const Case cases[] = {
      {"func f!():\n    mutate t, h <- m.State.y, m.State.x:\n        emit t\n",
       {"Load t " + kY, "Load h " + kX, "Emit t", "Store t " + kY, "Store h " + kX}},
      // A return leaves the body: the fields are written before Term.
      {"func f!(a Bool):\n    mutate t <- m.State.x:\n        if a:\n            return\n        emit t\n",
       {"Load t " + kX, "Obtain a Address(0)", "Not c a", "LoadPtr p Label(end)", "Jumpi p c", "Store t " + kX, "Term",
        "Dest end", "Copy a a", "Copy t t", "Emit t", "Store t " + kX}},
  };
  for (const Case& c : cases) expect_code(c);
}

TEST(StateScope, BreakWritesBackTheBodiesItLeaves) {
  // A break of a loop around the body writes it back before the jump.
  Compiled around(kState + "func f!(xs []U64):\n    for i in xs:\n        mutate t <- m.State.x:\n            break\n");
  ASSERT_EQ(around.error_text(), "");
  const auto& code = around.code("//f!");
  const auto jump = std::find_if(code.begin(), code.end(),
                                 [](const CodegenInstruction& i) { return i.kind() == InstructionKind::Jump; });
  ASSERT_GT(jump - code.begin(), 2);
  EXPECT_TRUE(matches_roles(std::vector<CodegenInstruction>(jump - 3, jump + 1),
                            {"Load t " + kX, "Store t " + kX, "LoadPtr b Label(end)", "Jump b"}));

  // A break of a loop inside the body stays inside it: only the body's end
  // writes back.
  Compiled inside(kState + "func f!(xs []U64):\n    mutate t <- m.State.x:\n        for i in xs:\n            break\n");
  ASSERT_EQ(inside.error_text(), "");
  int stores = 0;
  for (const CodegenInstruction& i : inside.code("//f!")) stores += i.kind() == InstructionKind::Store;
  EXPECT_EQ(stores, 1);
  EXPECT_EQ(inside.code("//f!").back().kind(), InstructionKind::Store);
}

TEST(StateScope, ObserveIntoExistingVariablesBindsThem) {
  // A return value takes the field straight into its output.
  Compiled c(kState + "func f() -> (r U64, s U64):\n    observe s, r <- m.State.x, m.State.y\n");
  ASSERT_EQ(c.error_text(), "");
  EXPECT_TRUE(
      matches_roles(c.code("//f"), {"Load s " + kX, "Load r " + kY, "Yield s Address(1)", "Yield r Address(0)"}));
}

TEST(StateScope, Refusals) {
  const struct {
    std::string body;
    std::string error;
  } cases[] = {
      {"func f():\n    observe a <- m.State.x, m.State.y:\n        pass\n",
       "invalid target: Number of target variables (1) doesn't match 2 state values at line 7 column 5"},
      {"func f(n U64):\n    observe n <- m.State.x:\n        pass\n",
       "invalid target: Variable 'n' is already declared, use some undeclared name for state variable "
       "at line 7 column 5"},
      {"func f():\n    observe a <- m.State.q:\n        pass\n", "variable not found: q at line 7 column 5"},
      {"func f():\n    observe a <- m.State.x\n", "variable not found: a at line 7 column 5"},
      {"func f():\n    observe a <- m.Vault.x\n", "invalid context type: Vault at line 7 column 18"},
      // The body's variables are gone with it.
      {"func f():\n    observe a <- m.State.x:\n        pass\n    emit a\n",
       "variable not found: a at line 9 column 10"},
      // A scope stops at its first failing statement.
      {"func f():\n    observe a <- m.State.x:\n        emit q\n        emit w\n",
       "variable not found: q at line 8 column 14"},
  };
  for (const auto& c : cases) EXPECT_EQ(Compiled(kState + c.body).error_text(), c.error) << c.body;
}

}  // namespace
}  // namespace codegen
