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

// Finds the first Yield in the function and returns the register it takes. With no Yield the
// failure is recorded without stopping the test, and some register must still be returned because
// the result is a reference.
const Register& yielded(const Compiled& c, std::string_view path) {
  for (const CodegenInstruction& i : c.code(path)) {
    if (i.kind() == InstructionKind::Yield) return register_by_id(c.module.registers, i.reg(0).id());
  }
  ADD_FAILURE() << "nothing yielded";
  return written(c.module, c.code(path), 0);
}

// The name of the variable a register holds, "" for none.
std::string holder(const Compiled& c, const Register& reg) {
  if (!reg.var) return "";
  return variable_by_id(c.module, *reg.var).name;
}

// A key literal has no type of its own, so it must take the key type of the container at its
// level. In `n[1]["x"]` the 1 is made as a U64 by Pmake and Incr, and "x" is then loaded as a
// string constant for the inner map.
TEST(Subscripts, EachLevelTakesItsContainersKeyType) {
  Compiled c(
      "func f(m Map[String]U64, n Map[U64]Map[String]Bool) -> (r U64, s Bool):\n"
      "    yield r m[\"a\"]\n"
      "    yield s n[1][\"x\"]\n");
  ASSERT_EQ(c.error_text(), "");
  const auto& code = c.code("//f");
  EXPECT_TRUE(
      matches_roles(code, {"Obtain m Address(0)", "LoadPtr p Constant(0)", "Const k p", "Getidx r m k",
                           "Yield r Address(0)", "Obtain n Address(1)", "Pmake one", "Incr one", "Getidx inner n one",
                           "LoadPtr q Constant(1)", "Const x q", "Getidx s inner x", "Yield s Address(1)"}));
  EXPECT_EQ(export_constants(c.module.constants).at(0), (ExportedConstant{"string", "0x0661"}));
  // The positions count from 0 in the list above: 3, 8 and 11 are its three Getidx instructions,
  // the last two being the outer and inner read of `n[1]["x"]`.
  EXPECT_EQ(written(c.module, code, 3).ty.text(), "u64");
  EXPECT_EQ(written(c.module, code, 8).ty.text(), "map[string]bool");
  // rfind with position 0 can match only at the start, so this is a prefix test: the intermediate
  // map is held by a `_temp_` variable.
  EXPECT_EQ(holder(c, written(c.module, code, 8)).rfind("_temp_", 0), 0u);
  EXPECT_EQ(written(c.module, code, 11).ty.text(), "bool");
}

// The columns matter as much as the messages. A bad index or a subscript too many is placed at the
// index (column 15, or 20 for the second bracket of `m["a"][0]`), slice errors at the sliced
// variable (column 13), and an unknown variable falls back to the statement (column 5).
TEST(Subscripts, ArrayIndexesAreU64AndOnlyCollectionsHaveSubscripts) {
  const struct {
    std::string body;
    std::string error;
  } cases[] = {
      {"func f(a [4]U64, i I64) -> (r U64):\n    yield r a[i]\n",
       "type mismatc: expected type u64, passed i64 at line 3 column 15"},
      {"func f(u U64) -> (r U64):\n    yield r u[0]\n",
       "invalid type: only maps and arrays can have subscripts, not: u64 at line 3 column 15"},
      {"func f(m Map[String]U64) -> (r U64):\n    yield r m[\"a\"][0]\n",
       "invalid type: only maps and arrays can have subscripts, not: u64 at line 3 column 20"},
      {"func f() -> (r U64):\n    yield r nope[0]\n", "variable not found: nope at line 3 column 5"},
      {"func f(m Map[String]U64) -> (r U64):\n    yield r m[1:2]\n",
       "invalid type: slices are only implemented for v/array and string types, variable m is of type "
       "map[string]u64 at line 3 column 13"},
      {"func f(s String) -> (r String):\n    yield r s[1:3][0]\n",
       "invalid type: a slice must be the last subscript of s at line 3 column 13"},
      {"func f(a [4]U64) -> (r U64):\n    yield r a[1:3][0]\n",
       "invalid type: a slice must be the last subscript of a at line 3 column 13"},
      // The VM makes a variable array of any slice: a fixed one cannot take it.
      {"func f(a [4]U64) -> (r [4]U64):\n    yield r a[1:3]\n",
       "type mismatc: expected type [4]u64, passed []u64 at line 3 column 13"},
  };
  for (const auto& c : cases) EXPECT_EQ(Compiled(c.body).error_text(), c.error) << c.body;
  // The counterpart of the first case: an I64 variable is refused as an index, but a bare literal
  // takes U64 and compiles.
  Compiled ok("func f(a [4]U64) -> (r U64):\n    yield r a[0]\n");
  EXPECT_EQ(ok.error_text(), "");
}

// Strings and arrays take different routes: a string slice is a method call with the string and
// both bounds as arguments, an array slice is a Slice instruction whose result is copied into a
// newly made array. A missing low bound becomes a fresh zero from Pmake, a missing high bound the
// length, read with Len for strings and Sizeof for arrays.
TEST(Subscripts, Slices) {
  const struct {
    std::string body;
    Lines code;
    std::string type;
  } cases[] = {
      {"func f(s String, lo, hi U64) -> (r String):\n    yield r s[lo:hi]\n",
       {"Obtain s Address(0)", "Obtain lo Address(1)", "Obtain hi Address(2)", "Cargs b", "Setfld b Slot(0) s",
        "Setfld b Slot(1) lo", "Setfld b Slot(2) hi", "CallM a Slot(26) b", "Getfld r a Slot(0)", "Yield r Address(0)"},
       "string"},
      {"func f(s String) -> (r String):\n    yield r s[:]\n",
       {"Obtain s Address(0)", "Pmake lo", "Len hi s", "Cargs b", "Setfld b Slot(0) s", "Setfld b Slot(1) lo",
        "Setfld b Slot(2) hi", "CallM a Slot(26) b", "Getfld r a Slot(0)", "Yield r Address(0)"},
       "string"},
      {"func f(xs []U64, lo U64) -> (r []U64):\n    yield r xs[lo:]\n",
       {"Obtain xs Address(0)", "Obtain lo Address(1)", "Sizeof hi xs", "Slice r xs lo hi", "LoadPtr t TypeDef(0)",
        "Make y t", "Copy y r", "Yield y Address(0)"},
       "[]u64"},
      // A slice of a fixed array is a variable one.
      {"func f(xs Map[U64][4]Bool, hi U64) -> (r []Bool):\n    yield r xs[0][:hi]\n",
       {"Obtain xs Address(0)", "Pmake k", "Getidx a xs k", "Pmake lo", "Obtain hi Address(1)", "Slice r a lo hi",
        "LoadPtr t TypeDef(0)", "Make y t", "Copy y r", "Yield y Address(0)"},
       "[]bool"},
  };
  for (const auto& c : cases) {
    Compiled compiled(c.body);
    // Ends the whole test at the first case that does not compile, since its instructions would
    // not be worth comparing.
    ASSERT_EQ(compiled.error_text(), "") << c.body;
    EXPECT_TRUE(matches_roles(compiled.code("//f"), c.code)) << c.body;
    EXPECT_EQ(yielded(compiled, "//f").ty.text(), c.type) << c.body;
  }
}

// Elements and fields as assignment targets: the value takes the element's
// type, an in-place operator reads the element through its subscript and
// stores where it read; a store reads nothing of its target.
TEST(Subscripts, ElementsAndFieldsAsTargets) {
  // The rows differ in when things are read. A plain store loads the value before it obtains the
  // key, while `+=` obtains the key first, reads the element with Getidx and reuses the same map
  // and key for Setidx.
  const struct {
    std::string statement;
    Lines code;
  } cases[] = {
      {"m[k] = 5",
       {"Obtain m Address(0)", "LoadPtr p Constant(0)", "Const v p", "Obtain k Address(1)", "Setidx m k v"}},
      {"m[k] += 1",
       {"Obtain m Address(0)", "Obtain k Address(1)", "Getidx e m k", "Pmake one", "Incr one", "Add s e one",
        "Setidx m k s"}},
      {"p.x = 3", {"LoadPtr c Constant(0)", "Const v c", "Obtain p Address(2)", "Copy t v", "Setfld p Slot(0) t"}},
  };
  for (const auto& c : cases) {
    Compiled compiled("class Point:\n    field x U256\n\nfunc f(m Map[String]U256, k String, p Point):\n    " +
                      c.statement + "\n");
    ASSERT_EQ(compiled.error_text(), "") << c.statement;
    EXPECT_TRUE(matches_roles(compiled.code("//f"), c.code)) << c.statement;
    // Both 5 and 3 must be stored as U256, the element's and field's type. The `+=` row loads no
    // constant, because its 1 is built with Pmake and Incr.
    for (const auto& [index, constant] : export_constants(compiled.module.constants)) {
      EXPECT_EQ(constant.type, "u256") << c.statement;
    }
  }
  // The operator looks at the type of the variable named, here the map, so a numeric element does
  // not help and the message quotes the map's type.
  EXPECT_EQ(Compiled("func f(m Map[String]U64, k String):\n    m[k]++\n").error_text(),
            "invalid type: ++ can only be used on numeric types, not: map[string]u64 at line 3 column 5");
  // ++ and -- name a variable: a field is none.
  EXPECT_EQ(Compiled("class Point:\n    field x U64\n\nfunc f(p Point):\n    p.x--\n").error_text(),
            "invalid target: Error at line 6 column 5");
}

// Builds the slice node by hand and calls the expression compiler directly, without going through
// a subscript.
TEST(Subscripts, ASliceOutsideBracketsIsRefused) {
  Compiled c("func f():\n    pass\n");
  parser::LocatedExpr slice{{2, 4}, std::nullopt, parser::expr::Slice{}};
  auto out = compiler::codegen_expr(slice, {c.module, FunctionId(0), "/", std::nullopt}, std::nullopt, {});
  ASSERT_FALSE(out);
  EXPECT_EQ(diagnostics::located_errors_text(out.error()),
            "invalid type: slice can't be used as expression outside of [index] at line 3 column 5");
}

// One register carries the answer through both paths. If the key exists, Haskey gives true, Not
// makes it false, the jump is not taken, and the second Not restores true before the jump to the
// end. If it is missing, Not gives true, the jump to `miss` is taken, and the Not there turns the
// result false.
TEST(Haskey, AMissingKeyJumpsOutFalseElseTheResultTurnsTrue) {
  Compiled c("func f(m Map[String]U64) -> (r Bool):\n    yield r m[\"a\"]?\n");
  ASSERT_EQ(c.error_text(), "");
  EXPECT_TRUE(
      matches_roles(c.code("//f"), {"Obtain m Address(0)", "LoadPtr p Constant(0)", "Const k p", "Haskey a m k",
                                    "Not a a", "LoadPtr j Label(miss)", "Jumpi j a", "Not a a", "LoadPtr j Label(end)",
                                    "Jump j", "Dest miss", "Not a a", "Dest end", "Yield a Address(0)"}));
  EXPECT_EQ(yielded(c, "//f").ty.text(), "bool");
}

// A map is asked with Haskey, an array by comparing the index with its length: a constant for a
// fixed array, Sizeof for a variable one. With several subscripts each level is tested before the
// next container is read, so the inner map is fetched only once its key is known to exist.
TEST(Haskey, KeysTakeTheMapsKeyTypeAndArraysCompareWithTheirLength) {
  const struct {
    std::string args;
    std::string test;
    Lines code;
  } cases[] = {
      // The key literal is a U256, as the map's keys.
      {"m Map[U256]Bool",
       "m[7]",
       {"Obtain m Address(0)", "LoadPtr p Constant(0)", "Const k p", "Haskey r m k", "Not r r", "LoadPtr j Label(miss)",
        "Jumpi j r"}},
      {"a [4]U64, i U64",
       "a[i]",
       {"Obtain a Address(0)", "LoadPtr p Constant(0)", "Const n p", "Obtain i Address(1)", "Lt r i n", "Not r r",
        "LoadPtr j Label(miss)", "Jumpi j r"}},
      {"a []U64, i U64",
       "a[i]",
       {"Obtain a Address(0)", "Sizeof n a", "Obtain i Address(1)", "Lt r i n", "Not r r", "LoadPtr j Label(miss)",
        "Jumpi j r"}},
      // The inner map is read between the two tests; m itself is not written.
      {"m Map[String]Map[U64]Bool, k String, i U64",
       "m[k][i]",
       {"Obtain m Address(0)", "Obtain k Address(1)", "Haskey r m k", "Not r r", "LoadPtr j Label(miss)", "Jumpi j r",
        "Getidx inner m k", "Obtain i Address(2)", "Haskey r inner i", "Not r r", "LoadPtr j Label(miss)",
        "Jumpi j r"}},
  };
  for (const auto& c : cases) {
    Compiled compiled("func f(" + c.args + ") -> (ok Bool):\n    yield ok " + c.test + "?\n");
    ASSERT_EQ(compiled.error_text(), "") << c.test;
    // Each row lists only its own tests; the shared ending is appended to a copy. In the nested
    // row both tests jump to the same `miss`, so one ending serves either failure.
    Lines code = c.code;
    for (const char* tail :
         {"Not r r", "LoadPtr j Label(end)", "Jump j", "Dest miss", "Not r r", "Dest end", "Yield r Address(0)"}) {
      code.emplace_back(tail);
    }
    EXPECT_TRUE(matches_roles(compiled.code("//f"), code)) << c.test;
  }
  Compiled u256("func f(m Map[U256]Bool) -> (ok Bool):\n    yield ok m[7]?\n");
  EXPECT_EQ(export_constants(u256.module.constants).at(0).type, "u256");
  Compiled sized("func f(a [4]U64) -> (ok Bool):\n    yield ok a[5]?\n");
  // Constant 0 is the array's length, because the length is loaded before the index is compiled.
  // It is a U64, the same type as the index it is compared with.
  EXPECT_EQ(export_constants(sized.module.constants).at(0), (ExportedConstant{"u64", "0x0304"}));
}

// Two separate refusals: an operand that is no subscript is quoted as its syntax node, while a
// subscript of something that is no collection is reported by the type of its base.
TEST(Haskey, OnlyASubscriptOfAMapOrArrayCanBeTested) {
  const struct {
    std::string body;
    std::string error;
  } cases[] = {
      {"func f(x U64) -> (r Bool):\n    yield r x?\n",
       "invalid type: inclusivity operator ? can only be used on maps and v/arrays, not on 'Name { id: \"x\" }' at "
       "line 3 column 13"},
      {"func f(x U64) -> (r Bool):\n    yield r x[1]?\n",
       "invalid type: inclusivity operator ? can only be used on maps and v/arrays, not on type 'u64' at line 3 "
       "column 13"},
  };
  for (const auto& c : cases) EXPECT_EQ(Compiled(c.body).error_text(), c.error) << c.body;
}

TEST(Attributes, AFieldIsReadFromItsSlot) {
  Compiled c(
      "class Point:\n    field x U64\n    field ok Bool\n\n"
      "func f(p Point) -> (r Bool):\n    yield r p.ok\n");
  ASSERT_EQ(c.error_text(), "");
  // `ok` is the second field declared, hence Slot(1): slots follow the order of declaration,
  // starting at 0.
  EXPECT_TRUE(matches_roles(c.code("//f"), {"Obtain p Address(0)", "Getfld r p Slot(1)", "Yield r Address(0)"}));
  EXPECT_EQ(yielded(c, "//f").ty.text(), "bool");
}

TEST(Attributes, Refusals) {
  const struct {
    std::string body;
    std::string error;
  } cases[] = {
      // The field lookup's error has no place of its own: the statement's.
      {"class Point:\n    field x U64\n\nfunc f(p Point) -> (r U64):\n    yield r p.missing\n",
       "variable not found: field missing not found at line 6 column 5"},
      {"func f(u U64) -> (r U64):\n    yield r u.y\n",
       "class error: attribute y not implemented for type u64 at line 3 column 13"},
  };
  for (const auto& c : cases) EXPECT_EQ(Compiled(c.body).error_text(), c.error) << c.body;
}

// The object is passed as argument slot 0, the place of `self`. The result comes back as an object
// whose slot 0 holds the one return value, so Getfld has to follow the call before the yield.
TEST(Attributes, AMethodOfTheObjectsClassIsCalledWithTheObject) {
  Compiled c(
      "class Rect:\n    field w U64\n    field h U64\n"
      "    method area(self) -> (a U64):\n        yield a self.w * self.h\n\n"
      "func f(p Rect) -> (r U64):\n    yield r (a)<- p.area()\n");
  ASSERT_EQ(c.error_text(), "");
  EXPECT_TRUE(matches_roles(c.code("//f"), {"Obtain p Address(0)", "Cargs A", "Setfld A Slot(0) p",
                                            "CallM O Slot(16) A", "Getfld a O Slot(0)", "Yield a Address(0)"}));
  EXPECT_EQ(yielded(c, "//f").ty.text(), "u64");
}

// In the arguments of a call on another object, self is still the caller:
// its fields are read with its own class's slots.
TEST(Attributes, SelfInTheArgumentsOfAnotherObjectsMethodIsTheCaller) {
  // `fit` would read the wrong field if `self` were resolved against the object being called. It
  // expects `r` at Address(1) and `self` at Address(0), and `k` goes into argument slot 1, behind
  // the object.
  Compiled c(
      "class Rect:\n    field w U64\n    field h U64\n"
      "    method scale(self, k U64) -> (a U64):\n        yield a self.h * k\n\n"
      "class Frame:\n    field h U64\n    field inner Rect\n"
      "    method fit(self, r Rect) -> (a U64):\n        yield a (a)<- r.scale(k: self.h)\n"
      "    method deep(self, r Rect) -> (a U64):\n        yield a (a)<- r.scale(k: self.inner.w)\n");
  // Also covers `deep`, whose instructions are not compared: only Frame has a field `inner`, so
  // looking it up in Rect would end in an error here.
  ASSERT_EQ(c.error_text(), "");
  // Frame's h is its slot 0, Rect's h its slot 1.
  EXPECT_TRUE(matches_roles(c.code("Frame/fit"), {"Obtain r Address(1)", "Cargs A", "Setfld A Slot(0) r",
                                                  "Obtain s Address(0)", "Getfld h s Slot(0)", "Setfld A Slot(1) h",
                                                  "CallM O Slot(16) A", "Getfld a O Slot(0)", "Yield a Address(0)"}));
}

// The slot given to CallM is the method's code in the standard table, 22 for HasPrefix on a
// string. The argument is passed without a name here, which works because the variable is itself
// called `prefix`.
TEST(Attributes, AStandardMethodIsCalledOnTheValue) {
  Compiled c("func f(t, prefix String) -> (r Bool):\n    yield r t.HasPrefix(prefix)\n");
  ASSERT_EQ(c.error_text(), "");
  EXPECT_TRUE(matches_roles(c.code("//f"), {"Obtain t Address(0)", "Cargs a", "Obtain p Address(1)",
                                            "Setfld a Slot(0) t", "Setfld a Slot(1) p", "Cargs b", "CallM b Slot(22) a",
                                            "Getfld r b Slot(0)", "Copy b b", "Copy r r", "Yield r Address(0)"}));
  // The variable is now called `q`, so it needs the explicit name `prefix:`, while a literal is
  // accepted without one.
  for (const char* accepted : {"t.HasPrefix(prefix: q)", "t.HasPrefix(\"ab\")", "t.Slice(x: 1, y: 2)"}) {
    Compiled ok("func f(t, q String) -> (r Bool):\n    var s = " + std::string(accepted) + "\n    yield r true\n");
    EXPECT_EQ(ok.error_text(), "") << accepted;
  }
}

// An argument's name is checked against the table's parameter name, so the bare variable `q` is
// refused. Two wrong names are joined into one message, with positions counted from 0, and a
// method unknown to the receiver's type is a class error, as ToU64 is on a value that is already
// U64.
TEST(Attributes, AStandardMethodsArgumentsAreCountedAndNamed) {
  const struct {
    std::string call;
    std::string error;
  } cases[] = {
      {"t.HasPrefix(q)", "invalid argument no argument name provided for argument prefix at position 0"},
      {"t.HasPrefix(suffix: q)", "invalid argument expected argument name prefix at position 0, called with suffix"},
      {"t.Slice(a: 1, b: 2)",
       "invalid argument expected argument name x at position 0, called with a; expected argument name y at "
       "position 1, called with b"},
      {"t.HasPrefix()", "invalid argument standard function HasPrefix requires 1 arguments, called with 0"},
      {"t.Foo()", "class error: Foo is not defined for type string"},
      {"n.ToU64()", "class error: ToU64 is not defined for type u64"},
  };
  for (const auto& c : cases) {
    Compiled compiled("func f(t, q String, n U64) -> (r Bool):\n    var s = " + c.call + "\n");
    // The shared suffix is the start of the call: `var s = ` begins at column 5 and takes eight
    // characters, which puts the receiver at column 13 in every row.
    EXPECT_EQ(compiled.error_text(), c.error + " at line 3 column 13") << c.call;
  }
}

}  // namespace
}  // namespace codegen
