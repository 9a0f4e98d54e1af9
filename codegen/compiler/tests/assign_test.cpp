#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/compiler/assign.h"
#include "codegen/compiler/tests/body_fixture.h"

namespace codegen {
namespace {

using namespace codegen::testing;
using Lines = std::vector<std::string>;

struct Case {
  std::string statement;
  Lines code;
};

// Each statement after `var x U64` in a function with a U64 argument y.
void expect_after_x(const Case& c) {
  Compiled compiled("func f(y U64):\n    var x U64\n    " + c.statement + "\n");
  ASSERT_EQ(compiled.error_text(), "") << c.statement;
  Lines expected = {"Pmake x"};
  expected.insert(expected.end(), c.code.begin(), c.code.end());
  EXPECT_TRUE(matches_roles(compiled.code("//f"), expected)) << c.statement;
}

TEST(Assign, AValueOfTheTargetAndOneIsMadeInPlace) {
  const Case cases[] = {
      {"x = x + 1", {"Incr x"}},
      {"x = 1 + x", {"Incr x"}},
      {"x = x - 1", {"Decr x"}},
      {"x = x / 1", {}},
      {"x = x % 1", {"Zero x"}},
      // Anything else computes the value and stores it, a product by one
      // too: it fails at the edges of I256.
      {"x = x * 1", {"Pmake one", "Incr one", "Mul r x one", "Copy x r"}},
      {"x = x + 2", {"LoadPtr p Constant(0)", "Const two p", "Add r x two", "Copy x r"}},
      {"x = y + 1", {"Obtain y Address(0)", "Pmake one", "Incr one", "Add r y one", "Copy x r"}},
      {"x = x | 1", {"Pmake one", "Incr one", "Bor r x one", "Copy x r"}},
      {"x = 1 - x", {"Pmake one", "Incr one", "Sub r one x", "Copy x r"}},
  };
  for (const Case& c : cases) expect_after_x(c);
}

TEST(Assign, ValuesAndTargetsPairUp) {
  const Case cases[] = {
      {"x, y = y, 1", {"Obtain y Address(0)", "Pmake one", "Incr one", "Copy x y", "Copy y one"}},
      // The one value takes the type of its target.
      {"x = 5", {"LoadPtr p Constant(0)", "Const five p", "Copy x five"}},
  };
  for (const Case& c : cases) expect_after_x(c);
}

// Every value is read before the first store: one that an earlier store
// of the statement would change is copied first, and a value made in place
// must be read by nothing else in the statement.
TEST(Assign, SeveralTargetsReadEveryValueBeforeAnyStore) {
  const Case cases[] = {
      {"x, y = y, x", {"Obtain y Address(0)", "Copy old x", "Copy x y", "Copy y old"}},
      {"y, x = x, y", {"Obtain y Address(0)", "Copy old y", "Copy y x", "Copy x old"}},
      {"x, y = x + 1, x",
       {"Obtain y Address(0)", "Pmake one", "Incr one", "Add r x one", "Copy old x", "Copy x r", "Copy y old"}},
      // Nothing else reads them: made in place, nothing copied.
      {"x, y = x + 1, y - 1", {"Obtain y Address(0)", "Incr x", "Decr y"}},
      {"x, y = y, y", {"Obtain y Address(0)", "Copy x y"}},
  };
  for (const Case& c : cases) expect_after_x(c);
}

// A class, array or map value that a later value's call could change is
// copied at its read, before the call, and that copy stays; a call that
// can change nothing it is given (a function of numbers, a builtin) leaves
// the value to its store.
TEST(Assign, AValueALaterCallCouldChangeIsCopiedAtItsRead) {
  const std::string declarations =
      "class Cell:\n    field n U64\n    method bump(self) -> (v U64):\n        yield v 1\n\n"
      "func tick(c Cell) -> (v U64):\n    yield v 1\n\n"
      "func twice(n U64) -> (v U64):\n    yield v n\n\n"
      "func f(c Cell, xs []U64):\n    var e Cell\n    var k U64\n    ";
  const Case cases[] = {
      {"e, k = c, (v)<- tick(c: c)",
       {"Copy old c", "Cargs in", "Setfld in Slot(0) c", "LoadPtr p Routine(0)", "CallR out p in",
        "Getfld v out Slot(0)", "Copy e old", "Copy k v"}},
      {"e, k = c, (v)<- c.bump()",
       {"Copy old c", "Cargs in", "Setfld in Slot(0) c", "CallM out Slot(16) in", "Getfld v out Slot(0)", "Copy e old",
        "Copy k v"}},
      {"e, k = c, (v)<- twice(n: 2)",
       {"Cargs in", "LoadPtr p Constant(0)", "Const two p", "Setfld in Slot(0) two", "LoadPtr q Routine(1)",
        "CallR out q in", "Getfld v out Slot(0)", "Copy e c", "Copy k v"}},
      {"e, k = c, len(xs)", {"Obtain xs Address(1)", "Sizeof n xs", "Copy e c", "Copy k n"}},
  };
  for (const Case& c : cases) {
    Compiled compiled(declarations + c.statement + "\n");
    ASSERT_EQ(compiled.error_text(), "") << c.statement;
    Lines expected = {"LoadPtr t Class(0)", "Make e t", "Pmake k", "Obtain c Address(0)"};
    expected.insert(expected.end(), c.code.begin(), c.code.end());
    const auto& code = compiled.code("//f");
    EXPECT_TRUE(matches_roles(code, expected)) << c.statement;
    if (c.code.front() == "Copy old c") {
      EXPECT_TRUE(code.at(4).kept()) << c.statement;
    }
  }
}

TEST(Assign, ACallWithoutOutputsNamesTheTargetsAsItsOutputs) {
  Compiled c("func g() -> (p U64, q U64):\n    return (p: 1, q: 2)\n\nfunc f():\n    var p, q U64\n    p, q = g()\n");
  ASSERT_EQ(c.error_text(), "");
  EXPECT_TRUE(matches_roles(c.code("//f"), {"Pmake p", "Pmake q", "Cargs in", "LoadPtr g Routine(0)", "CallR out g in",
                                            "Getfld r out Slot(0)", "Getfld s out Slot(1)", "Copy p r", "Copy q s"}));
  // The targets' names are the outputs the callee is asked for, each where
  // its target is written.
  EXPECT_EQ(Compiled("func g() -> (p U64, q U64):\n    return (p: 1, q: 2)\n\nfunc f():\n    var a, q U64\n"
                     "    a, q = g()\n")
                .error_text(),
            "invalid argument function 'g' returns value named 'p' at position 0, used output 'a' at line 7 column 5");
}

TEST(Assign, Refusals) {
  const struct {
    std::string statement;
    std::string error;
    Lines code;
  } cases[] = {
      {"x, y = 1",
       "invalid target: can't assign 1 values to 2 targets at line 4 column 5",
       {"Obtain y Address(0)", "Pmake one", "Incr one"}},
      // Refused before any value is compiled.
      {"x = 1, 2", "invalid target: can't assign 2 values to 1 targets at line 4 column 5", {}},
      // The values are compiled before any store.
      {"x, z = 1, 2", "variable not found: z at line 4 column 5", {"Pmake one", "Incr one"}},
  };
  for (const auto& c : cases) {
    Compiled compiled("func f(y U64):\n    var x U64\n    " + c.statement + "\n");
    EXPECT_EQ(compiled.error_text(), c.error) << c.statement;
    Lines expected = {"Pmake x"};
    expected.insert(expected.end(), c.code.begin(), c.code.end());
    EXPECT_TRUE(matches_roles(compiled.code("//f"), expected)) << c.statement;
  }
}

TEST(Assign, AnUnknownNameStaysDeclaredAfterItsRefusal) {
  // Only the first statement fails: the second finds z.
  Compiled c("func f():\n    z = 5\n    z = 6\n");
  EXPECT_EQ(c.error_text(), "variable not found: z at line 3 column 5");
}

TEST(Assign, AReturnVariableIsWrittenNeverRead) {
  const std::string head = "func f(acc U64) -> (total U64):\n    ";
  Compiled yielded(head + "total = acc\n");
  ASSERT_EQ(yielded.error_text(), "");
  EXPECT_TRUE(matches_roles(yielded.code("//f"), {"Obtain acc Address(0)", "Yield acc Address(0)"}));

  const struct {
    std::string statement;
    std::string error;
  } cases[] = {
      {"total = total + 1", "variable id mismatch: reading return variable 'total' is not allowed at line 3 column 13"},
      {"total = 1 + total", "variable id mismatch: reading return variable 'total' is not allowed at line 3 column 17"},
      {"total += 1", "variable id mismatch: reading return variable 'total' is not allowed at line 3 column 5"},
      {"total++", "variable id mismatch: reading return variable 'total' is not allowed at line 3 column 5"},
      {"total--", "variable id mismatch: reading return variable 'total' is not allowed at line 3 column 5"},
  };
  for (const auto& c : cases) EXPECT_EQ(Compiled(head + c.statement + "\n").error_text(), c.error) << c.statement;
}

TEST(AugAssign, ALiteralOneChangesTheVariableInPlace) {
  const Case cases[] = {
      {"x += 1", {"Incr x"}},
      {"x -= 1", {"Decr x"}},
      {"x /= 1", {}},
      {"x %= 1", {"Zero x"}},
      {"x *= 1", {"Pmake one", "Incr one", "Mul r x one", "Copy x r"}},
      {"x += y", {"Obtain y Address(0)", "Add r x y", "Copy x r"}},
      {"x -= 2", {"LoadPtr p Constant(0)", "Const two p", "Sub r x two", "Copy x r"}},
  };
  for (const Case& c : cases) expect_after_x(c);
}

// The target's path, its keys included, is compiled once: the element is
// read, the value computed, and the result stored where it was read.
TEST(AugAssign, ThePathOfTheTargetIsCompiledOnce) {
  const Case cases[] = {
      {"a[1] += y",
       {"Obtain a Address(0)", "Pmake i", "Incr i", "Getidx e a i", "Obtain y Address(2)", "Add r e y",
        "Setidx a i r"}},
      {"o.coin.v += y",
       {"Obtain o Address(1)", "Getfld c o Slot(0)", "Getfld e c Slot(0)", "Obtain y Address(2)", "Add r e y",
        "Copy t r", "Setfld c Slot(0) t", "Setfld o Slot(0) c"}},
  };
  for (const Case& c : cases) {
    Compiled compiled(
        "class Coin:\n    field v U64\nclass Purse:\n    field coin Coin\n"
        "func f(a []U64, o Purse, y U64):\n    " +
        c.statement + "\n");
    ASSERT_EQ(compiled.error_text(), "") << c.statement;
    EXPECT_TRUE(matches_roles(compiled.code("//f"), c.code)) << c.statement;
  }
}

TEST(AugAssign, BitwiseOperatorsTakeTheGeneralWay) {
  // No source form writes |=: the statement is built as a tree.
  Compiled c("func f():\n    var x U64\n");
  ASSERT_EQ(c.error_text(), "");
  using parser::LocatedExpr;
  const LocatedExpr target{{3, 5}, std::nullopt, parser::expr::Name{"x"}};
  const LocatedExpr one{{3, 10}, std::nullopt, parser::expr::Constant{parser::constant::Number{"1"}}};
  const FunctionId f = c.function("//f").id;
  ASSERT_TRUE(compiler::codegen_aug_assign({c.module, f, "/", std::nullopt}, target, parser::BinOperator::Bor, one));
  EXPECT_TRUE(matches_roles(c.code("//f"), {"Pmake x", "Pmake one", "Incr one", "Bor r x one", "Copy x r"}));
}

TEST(IncrDecr, OnlyNumbersCount) {
  const Case cases[] = {
      {"x++", {"Incr x"}},
      {"x--", {"Decr x"}},
  };
  for (const Case& c : cases) expect_after_x(c);

  Compiled wide("func f(i I256):\n    i++\n");
  ASSERT_EQ(wide.error_text(), "");
  EXPECT_TRUE(matches_roles(wide.code("//f"), {"Obtain i Address(0)", "Incr i"}));

  const struct {
    std::string statement;
    std::string error;
  } refusals[] = {
      {"s++", "invalid type: ++ can only be used on numeric types, not: string at line 3 column 5"},
      {"b--", "invalid type: -- can only be used on numeric types, not: bool at line 3 column 5"},
      // A subscript counts its collection.
      {"m[1]++", "invalid type: ++ can only be used on numeric types, not: map[u64]u64 at line 3 column 5"},
      {"q++", "variable not found: q at line 3 column 5"},
  };
  for (const auto& c : refusals) {
    EXPECT_EQ(Compiled("func f(s String, b Bool, m Map[U64]U64):\n    " + c.statement + "\n").error_text(), c.error)
        << c.statement;
  }
}

}  // namespace
}  // namespace codegen
