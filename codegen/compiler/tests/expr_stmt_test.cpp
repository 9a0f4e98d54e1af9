/*
 * Compiles short functions and checks how an expression used as a statement becomes code. Most
 * cases go through Compiled, which gives an error text or the instructions of a function; the make
 * cases build their syntax tree by hand and pass it to codegen_expr_stmt on a module that is
 * already compiled. The expected instructions show where receivers and arguments are placed, when
 * a changed value is written back and how an unused result is left behind.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "codegen/compiler/expr_stmt.h"
#include "codegen/compiler/tests/body_fixture.h"

namespace codegen {
namespace {

using namespace codegen::testing;
namespace e = parser::expr;

parser::LocatedExpr at(std::uint32_t column, parser::ExprKind node) {
  return parser::LocatedExpr{{2, column}, std::nullopt, std::move(node)};
}

// `object.make(arguments)` as a statement, written with a type when given.
parser::LocatedExpr make_method(std::string object, std::vector<parser::LocatedExpr> arguments,
                                std::optional<parser::TypeExpr> type = std::nullopt) {
  return at(4, e::Attribute{at(4, e::Name{std::move(object)}), at(6, e::Make{std::move(type), std::move(arguments)})});
}

TEST(ExpressionStatements, OnlyCallsAndMethodCallsStandAlone) {
  const struct {
    std::string statement;
    std::string error;
  } cases[] = {
      {"a + b", "invalid function: expression not implemented: Error at line 3 column 5"},
      {"a", "invalid function: expression not implemented: a at line 3 column 5"},
      {"a.b", "invalid function: Method not implemented for variable: b at line 3 column 5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Compiled("func f(a, b U64):\n    " + c.statement + "\n").error_text(), c.error) << c.statement;
  }
}

// A method that may change its object, and a function given an object read
// out of another value, get the value its holder holds: each level read is
// set into its holder before the call, and nothing is written after it; a
// number goes as read.
TEST(ExpressionStatements, AnObjectReadThroughLevelsIsHeldBeforeTheCall) {
  // A method's object is read before Cargs makes the argument value, a function's arguments after
  // it. In the last case the coin is read only to reach its number, so no Setfld into o follows
  // the Getfld.
  const struct {
    std::string statement;
    std::vector<std::string> code;
  } cases[] = {
      {"o.coin.bump()",
       {"Obtain o Address(0)", "Getfld c o Slot(0)", "Setfld o Slot(0) c", "Cargs a", "Setfld a Slot(0) c",
        "CallM r Slot(16) a"}},
      {"cs[j].bump()",
       {"Obtain cs Address(1)", "Obtain j Address(2)", "Getidx c cs j", "Setidx cs j c", "Cargs a",
        "Setfld a Slot(0) c", "CallM r Slot(16) a"}},
      {"take(c: o.coin)",
       {"Cargs a", "Obtain o Address(0)", "Getfld c o Slot(0)", "Setfld o Slot(0) c", "Setfld a Slot(0) c",
        "LoadPtr p Routine(0)", "CallR r p a"}},
      {"put(n: o.coin.v)",
       {"Cargs a", "Obtain o Address(0)", "Getfld c o Slot(0)", "Getfld n c Slot(0)", "Setfld a Slot(0) n",
        "LoadPtr p Routine(1)", "CallR r p a"}},
  };
  for (const auto& c : cases) {
    Compiled compiled(
        "class Coin:\n    field v U64\n    method bump(self):\n        self.v += 1\n"
        "class Purse:\n    field coin Coin\n"
        "func take(c Coin):\n    pass\n"
        "func put(n U64):\n    pass\n"
        "func f(o Purse, cs []Coin, j U64):\n    " +
        c.statement + "\n");
    ASSERT_EQ(compiled.error_text(), "") << c.statement;
    EXPECT_TRUE(matches_roles(compiled.code("//f"), c.code)) << c.statement;
  }
}

// The value is rebuilt in the operand that Obtain gave, and no instruction stores it afterwards. A
// number gets Pmake and then a copy of the constant; a map and a class object need their type
// loaded for Make.
TEST(ExpressionStatements, MakeRemakesTheObjectInPlace) {
  const struct {
    std::string args;
    parser::LocatedExpr statement;
    std::vector<std::string> code;
  } cases[] = {
      {"n U64",
       make_method("n", {at(11, e::Constant{parser::constant::Number{"5"}})}),
       {"Obtain n Address(0)", "Pmake n", "LoadPtr p Constant(0)", "Const v p", "Copy n v"}},
      {"book Map[String]U64", make_method("book", {}), {"Obtain b Address(0)", "LoadPtr t TypeDef(0)", "Make b t"}},
      {"p Point", make_method("p", {}), {"Obtain p Address(0)", "LoadPtr t Class(0)", "Make p t"}},
  };
  for (const auto& c : cases) {
    Compiled compiled("class Point:\n    field x U64\n\nfunc f(" + c.args + "):\n    pass\n");
    ASSERT_EQ(compiled.error_text(), "");
    // f is the last function declared and its body is only pass, which emits nothing, so its code
    // afterwards is that of the hand-built statement alone.
    const FunctionId f = compiled.module.functions.back().id;
    auto done = compiler::codegen_expr_stmt({compiled.module, f, "/", std::nullopt}, c.statement);
    ASSERT_TRUE(done) << diagnostics::located_errors_text(done.error());
    EXPECT_TRUE(matches_roles(compiled.function("//f").instructions, c.code)) << c.args;
  }
}

TEST(ExpressionStatements, MakeTakesNoTypeAndAtMostOneValue) {
  Compiled c("func f(n U64):\n    pass\n");
  const auto one = [] { return at(11, e::Constant{parser::constant::Number{"5"}}); };
  const struct {
    parser::LocatedExpr statement;
    std::string error;
  } cases[] = {
      {make_method("n", {}, parser::TypeExpr{parser::type::Atomic{"U64"}}),
       "invalid type: make method on a variable can't include the type: u64 at line 3 column 5"},
      {make_method("n", {one(), one()}),
       "invalid argument make method on a variable can only have one value at line 3 column 5"},
  };
  for (const auto& r : cases) {
    auto done = compiler::codegen_expr_stmt({c.module, FunctionId(0), "/", std::nullopt}, r.statement);
    ASSERT_FALSE(done);
    EXPECT_EQ(diagnostics::located_errors_text(done.error()), r.error);
  }
}

TEST(ExpressionStatements, MethodsOnValues) {
  // Arguments of these methods are matched by name. Their number is checked before the names, so
  // HasPrefix(q, q) reports the count and not the missing names, while Slice lists both wrong
  // names in one error.
  const struct {
    std::string statement;
    std::string error;
  } cases[] = {
      {"t.HasPrefix(q)",
       "invalid argument no argument name provided for argument prefix at position 0 at line 3 column 7"},
      {"t.Slice(a: 1, b: 2)",
       "invalid argument expected argument name x at position 0, called with a; expected argument name y at "
       "position 1, called with b at line 3 column 7"},
      {"t.HasPrefix(q, q)",
       "invalid argument standard function HasPrefix requires 1 arguments, called with 2 at line 3 column 7"},
      {"n.foo()", "class error: foo is not defined for type u64 at line 3 column 7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Compiled("func f(t, q String, n U64):\n    " + c.statement + "\n").error_text(), c.error) << c.statement;
  }
  // The result is dropped.
  Compiled ok("func f(t, prefix String):\n    t.HasPrefix(prefix)\n");
  // prefix is passed without a name here and accepted because the variable itself is called
  // prefix; q in the first case above has no such match.
  ASSERT_EQ(ok.error_text(), "");
  // The object takes slot 0 and the argument slot 1. The call answers in b, whose slot 0 is read
  // into r, and no later instruction uses r but its own copy.
  EXPECT_TRUE(matches_roles(ok.code("//f"), {"Obtain t Address(0)", "Cargs a", "Obtain p Address(1)",
                                             "Setfld a Slot(0) t", "Setfld a Slot(1) p", "Cargs b",
                                             "CallM b Slot(22) a", "Getfld r b Slot(0)", "Copy b b", "Copy r r"}));
}

TEST(ExpressionStatements, CallsAndClassMethodsDropTheirResults) {
  const char* const module =
      "class Rect:\n    field w U64\n"
      "    method grow(self, by U64):\n        pass\n\n"
      "func g(x U64):\n    pass\n";
  Compiled call(std::string(module) + "func f():\n    g(x: 1)\n");
  ASSERT_EQ(call.error_text(), "");
  // The literal 1 is built as Pmake and one Incr. A 0 in the Set test below is Pmake alone, and
  // the 5 given to make above is loaded as a constant.
  EXPECT_TRUE(matches_roles(
      call.code("//f"), {"Cargs A", "Pmake i", "Incr i", "Setfld A Slot(0) i", "LoadPtr p Routine(0)", "CallR O p A"}));
  Compiled method(std::string(module) + "func f(r Rect):\n    r.grow(by: 1)\n");
  ASSERT_EQ(method.error_text(), "");
  // The receiver fills slot 0, so by moves to slot 1, whereas g's only argument is in slot 0.
  EXPECT_TRUE(matches_roles(method.code("//f"), {"Obtain r Address(0)", "Cargs A", "Setfld A Slot(0) r", "Pmake i",
                                                 "Incr i", "Setfld A Slot(1) i", "CallM O Slot(16) A"}));
  Compiled unknown(std::string(module) + "func f(r Rect):\n    r.shrink(by: 1)\n");
  EXPECT_EQ(unknown.error_text(),
            "class error: shrink is not defined for type Rect: class error: unknown method shrink on class Rect at "
            "line 10 column 7");
}

// Set answers the updated copy: the statement stores it back into its
// object, which a later read then sees.
TEST(ExpressionStatements, SetStoresTheUpdatedCopyBack) {
  Compiled into_variable("func f(s String) -> (r String):\n    s.Set(idx: 0, char: \"X\")\n    yield r s\n");
  ASSERT_EQ(into_variable.error_text(), "");
  // Copy s u is the store into the variable, and the Yield after it takes s, so r gets the updated
  // text.
  EXPECT_TRUE(
      matches_roles(into_variable.code("//f"),
                    {"Obtain s Address(0)", "Cargs a", "Pmake i", "LoadPtr p Constant(0)", "Const c p",
                     "Setfld a Slot(0) s", "Setfld a Slot(1) i", "Setfld a Slot(2) c", "Cargs b", "CallM b Slot(17) a",
                     "Getfld u b Slot(0)", "Copy b b", "Copy u u", "Copy s u", "Yield s Address(0)"}));

  Compiled into_element(
      "func f(m Map[String]String, k String) -> (r String):\n    m[k].Set(idx: 0, char: \"X\")\n    yield r m[k]\n");
  ASSERT_EQ(into_element.error_text(), "");
  const auto& code = into_element.code("//f");
  std::vector<std::string> kinds;
  for (const CodegenInstruction& i : code) kinds.emplace_back(i.info().name);
  // Read, update, written back into the map, read again.
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "Getidx"), 2);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "Setidx"), 1);

  Compiled into_field("class Card:\n    field name String\n\nfunc f(c Card):\n    c.name.Set(idx: 0, char: \"X\")\n");
  ASSERT_EQ(into_field.error_text(), "");
  // The last instruction is the write into c, unlike o.coin.bump() above, where the write comes
  // before the call and nothing follows it.
  EXPECT_EQ(into_field.code("//f").back().info().name, "Setfld");
}

}  // namespace
}  // namespace codegen
