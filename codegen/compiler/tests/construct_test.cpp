/*
 * Compiles one-function sources and checks the instructions that array, map and class literals and
 * make give, or the text and place of the error when a value is refused. A Case passes through
 * expect_code, which builds the function around its value and compares the code of f with a
 * pattern of role words in place of register ids. Arrays and maps need the extra tail that
 * with_yield appends, while a class value is yielded straight from its register. The Build test
 * hands expression nodes to codegen_expr directly and looks at the resulting registers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/compiler/codegen_expr.h"
#include "codegen/compiler/tests/body_fixture.h"
#include "codegen/constant_table.h"
#include "codegen/lookup.h"

namespace codegen {
namespace {

using namespace codegen::testing;
using Lines = std::vector<std::string>;

const char* const kPoint = "class Point:\n    field x U64\n    field y U64\n\n";

// The code of `yield r <value>` in `func f(<args>) -> (r <type>)`.
struct Case {
  std::string args;
  std::string type;
  std::string value;
  Lines code;
};

// A failed ASSERT leaves only this helper, so a loop over cases goes on with the next one.
void expect_code(const Case& c, const std::string& prelude = "") {
  Compiled compiled(prelude + "func f(" + c.args + ") -> (r " + c.type + "):\n    yield r " + c.value + "\n");
  ASSERT_EQ(compiled.error_text(), "") << c.value;
  EXPECT_TRUE(matches_roles(compiled.code("//f"), c.code)) << c.value;
}

// Array and map values are yielded through a copy into the made return value.
const Lines kYieldArray = {"LoadPtr y TypeDef(0)", "Make out y", "Copy out r", "Yield out Address(0)"};

// Takes code by value and extends its own copy. The tail loads TypeDef(0) a second time because in
// these cases the literal and the return variable have the same type.
Lines with_yield(Lines code, const Lines& tail = kYieldArray) {
  code.insert(code.end(), tail.begin(), tail.end());
  return code;
}

// The index starts at zero through Pmake and is raised only between elements, so three elements
// take two Incr and an empty literal makes no index. For the unsized array, Constant(0) is the
// length.
TEST(ArrayLiterals, ElementsAreSetInOrderAndAnUnsizedArrayGrowsFirst) {
  const Case cases[] = {
      {"a, b, c U64", "[3]U64", "[3]U64{a, b, c}",
       with_yield({"LoadPtr t TypeDef(0)", "Make r t", "Pmake i", "Obtain a Address(0)", "Setidx r i a", "Incr i",
                   "Obtain b Address(1)", "Setidx r i b", "Incr i", "Obtain c Address(2)", "Setidx r i c"})},
      {"a, b U64", "[]U64", "[]U64{a, b}",
       with_yield({"LoadPtr t TypeDef(0)", "Make r t", "LoadPtr p Constant(0)", "Const n p", "Grow r n", "Pmake i",
                   "Obtain a Address(0)", "Setidx r i a", "Incr i", "Obtain b Address(1)", "Setidx r i b"})},
      {"", "[3]U64", "[3]U64{}", with_yield({"LoadPtr t TypeDef(0)", "Make r t"})},
  };
  for (const Case& c : cases) expect_code(c);
  // The first constant is the length 2, not the element 4, because the growth comes before the
  // elements are compiled.
  Compiled grown("func f() -> (r []U64):\n    yield r []U64{4, 5}\n");
  EXPECT_EQ(export_constants(grown.module.constants).at(0), (ExportedConstant{"u64", "0x0302"}));
}

TEST(MapLiterals, KeysAndValuesTakeTheMapsTypes) {
  expect_code({"v U256", "Map[String]U256", "Map[String]U256{\"a\": v}",
               with_yield({"LoadPtr t TypeDef(0)", "Make r t", "LoadPtr p Constant(0)", "Const k p",
                           "Obtain v Address(0)", "Setidx r k v"})});
  // A bare number is otherwise a u64; here 7 and 9 are stored as u256, the key and value types of
  // the map.
  Compiled literal("func f() -> (r Map[U256]U256):\n    yield r Map[U256]U256{7: 9}\n");
  ASSERT_EQ(literal.error_text(), "");
  const auto constants = export_constants(literal.module.constants);
  EXPECT_EQ(constants.at(0).type, "u256");
  EXPECT_EQ(constants.at(1).type, "u256");
}

// A wrong length is placed at the literal, column 13, and a wrong element, key or value at its own
// column. An unknown type name is placed at the statement, column 5.
TEST(Literals, ElementsKeysAndValuesOfTheWrongType) {
  const struct {
    std::string body;
    std::string error;
  } cases[] = {
      {"func f() -> (r [3]U64):\n    yield r [3]U64{1, 2}\n",
       "array length mismatch: expected 3, actual 2 at line 3 column 13"},
      // A literal element takes the element type; another value must have it.
      {"func f() -> (r [2]I64):\n    yield r [2]I64{true, 2}\n",
       "invalid type: can't assign 0-th element of type bool to array of type i64 at line 3 column 20"},
      {"func f(b Bool) -> (r Map[String]U64):\n    yield r Map[String]U64{\"a\": b}\n",
       "invalid type: can't use key of type bool for map value of type u64 at line 3 column 33"},
      {"func f(b Bool) -> (r Map[String]U64):\n    yield r Map[String]U64{b: 1}\n",
       "invalid type: can't use key of type bool for map index of type string at line 3 column 28"},
      {"func f() -> (r Map[String]U64):\n    yield r Map[String]Nope{\"a\": 1}\n",
       "invalid type: Nope at line 3 column 5"},
  };
  for (const auto& c : cases) EXPECT_EQ(Compiled(c.body).error_text(), c.error) << c.body;
}

// Pmake takes no type operand, while arrays and maps load their TypeDef first. The length of an
// unsized array is obtained before that load and goes into Vmake.
TEST(Make, ByKindOfType) {
  const Case cases[] = {
      {"", "U64", "make(U64)", {"Pmake r", "Yield r Address(0)"}},
      // The value is copied in whatever its type.
      {"x I64", "U64", "make(U64, x)", {"Pmake r", "Obtain x Address(0)", "Copy r x", "Yield r Address(0)"}},
      {"n U64", "[]U64", "make([]U64, n)", with_yield({"Obtain n Address(0)", "LoadPtr t TypeDef(0)", "Vmake r t n"})},
      // A sized array is made at its size; n is not compiled.
      {"n U64", "[4]U64", "make([4]U64, n)", with_yield({"LoadPtr t TypeDef(0)", "Make r t"})},
      {"", "Map[String]U64", "make(Map[String]U64)", with_yield({"LoadPtr t TypeDef(0)", "Make r t"})},
  };
  for (const Case& c : cases) expect_code(c);
  Compiled cls(std::string(kPoint) + "func f() -> (r Point):\n    yield r make(Point)\n");
  ASSERT_EQ(cls.error_text(), "");
  // One instruction is the whole function, so there is no type load and no copy for a class. The
  // check also guards the index 0 used next.
  ASSERT_EQ(cls.code("//f").size(), 1u);
  EXPECT_EQ(written(cls.module, cls.code("//f"), 0).ty.text(), "Point");
}

TEST(Build, ARegisterOfTheTypeWithNothingEmitted) {
  Compiled c("func f():\n    pass\n");
  namespace e = parser::expr;
  const diagnostics::Location at{2, 4};
  const auto build = [&](e::Build node) {
    return compiler::codegen_expr(parser::LocatedExpr{at, std::nullopt, std::move(node)},
                                  {c.module, FunctionId(0), "/", std::nullopt}, std::nullopt, {});
  };
  const auto type_of = [&](RegisterId id) { return register_by_id(c.module.registers, id).ty.text(); };
  // Taken before any build, so the later comparison shows that neither successful build added an
  // instruction.
  const std::size_t before = c.code("//f").size();

  // The value type comes first in this node and the key second: U64, String reads map[string]u64.
  auto written_type = build(
      e::Build{parser::TypeExpr{parser::type::Map{parser::type::Atomic{"U64"}, parser::type::Atomic{"String"}}}, {}});
  ASSERT_TRUE(written_type);
  ASSERT_EQ(written_type->size(), 1u);
  EXPECT_EQ(type_of(written_type->front()), "map[string]u64");
  // Without a written type, the first argument is read as the name of one.
  auto named = build(e::Build{std::nullopt, {parser::LocatedExpr{at, std::nullopt, e::Name{"U64"}}}});
  ASSERT_TRUE(named);
  ASSERT_EQ(named->size(), 1u);
  EXPECT_EQ(type_of(named->front()), "u64");
  EXPECT_EQ(c.code("//f").size(), before);

  auto missing = build(e::Build{});
  ASSERT_FALSE(missing);
  EXPECT_EQ(diagnostics::located_errors_text(missing.error()),
            "invalid type: build function is missing type as the first argument at line 3 column 5");
  auto literal = build(
      e::Build{std::nullopt, {parser::LocatedExpr{at, std::nullopt, e::Constant{parser::constant::Number{"5"}}}}});
  ASSERT_FALSE(literal);
  EXPECT_EQ(
      diagnostics::located_errors_text(literal.error()),
      "invalid type: build function has invalid type as the first argument: constant_number_5 at line 3 column 5");
}

TEST(ClassLiterals, FieldsAreSetInWrittenOrderAndTheClassIsADependency) {
  Compiled c(std::string(kPoint) + "func f(a, b U64) -> (r Point):\n    yield r Point{y: b, x: a}\n");
  ASSERT_EQ(c.error_text(), "");
  // Slots follow the order of declaration in the class, x 0 and y 1, while the stores follow the
  // literal: y: b gives Slot(1) first.
  EXPECT_TRUE(
      matches_roles(c.code("//f"), {"LoadPtr p Class(0)", "Make r p", "Obtain b Address(1)", "Setfld r Slot(1) b",
                                    "Obtain a Address(0)", "Setfld r Slot(0) a", "Yield r Address(0)"}));
  EXPECT_EQ(c.function("//f").classes, std::vector<ClassId>{ClassId(0)});

  const struct {
    std::string value;
    std::string error;
  } refused[] = {
      {"Point{x: true}", "invalid type: Field 'x' is of type 'u64', value of type 'bool' at line 7 column 22"},
      // The field and class lookups have no place of their own: the statement's.
      {"Point{z: 1}", "variable not found: field z not found at line 7 column 5"},
      {"Line{x: 1}", "class error: class not found Line at line 7 column 5"},
  };
  for (const auto& r : refused) {
    // The value true stands at column 22 and gets its own place, unlike the lookups that fail.
    Compiled bad(std::string(kPoint) + "func f() -> (r Point):\n    yield r " + r.value + "\n");
    EXPECT_EQ(bad.error_text(), r.error) << r.value;
  }
}

}  // namespace
}  // namespace codegen
