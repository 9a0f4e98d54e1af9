/*
 * Compiles small programs whose last function calls others, then checks the instructions and error
 * texts that come out. with_body puts one function after a fixed set of callees, so routine
 * numbers and error lines can be worked out for a case. OnObject instead compiles single
 * expressions straight into an existing function, with an object register as the receiver, and
 * looks only at the instructions added by them. The expected listings follow the order of the
 * callees and the exact columns of the source strings, so an edit to a shared source string can
 * shift them.
 */
#include "codegen/compiler/call_expr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/compiler/codegen_expr.h"
#include "codegen/compiler/tests/body_fixture.h"
#include "codegen/tests/module_fixture.h"

namespace codegen {
namespace {

using testing::Compiled;
using testing::matches_roles;

// The order fixes the routine numbers in the listings: twice is Routine(0) and g, the fourth, is
// Routine(3). A callee inserted in front of another shifts its number, and an added line moves the
// error lines too.
constexpr const char* kCallees =
    "func twice(x U64) -> (y U64):\n    yield y x * 2\n"
    "func three() -> (a U64, b Bool, c String):\n    pass\n"
    "func none():\n    pass\n"
    "endpoint invokable g(x U64) -> (y U64):\n    yield y x\n";

// The callees, then a function whose body is the given lines; the body
// begins at line 11 of the file.
Compiled with_body(const std::string& head, const std::string& lines) {
  return Compiled(std::string(kCallees) + head + "\n" + lines);
}

TEST(CallExpression, EachReturnIsReadIntoARegisterOfItsDeclaredType) {
  Compiled c = with_body("func f() -> (r U64):", "    yield r (y)<- twice(x: 1)\n");
  ASSERT_EQ(c.error_text(), "");
  const auto& code = c.code("//f");
  EXPECT_TRUE(matches_roles(code, {"Cargs A", "Pmake I", "Incr I", "Setfld A Slot(0) I", "LoadPtr Q Routine(0)",
                                   "CallR O Q A", "Getfld Y O Slot(0)", "Yield Y Address(0)"}));
  // Instruction 5 is the call, whose one output register holds the returns bundled together;
  // instruction 6 reads slot 0 of that bundle into a plain U64 register.
  EXPECT_EQ(testing::written(c.module, code, 6).ty, CodegenType(TypeKind::U64));
  EXPECT_EQ(testing::reg(c.module, code[5].reg(0).id()).ty, CodegenType::callargs({CodegenType(TypeKind::U64)}));

  Compiled many = with_body("func f() -> (r Bool):", "    yield r (a, b, c)<- three()\n");
  // Three registers are one too many for a yield, after they were read.
  EXPECT_EQ(many.error_text(),
            "invalid function: only expressions that return 1 output are allowed at line 11 column 13");
  // The program is refused, yet what was emitted before the refusal stays in the function: Cargs,
  // LoadPtr and CallR, then one Getfld for each of the three returns.
  const auto& read = many.code("//f");
  ASSERT_EQ(read.size(), 6u);
  const char* types[] = {"u64", "bool", "string"};
  // The read of return i is at index 3 + i and takes slot i, so index 5 reads slot 2, the string
  // c.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(read[3 + i].info().name, std::string_view("Getfld"));
    EXPECT_EQ(read[3 + i].slot().value, i);
    EXPECT_EQ(testing::written(many.module, read, 3 + i).ty.text(), types[i]);
  }
}

// A wrong count is placed at the call itself and a wrong name at that name. In `yield r (a, b)<-
// three()` the callee starts at column 22, while the z of `yield r (z)<- twice(x: 1)` is at column
// 14. Positions in the name message count from 0.
TEST(CallExpression, OutputsAreTheReturnNamesInOrder) {
  const struct {
    std::string head;
    std::string line;
    std::string error;
  } cases[] = {
      {"func f() -> (r U64):", "    yield r twice(x: 1)",
       "invalid argument function twice returns 1 values, called with 0 return names at line 11 column 13"},
      {"func f() -> (r U64):", "    yield r (z)<- twice(x: 1)",
       "invalid argument function 'twice' returns value named 'y' at position 0, used output 'z' at line 11 column 14"},
      {"func f() -> (r Bool):", "    yield r (b, a, c)<- three()",
       "invalid argument function 'three' returns value named 'a' at position 0, used output 'b' at line 11 column 14"},
      {"func f() -> (r Bool):", "    yield r (a, b)<- three()",
       "invalid argument function three returns 3 values, called with 2 return names at line 11 column 22"},
      // No register to use as an operand.
      {"func f() -> (r U64):", "    yield r none()",
       "invalid function: only expressions that return 1 output are allowed at line 11 column 13"},
      {"func f() -> (r U64):", "    yield r (y)<- g(x: 1)",
       "invalid function: only local functions can be called, 'g' is 'invokable' at line 11 column 13"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(with_body(c.head, c.line + "\n").error_text(), c.error) << c.line;
  }
}

TEST(CallExpression, ACallOfANonLocalFunctionKeepsItsInstructions) {
  // The listing has no Getfld after CallR: the refusal comes once the call is emitted and before
  // its return is read.
  Compiled c = with_body("func f() -> (r U64):", "    yield r (y)<- g(x: 1)\n");
  EXPECT_TRUE(matches_roles(
      c.code("//f"), {"Cargs A", "Pmake I", "Incr I", "Setfld A Slot(0) I", "LoadPtr Q Routine(3)", "CallR O Q A"}));
}

TEST(CallExpression, TheCalledNameChoosesTheCompiler) {
  // A row gives either a kind or an error. The failed lookup of u64 is placed at the yield
  // statement, column 5, whereas the argument count errors are placed at the value, column 13.
  const struct {
    std::string head;
    std::string value;
    // An instruction only that compiler emits, or the error.
    std::string kind;
    std::string error;
  } cases[] = {
      {"func f(s String) -> (r U64):", "len(s)", "Len", ""},
      {"func f(s String) -> (r Bool):", "Bool(s, s)", "",
       "invalid argument '__bool__' expects exactly one argument at line 11 column 13"},
      {"func f(s String) -> (r U64):", "U64(s)", "CallM", ""},
      {"func f(s String) -> (r U64):", "U64(s, s)", "",
       "invalid argument type conversion functions take 1 argument, 2 given at line 11 column 13"},
      {"func f() -> (r U256):", "fuel()", "Fuel", ""},
      {"func f(s Bytes) -> (r U256):", "keccak(data: s)", "CallB", ""},
      // Names are exact: anything else is a function of the module.
      {"func f(s String) -> (r U64):", "u64(s)", "", "function not found: u64 at line 11 column 5"},
  };
  for (const auto& c : cases) {
    Compiled compiled = with_body(c.head, "    yield r " + c.value + "\n");
    EXPECT_EQ(compiled.error_text(), c.error) << c.value;
    // Rows that expect an error leave kind empty, as there is no instruction to look for.
    if (c.kind.empty()) continue;
    bool found = false;
    for (const CodegenInstruction& i : compiled.code("//f")) found = found || i.info().name == c.kind;
    EXPECT_TRUE(found) << c.value << "\n" << testing::detail::listing(compiled.code("//f"));
  }
}

// Calls compiled on an object, as a method call on it reaches them.
struct OnObject {
  explicit OnObject(const std::string& body) : c(std::string(kCallees) + body) {
    EXPECT_EQ(c.error_text(), "");
    f = c.function("//f").id;
    obj = create_register(c.module, CodegenType::class_named("C"), std::nullopt);
    // Measured last, so that code() leaves out what the body of f had already produced.
    before = c.code("//f").size();
  }

  // The text is parsed as the only statement of a throwaway function, but its expression is
  // compiled into f. Variables are therefore those of f, such as its parameter data.
  compiler::ExprResult call(const std::string& text) {
    auto file = parser::parse_program("mirel m\nfunc t():\n    " + text + "\n");
    EXPECT_TRUE(file.has_value()) << text;
    const auto& t = std::get<parser::stmt::FunctionDef>(file->body.at(0).node);
    const auto& expression = std::get<parser::stmt::Expr>(t.body.at(0).node).value;
    return compiler::codegen_expr(expression, {c.module, f, "C", std::nullopt}, obj, {});
  }

  std::vector<CodegenInstruction> code() const {
    const auto& all = c.code("//f");
    return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
  }

  Compiled c;
  FunctionId f;
  RegisterId obj;
  std::size_t before = 0;
};

// Ordinary methods are numbered from 16 by their position in the class. __len__ takes the first
// position but is called through slot 10, so get, the second, has 17; reordering the methods
// changes the expected Slot(17).
constexpr const char* kClass =
    "class C:\n"
    "    field n U64\n"
    "    method __len__(self) -> (n U64):\n        yield n 1\n"
    "    method get(self, k U64) -> (v U64):\n        yield v k\n"
    "func f(data Bytes):\n    pass\n";

TEST(CallExpression, OnAnObjectMethodsAndSpecialMethodsAreCalledAndTheirReturnsRead) {
  OnObject o(kClass);
  auto special = o.call("len()");
  ASSERT_TRUE(special.has_value()) << diagnostics::located_errors_text(special.error());
  auto method = o.call("(v)<- get(k: 2)");
  ASSERT_TRUE(method.has_value()) << diagnostics::located_errors_text(method.error());
  // In both calls the object fills slot 0 as self, which puts the written argument k into slot 1.
  // The call of len needs no output names, while get is written with its v.
  EXPECT_TRUE(matches_roles(o.code(), {"Cargs A", "Setfld A Slot(0) R", "CallM O Slot(10) A", "Getfld N O Slot(0)",
                                       "Cargs B", "Setfld B Slot(0) R", "LoadPtr C Constant(0)", "Const K C",
                                       "Setfld B Slot(1) K", "CallM P Slot(17) B", "Getfld V P Slot(0)"}))
      << "";
  EXPECT_EQ(special->size(), 1u);
  EXPECT_EQ(method->size(), 1u);
}

TEST(CallExpression, OnAnObjectALibraryNameIgnoresTheObject) {
  OnObject o(kClass);
  auto hashed = o.call("sha256(data)");
  ASSERT_TRUE(hashed.has_value()) << diagnostics::located_errors_text(hashed.error());
  // Slot 0 holds data, the first parameter of f, and no Setfld passes the object, unlike in a
  // method call.
  EXPECT_TRUE(matches_roles(o.code(), {"Cargs A", "Obtain D Address(0)", "Setfld A Slot(0) D", "LoadPtr P Constant(0)",
                                       "CallB O P A", "Getfld H O Slot(0)"}));
}

// The declared names serve as the output list, so they must equal the names of the returns. `var
// y` fits twice, but q in third place is compared with c, position 2. The error is placed at the
// call, column 19 of the second body line.
TEST(CallExpression, DeclarationsGiveTheirNamesAsOutputs) {
  Compiled c = with_body("func f(n U64, v U64) -> (r U64):",
                         "    var y = twice(x: n)\n"
                         "    var a, b, q = three()\n"
                         "    yield r y\n");
  EXPECT_EQ(
      c.error_text(),
      "invalid argument function 'three' returns value named 'c' at position 2, used output 'q' at line 12 column "
      "19");
  Compiled ok = with_body("func f(n U64) -> (r U64):",
                          "    var y = twice(x: n)\n"
                          "    var a, b, c = three()\n"
                          "    yield r y\n");
  EXPECT_EQ(ok.error_text(), "");
}

}  // namespace
}  // namespace codegen
