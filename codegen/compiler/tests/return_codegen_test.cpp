#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/compiler/tests/body_fixture.h"
#include "codegen/constant_table.h"

namespace codegen {
namespace {

using namespace codegen::testing;
using Lines = std::vector<std::string>;

TEST(ReturnStatements, ReturnAndYieldTakeOnlyReturnVariables) {
  const struct {
    std::string body;
    std::string error;
  } cases[] = {
      // At the value, which the yield compiles for the target.
      {"func f(x U64) -> (r U64):\n    yield x 2\n",
       "invalid target: Yield can only set value of a return variable, not x at line 3 column 13"},
      // At the statement: a return lists several.
      {"func f(w U64) -> (r U64):\n    return (r: 1, w: 1)\n",
       "invalid target: Return can only set values of return variables, not w at line 3 column 5"},
      {"func f() -> (r U64):\n    yield q 2\n", "variable not found: q at line 3 column 5"},
      {"func f() -> (r U64):\n    return (q: 2)\n", "variable not found: q at line 3 column 5"},
      // Both check the value's type at the value: the VM would refuse the
      // output otherwise.
      {"func f(x I64) -> (r U64):\n    yield r x\n", "type mismatc: expected type u64, passed i64 at line 3 column 13"},
      {"func f(x I64) -> (r U64):\n    return (r: x)\n",
       "type mismatc: expected type u64, passed i64 at line 3 column 16"},
  };
  for (const auto& c : cases) EXPECT_EQ(Compiled(c.body).error_text(), c.error) << c.body;
}

TEST(ReturnStatements, ReturnYieldsListedValuesThenEnds) {
  const struct {
    std::string body;
    Lines code;
  } cases[] = {
      {"func f(a U64) -> (r U64, s U64):\n    return (s: a, r: 1)\n",
       {"Obtain a Address(0)", "Yield a Address(1)", "Pmake k", "Incr k", "Yield k Address(0)", "Term"}},
      // A return variable as its own value costs nothing.
      {"func f() -> (r U64):\n    return (r: r)\n", {"Term"}},
      {"func f() -> (r U64):\n    return\n", {"Term"}},
  };
  for (const auto& c : cases) {
    Compiled compiled(c.body);
    ASSERT_EQ(compiled.error_text(), "") << c.body;
    EXPECT_TRUE(matches_roles(compiled.code("//f"), c.code)) << c.body;
  }
}

// A body's last statement and the code it ends with, after the code that
// fills the output.
struct Tail {
  std::string tail;
  Lines code;
};

template <std::size_t N>
void expect_tails(const std::string& head, const Lines& fill, const Tail (&cases)[N], const std::string& path) {
  for (const Tail& c : cases) {
    Compiled compiled(head + c.tail);
    ASSERT_EQ(compiled.error_text(), "") << c.tail;
    Lines expected = fill;
    expected.insert(expected.end(), c.code.begin(), c.code.end());
    EXPECT_TRUE(matches_roles(compiled.code(path), expected)) << c.tail;
  }
}

TEST(ReturnStatements, AFilledContainerReturnValueReachesTheCallerUnlessListed) {
  const std::string head = "func f(x Map[U64]U64) -> (m Map[U64]U64, n U64):\n    yield m x\n";
  const Lines fill = {"Obtain x Address(0)", "LoadPtr p TypeDef(0)", "Make m p", "Copy m x"};
  // The end of the body yields it as well, also after a return (unreached).
  const Tail cases[] = {
      {"    return (n: 0)\n", {"Pmake z", "Yield z Address(1)", "Yield m Address(0)", "Term", "Yield m Address(0)"}},
      // x is the argument's value, which the caller still holds: a copy.
      {"    return (m: x)\n", {"Copy c x", "Yield c Address(0)", "Term", "Yield m Address(0)"}},
      {"    pass\n", {"Yield m Address(0)"}},
  };
  expect_tails(head, fill, cases, "//f");
}

// A method hands its containers back as a function does.
TEST(ReturnStatements, AMethodsFilledContainerReachesTheCallerAsAFunctions) {
  const std::string head =
      "class C:\n    field k U64\n    method f(self, x Map[U64]U64) -> (m Map[U64]U64, n U64):\n        yield m x\n";
  const Lines fill = {"Obtain x Address(1)", "LoadPtr p TypeDef(0)", "Make m p", "Copy m x"};
  const Tail cases[] = {
      {"        return (n: 0)\n",
       {"Pmake z", "Yield z Address(1)", "Yield m Address(0)", "Term", "Yield m Address(0)"}},
      {"        pass\n", {"Yield m Address(0)"}},
  };
  expect_tails(head, fill, cases, "C/f");
}

// A class output is handed over by the Yield of each value it gets; a
// register that its assignment made for it holds nothing, and neither the
// end of the body nor a return hands that out.
TEST(ReturnStatements, AClassReturnValueIsHandedOverOnlyWhereItIsGiven) {
  const std::string head = "class Item:\n    field n U64\n\nfunc f(x Item) -> (it Item, k U64):\n    it = x\n";
  const Lines fill = {"Obtain x Address(0)", "Copy c x", "Yield c Address(0)"};
  const Tail cases[] = {
      {"    k = 1\n", {"Pmake o", "Incr o", "Yield o Address(1)"}},
      {"    return (k: 1)\n", {"Pmake o", "Incr o", "Yield o Address(1)", "Term"}},
  };
  expect_tails(head, fill, cases, "//f");
}

// An output holds the value it was given until the routine ends, and the
// caller takes it as a value of its own: a class, array or map value that
// something else may hold is handed out as a kept copy, a value just made
// as it is.
TEST(ReturnStatements, AValueThatMayBeSharedIsHandedOutAsACopy) {
  const std::string item = "class Item:\n    field n U64\n\n";
  const struct {
    std::string body;
    Lines code;
  } cases[] = {
      {"func f(xs []Item) -> (it Item):\n    yield it xs[0]\n",
       {"Obtain xs Address(0)", "Pmake i", "Getidx e xs i", "Copy c e", "Yield c Address(0)"}},
      {"func f(x Item) -> (it Item):\n    return (it: x)\n",
       {"Obtain x Address(0)", "Copy c x", "Yield c Address(0)", "Term"}},
      {"func f(xs [][]U64) -> (row []U64):\n    return (row: xs[0])\n",
       {"Obtain xs Address(0)", "Pmake i", "Getidx e xs i", "Copy c e", "Yield c Address(0)", "Term"}},
      {"func f(a U64) -> (it Item):\n    yield it Item{n: a}\n",
       {"LoadPtr p Class(0)", "Make it p", "Obtain a Address(0)", "Setfld it Slot(0) a", "Yield it Address(0)"}},
  };
  for (const auto& c : cases) {
    Compiled compiled(item + c.body);
    ASSERT_EQ(compiled.error_text(), "") << c.body;
    const auto& code = compiled.code("//f");
    EXPECT_TRUE(matches_roles(code, c.code)) << c.body;
    for (const CodegenInstruction& instruction : code) {
      if (instruction.kind() == InstructionKind::Copy) {
        EXPECT_TRUE(instruction.kept()) << c.body;
      }
    }
  }
}

TEST(ReturnStatements, YieldAndReturnTakeTheReturnVariablesType) {
  for (const char* statement : {"yield r 5", "return (r: 5)"}) {
    Compiled c(std::string("func f() -> (r U256):\n    ") + statement + "\n");
    ASSERT_EQ(c.error_text(), "") << statement;
    EXPECT_EQ(written(c.module, c.code("//f"), 1).ty.text(), "u256") << statement;
    EXPECT_EQ(export_constants(c.module.constants).at(0), (ExportedConstant{"u256", "0x0305"})) << statement;
  }
}

TEST(ReturnStatements, ThrowRevertAndEmitHandOutOneValue) {
  const struct {
    std::string statement;
    std::string kind;
  } cases[] = {{"throw \"bad\"", "Throw"}, {"revert \"stop\"", "Revert"}, {"emit \"log\"", "Emit"}};
  for (const auto& c : cases) {
    Compiled compiled("func f():\n    " + c.statement + "\n");
    ASSERT_EQ(compiled.error_text(), "") << c.statement;
    const auto& code = compiled.code("//f");
    EXPECT_TRUE(matches_roles(code, {"LoadPtr p Constant(0)", "Const s p", c.kind + " s"})) << c.statement;
    EXPECT_EQ(written(compiled.module, code, 1).ty.text(), "string") << c.statement;
  }
}

}  // namespace
}  // namespace codegen
