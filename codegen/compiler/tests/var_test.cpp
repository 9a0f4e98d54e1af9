/*
 * Checks what `var` declarations compile to and which of them are refused. A declaration without a
 * value builds the type's zero value for each name, while one with a value compiles it once and
 * copies it to each name. The refusal tests parse and build whole modules, then compare the
 * complete error text with its lines and columns. The last test calls codegen_var directly, to
 * look at the link between a variable and its register without any statement around it.
 */
#include "codegen/compiler/var.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/compiler/driver.h"
#include "codegen/compiler/tests/body_fixture.h"
#include "codegen/lookup.h"
#include "codegen/tests/fixture.h"
#include "codegen/tests/module_fixture.h"
#include "codegen/variable_registers.h"

namespace codegen {
namespace {

using testing::Compiled;
using testing::matches_roles;

// The type of the variable a name denotes in a function.
std::string type_of(const Compiled& c, std::string_view name, std::string_view path = "//f") {
  // A failed lookup becomes a text that no type has, so the caller's comparison fails readably
  // instead of reading an empty result.
  auto v = find_variable(c.module, c.function(path).id, name);
  if (!v) return "no variable";
  return variable_datatype(**v).text();
}

// Each declared type gets its zero value.
TEST(VarDef, ZeroValueByType) {
  struct Case {
    const char* declaration;
    std::vector<std::string> code;
  };
  // Maps, fixed arrays and classes are made straight from a pointer to their type. A `[]U64` also
  // needs a length: n is a zero u64 made from TypeDef(1), and Vmake builds the array from it. A
  // plain U64 needs no type pointer, so a single Pmake does.
  const Case cases[] = {
      {"var m Map[String]U64", {"LoadPtr p TypeDef(0)", "Make m p"}},
      {"var a [3]U64", {"LoadPtr p TypeDef(0)", "Make a p"}},
      {"var a []U64", {"LoadPtr q TypeDef(1)", "Make n q", "LoadPtr p TypeDef(0)", "Vmake a p n"}},
      {"var c Coin", {"LoadPtr p Class(0)", "Make c p"}},
      {"var u U64", {"Pmake u"}},
  };
  for (const Case& c : cases) {
    // The class is declared in front of every case so that `var c Coin` can refer to it as
    // Class(0).
    const Compiled compiled(std::string("class Coin:\n    field v U64\nendpoint invokable f():\n    ") + c.declaration +
                            "\n");
    EXPECT_EQ(compiled.error_text(), "") << c.declaration;
    EXPECT_TRUE(matches_roles(compiled.code("//f"), c.code)) << c.declaration;
  }
}

// b is not a copy of a: the full sequence, length included, runs again for each name, which leaves
// the two arrays independent. Only the type definitions are shared.
TEST(VarDef, EveryNameItsOwnValueOneTypedefEach) {
  const Compiled c("endpoint invokable f():\n    var a, b []U64\n");
  ASSERT_EQ(c.error_text(), "");
  EXPECT_TRUE(matches_roles(c.code("//f"), {"LoadPtr q TypeDef(1)", "Make n q", "LoadPtr p TypeDef(0)", "Vmake a p n",
                                           "LoadPtr q2 TypeDef(1)", "Make n2 q2", "LoadPtr p2 TypeDef(0)",
                                           "Vmake b p2 n2"}));
  // Four LoadPtr instructions refer to type definitions, yet only two entries exist, because a
  // type already in the module is reused. The array comes before its element type, hence
  // TypeDef(0) for `[]u64` and TypeDef(1) for `u64`.
  ASSERT_EQ(c.module.typedefs.size(), 2u);
  EXPECT_EQ(c.module.typedefs[0].text, "[]u64");
  EXPECT_EQ(c.module.typedefs[1].text, "u64");
  // The function records each type definition it uses once, however often its code loads it.
  EXPECT_EQ(c.function("//f").typedefs, (std::vector<std::uint64_t>{0, 1}));
  EXPECT_EQ(type_of(c, "b"), "[]u64");
}

// The literal is loaded once into v and then copied to q and w, so a value expression is not
// evaluated again for each name. With no declared type, 5 becomes u64.
TEST(VarAssign, OneValueForEveryName) {
  const Compiled c("endpoint invokable f():\n    var q, w = 5\n");
  ASSERT_EQ(c.error_text(), "");
  EXPECT_TRUE(matches_roles(c.code("//f"), {"LoadPtr p Constant(0)", "Const v p", "Copy q v", "Copy w v"}));
  EXPECT_EQ(type_of(c, "q"), "u64");
  EXPECT_EQ(type_of(c, "w"), "u64");
}

// A literal takes the declared type.
TEST(VarAssign, DeclaredTypes) {
  struct Case {
    const char* declaration;
    std::string variable_type;
    std::string constant_type;
  };
  // 9223372036854775807 is 2^63 - 1, the largest I64, so it has to be accepted without overflow.
  const Case cases[] = {
      {"var v I64 = 9223372036854775807", "i64", "i64"},
      {"var v I256 = 5", "i256", "i256"},
      {"var v U256 = 7", "u256", "u256"},
  };
  for (const Case& c : cases) {
    const Compiled compiled(std::string("endpoint invokable f():\n    ") + c.declaration + "\n");
    ASSERT_EQ(compiled.error_text(), "") << c.declaration;
    EXPECT_EQ(type_of(compiled, "v"), c.variable_type) << c.declaration;
    // A single constant means that the literal was created in the declared type from the start,
    // with no u64 constant left beside it.
    ASSERT_EQ(compiled.module.constants.size(), 1u) << c.declaration;
    EXPECT_EQ(constant_datatype(compiled.module.constants[0].value).text(), c.constant_type) << c.declaration;
  }
}

TEST(VarDeclarations, Refusals) {
  struct Case {
    const char* body;
    std::string error;
  };
  const Case cases[] = {
      {"    var t U64 = 5\n    var t U64 = 6\n",
       "variable id mismatch: variable 't' is aslready declared at line 5 column 9"},
      {"    var t U64\n    var t U64\n", "variable id mismatch: variable 't' is aslready declared at line 5 column 9"},
      {"    var a U64 = 1\n", "variable id mismatch: variable 'a' is aslready declared at line 4 column 9"},
      {"    var LIMIT U64 = 1\n", "variable id mismatch: constant 'LIMIT' is already defined at line 4 column 9"},
      {"    var LIMIT String\n", "variable id mismatch: constant 'LIMIT' is already defined at line 4 column 9"},
      {"    var y U64 = z\n", "type mismatc: expected type u64, passed i64 at line 4 column 17"},
      {"    var y U64 = \"s\"\n", "type mismatc: expected type u64, passed string at line 4 column 17"},
      {"    var s Foo = 1\n", "class error: class not found Foo at line 4 column 5"},
      {"    var s Foo\n", "invalid type: Foo at line 4 column 5"},
  };
  for (const Case& c : cases) {
    auto file = parser::parse_program(std::string("mirel m\nconst LIMIT U64 = 10\nendpoint invokable f(a U64, z I64):\n") +
                                      c.body);
    // The text has to parse, so that the error compared below comes from building the module and
    // not from the parser.
    ASSERT_TRUE(file.has_value()) << c.body;
    auto built = compiler::build_module({*file});
    ASSERT_FALSE(built.has_value()) << c.body;
    // The whole text is compared, so a second error would fail the case too.
    EXPECT_EQ(diagnostics::located_errors_text(built.error()), c.error) << c.body;
  }
}

// Every name of a line that may not be declared is refused at its own
// column; the line's other names are declared, so a later line that uses
// them compiles.
TEST(VarDeclarations, EachRefusedNameAtItsColumn) {
  struct Case {
    const char* body;
    std::string errors;
  };
  const Case cases[] = {
      {"    var o, live = (owed, live)<- two(n: n)\n    yield live o\n",
       "variable id mismatch: variable 'live' is aslready declared at line 8 column 12"},
      {"    var live,  o , n = (owed, live, n)<- three(k: n)\n    yield live o\n",
       "variable id mismatch: variable 'live' is aslready declared at line 8 column 9\n"
       "variable id mismatch: variable 'n' is aslready declared at line 8 column 20"},
      {"    var live, o, LIMIT U64\n    o = 5\n    yield live o\n",
       "variable id mismatch: variable 'live' is aslready declared at line 8 column 9\n"
       "variable id mismatch: constant 'LIMIT' is already defined at line 8 column 18"},
      // The refusals come first; an error of the value follows them.
      {"    var o, live = (owed, live)<- two(n: q)\n",
       "variable id mismatch: variable 'live' is aslready declared at line 8 column 12\n"
       "variable not found: q at line 8 column 41"},
  };
  for (const Case& c : cases) {
    auto file = parser::parse_program(std::string("mirel m\nconst LIMIT U64 = 10\n"
                                                  "func two(n U64) -> (owed U64, live U64):\n    yield owed n\n"
                                                  "func three(k U64) -> (owed U64, live U64, n U64):\n    pass\n"
                                                  "endpoint invokable f(n U64) -> (live U64):\n") +
                                      c.body);
    ASSERT_TRUE(file.has_value()) << c.body;
    auto built = compiler::build_module({*file});
    ASSERT_FALSE(built.has_value()) << c.body;
    // The errors are compared as one text, one per line, so their order counts as well as their
    // number.
    EXPECT_EQ(diagnostics::located_errors_text(built.error()), c.errors) << c.body;
  }
}

// `var x` binds a new variable to a register of its own, or to the one
// it is given; a second one of the name is refused.
TEST(Var, BindsAndRefuses) {
  // Not const, unlike in most tests here, because codegen_var changes the module.
  Compiled c("endpoint invokable f():\n    pass\n");
  const FunctionId f = c.function("//f").id;
  const RegisterId given = create_register(c.module, CodegenType(TypeKind::Null), std::nullopt);
  ASSERT_TRUE(compiler::codegen_var({c.module, f, "/", std::nullopt}, "x", given).has_value());
  auto x = find_variable(c.module, f, "x");
  ASSERT_TRUE(x.has_value());
  // The link has to hold in both directions: the register names its variable, and looking up the
  // variable's register gives back the one passed in.
  EXPECT_EQ(testing::reg(c.module, given).var, (*x)->id);
  EXPECT_EQ(variable_register(c.module, f, *(*x)->id), given);

  ASSERT_TRUE(compiler::codegen_var({c.module, f, "/", std::nullopt}, "y", std::nullopt).has_value());
  // Without a given register the variable gets a new one, whose type stays null until something
  // sets it.
  EXPECT_EQ(type_of(c, "y"), "null");
  // Binding a name only changes the module's tables; it emits no instruction.
  EXPECT_TRUE(c.code("//f").empty());

  auto again = compiler::codegen_var({c.module, f, "/", std::nullopt}, "x", std::nullopt);
  ASSERT_FALSE(again.has_value());
  // codegen_var reports no position. The located errors in the tests above gain their line and
  // column outside this call.
  EXPECT_EQ(testing::message(again.error()), "variable id mismatch: variable 'x' is already declared");
}

}  // namespace
}  // namespace codegen
