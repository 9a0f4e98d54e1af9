/*
 * Checks how a call becomes instructions, both as an expression and as a statement that stores the
 * returns into targets. Calls compiles the shared module, then feeds separately parsed snippets to
 * the compiler as if they stood in f, and code() gives back what they appended. The tests go from
 * plain functions to calls on a receiver, malformed trees and call statements. Because a snippet
 * has its own three-line file, the positions in the errors refer to the snippet and not to the
 * module.
 */
#include "codegen/compiler/call.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/compiler/codegen_expr.h"
#include "codegen/compiler/tests/body_fixture.h"
#include "codegen/tests/module_fixture.h"
#include "parser/parse.h"

namespace codegen {
namespace {

using testing::Compiled;
using testing::matches_roles;

// Callees of every shape, and a caller f whose body declares the variables
// that call statements store into.
constexpr const char* kModule =
    "func none():\n    pass\n"
    "func one(x U64):\n    pass\n"
    "func pair(a U64, b U64):\n    pass\n"
    "func give(v U64) -> (r U64):\n    yield r v\n"
    "func split(v U64) -> (a U64, b U64):\n    yield a v\n    yield b v\n"
    "func other(v U64) -> (z U64):\n    yield z v\n"
    "endpoint invokable g():\n    pass\n"
    "class C:\n"
    "    field n U64\n"
    "    method m(self, a U64):\n        pass\n"
    "    method __len__(self) -> (n U64):\n        yield n 1\n"
    "func f(x U64, y U64):\n"
    "    var r U64\n"
    "    var a U64\n"
    "    var b U64\n"
    "    var m Map[String]U64\n";

// The call of an expression statement written at line 3 of its file.
parser::LocatedExpr call_of(const std::string& text) {
  // The text starts at column 5, so in `(a)<- split(v: 1)` the callee is at column 11, which is
  // where the expected errors place a wrong number of return names.
  auto file = parser::parse_program("mirel m\nfunc t():\n    " + text + "\n");
  EXPECT_TRUE(file.has_value()) << text;
  // EXPECT_TRUE does not leave the function, so without this return the next line would read from
  // an empty result.
  if (!file) return {};
  const auto& t = std::get<parser::stmt::FunctionDef>(file->body.at(0).node);
  return std::get<parser::stmt::Expr>(t.body.at(0).node).value;
}

// Compiles calls into f of kModule, after the code its body already has.
struct Calls {
  // Routine numbers follow the order of the functions in kModule: none is 0, pair 2, give 3, split
  // 4 and g 6. The parameters x and y of f are Address(0) and Address(1).
  Calls() : c(kModule) {
    EXPECT_EQ(c.error_text(), "");
    f = c.function("//f").id;
    before = c.code("//f").size();
  }

  // With a receiver, class_path says where the called name is looked up: "C" finds the methods of
  // that class, while the default "/" finds functions of the module.
  diagnostics::LocatedResult<compiler::EmittedCall> call(const std::string& text,
                                                         std::optional<RegisterId> receiver = std::nullopt,
                                                         std::string_view class_path = "/") {
    return compiler::codegen_call({c.module, f, class_path, std::nullopt}, call_of(text), receiver);
  }

  // The targets, the output names and the output list inside the call text are given separately,
  // so that a case can make them disagree.
  diagnostics::LocatedResult<void> statement(const std::vector<std::string>& targets,
                                             const std::vector<std::string>& outputs, const std::string& text) {
    std::vector<parser::LocatedExpr> trees;
    for (const std::string& target : targets) trees.push_back(call_of(target));
    return compiler::codegen_call_stmt({c.module, f, "/", std::nullopt}, trees, outputs, call_of(text), std::nullopt);
  }

  // What the calls appended.
  std::vector<CodegenInstruction> code() const {
    // The result is a copy, so a listing taken earlier stays as it was while further calls append
    // to f.
    const auto& all = c.code("//f");
    return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
  }

  RegisterId object() { return create_register(c.module, CodegenType::class_named("C"), std::nullopt); }
  FunctionId id(std::string_view path) const { return c.function(path).id; }

  Compiled c;
  FunctionId f;
  std::size_t before = 0;
};

std::string text_of(const diagnostics::LocatedErrors& errors) { return diagnostics::located_errors_text(errors); }

TEST(Call, WithoutArgumentsOrReturnsItIsCargsLoadPtrCallR) {
  Calls k;
  ASSERT_TRUE(k.statement({}, {}, "none()").has_value());
  const auto code = k.code();
  EXPECT_TRUE(matches_roles(code, {"Cargs A", "LoadPtr Q Routine(0)", "CallR O Q A"}));
  // CallR writes an output register even when nothing is returned. Its type is then a callargs
  // without members, the same type as that of the empty arguments.
  EXPECT_EQ(testing::reg(k.c.module, code[2].reg(0).id()).ty, CodegenType::callargs());
  EXPECT_EQ(testing::reg(k.c.module, code[0].reg(0).id()).ty, CodegenType::callargs());
  EXPECT_EQ(testing::reg(k.c.module, code[1].reg(0).id()).ty, CodegenType(TypeKind::Address));
}

TEST(Call, ACalleeIsRecordedOnceAmongTheCallersDependencies) {
  Calls k;
  ASSERT_TRUE(k.call("one(x)").has_value());
  ASSERT_TRUE(k.call("none()").has_value());
  ASSERT_TRUE(k.call("one(x: 2)").has_value());
  // The list keeps the order of the first calls, and the second call of `one` adds nothing to it.
  EXPECT_EQ(k.c.function("//f").functions, (std::vector<FunctionId>{k.id("//one"), k.id("//none")}));
}

TEST(Call, ArgumentsGoByNameInTheParametersOrder) {
  Calls k;
  auto called = k.call("pair(a: y, b: 1)");
  ASSERT_TRUE(called.has_value()) << text_of(called.error());
  EXPECT_EQ(called->callee, k.id("//pair"));
  // The slot is the position of the parameter, so a goes to slot 0 and b to slot 1. The value y is
  // the second parameter of f, hence Address(1).
  const auto code = k.code();
  EXPECT_TRUE(matches_roles(code, {"Cargs A", "Obtain Y Address(1)", "Setfld A Slot(0) Y", "Pmake I", "Incr I",
                                   "Setfld A Slot(1) I", "LoadPtr Q Routine(2)", "CallR O Q A"}));
  // The result hands on the register that CallR writes, which is what the returns are read from.
  EXPECT_EQ(code.back().reg(0).id(), called->outputs);
  const CodegenType u64(TypeKind::U64);
  EXPECT_EQ(testing::reg(k.c.module, code[0].reg(0).id()).ty, CodegenType::callargs({u64, u64}));
}

// A label may be left out for a variable that is named like the parameter, so `one(x)` passes
// while `one(y)` and `one(1)` do not. Labels do not reorder anything: `pair(b: 2, a: 1)` fails at
// its first argument. Argument positions in the messages count from 1. The error for `nope()`
// carries no place at this level.
TEST(Call, ArgumentAndOutputMisfitsArePlacedAtTheName) {
  const struct {
    std::string call;
    std::string error;
  } cases[] = {
      {"one(x)", ""},
      {"one(x: 1)", ""},
      {"(a, b)<- split(v: 1)", ""},
      {"one(y)",
       "invalid argument function one expects explicit name for argument x at position 1, variable y doesn't match "
       "at line 3 column 5"},
      {"one(1)", "invalid argument function one expects explicit name for argument x at position 1 at line 3 column 5"},
      {"one(x: 1, z: 2)", "invalid argument function one has 1 arguments, called with 2 arguments at line 3 column 5"},
      {"pair(b: 2, a: 1)", "invalid argument function pair expects argument a, called with b at line 3 column 5"},
      {"pair(a: 1, 2)",
       "invalid argument function pair expects explicit name for argument b at position 2 at line 3 column 5"},
      {"give(v: 1)", "invalid argument function give returns 1 values, called with 0 return names at line 3 column 5"},
      {"(a)<- split(v: 1)",
       "invalid argument function split returns 2 values, called with 1 return names at line 3 column 11"},
      {"nope()", "function not found: nope"},
      {"one(x: (a, b)<- split(v: 1))",
       "invalid function: only expressions that return 1 output are allowed at line 3 "
       "column 12"},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh module, since a failed call can leave instructions behind in f.
    Calls k;
    auto called = k.call(c.call);
    EXPECT_EQ(called ? "" : text_of(called.error()), c.error) << c.call;
  }
}

TEST(Call, OnAReceiverItIsAMethodOfTheClassWithTheReceiverFirst) {
  Calls k;
  const RegisterId obj = k.object();
  auto called = k.call("m(a: 1)", obj, "C");
  ASSERT_TRUE(called.has_value()) << text_of(called.error());
  const auto code = k.code();
  EXPECT_TRUE(matches_roles(
      code, {"Cargs A", "Setfld A Slot(0) R", "Pmake I", "Incr I", "Setfld A Slot(1) I", "CallM O Slot(16) A"}));
  // The listing does not say which register R is, so the operand is compared with the receiver
  // itself.
  EXPECT_EQ(code[1].reg(2).id(), obj);
  EXPECT_EQ(testing::reg(k.c.module, code[0].reg(0).id()).ty,
            CodegenType::callargs({CodegenType::class_named("C"), CodegenType(TypeKind::U64)}));
  // A method is reached through its slot in the class and not through a loaded routine pointer,
  // and it is not entered among the functions f depends on.
  EXPECT_TRUE(k.c.function("//f").functions.empty());

  // `self` counts: with another number of arguments the count is off by it.
  auto extra = k.call("m(a: 1, b: 2)", obj, "C");
  ASSERT_FALSE(extra.has_value());
  EXPECT_EQ(text_of(extra.error()),
            "invalid argument function m has 2 arguments, called with 2 arguments at line 3 column 5");
  // The lookup goes by the class path, so the message names class C; like the one for an unknown
  // function, it has no place.
  auto unknown = k.call("zz()", obj, "C");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(text_of(unknown.error()), "class error: unknown method zz on class C");
  // A function that takes no `self` is no method to call on an object.
  auto plain = k.call("one(x: 1)", obj, "/");
  ASSERT_FALSE(plain.has_value());
  EXPECT_EQ(text_of(plain.error()), "invalid function: one is not a method at line 3 column 5");
}

// The short and the full spelling both lead to C/__len__ and to the same three instructions. The
// slot is 10, although __len__ is the second method of C, because special methods do not use the
// numbering from 16 that gives m its slot.
TEST(Call, ABuiltinNameOnAReceiverCallsTheSpecialMethodWithTheReceiverAsSelf) {
  Calls k;
  const RegisterId obj = k.object();
  for (const char* name : {"len()", "__len__()"}) {
    // Both spellings append to the same f, so start marks where the instructions of this round
    // begin.
    const std::size_t start = k.code().size();
    auto called = k.call(name, obj, "C");
    ASSERT_TRUE(called.has_value()) << name << ": " << text_of(called.error());
    EXPECT_EQ(called->callee, k.id("C/__len__"));
    const auto code = k.code();
    EXPECT_TRUE(matches_roles({code.begin() + static_cast<std::ptrdiff_t>(start), code.end()},
                              {"Cargs A", "Setfld A Slot(0) R", "CallM O Slot(10) A"}))
        << name;
  }
}

TEST(Call, AnArgumentCallIsAnOrdinaryCallEvenOnAReceiver) {
  Calls k;
  const RegisterId obj = k.object();
  // `give` is no method of C: the argument's call finds the module's one.
  auto called = k.call("m(a: (r)<- give(v: 1))", obj, "C");
  ASSERT_TRUE(called.has_value()) << text_of(called.error());
  // The inner call is compiled between the two Setfld of the outer one. The receiver is already in
  // slot 0 of A when give gets its own arguments G, and the value V read from its result then
  // fills slot 1 of A.
  EXPECT_TRUE(matches_roles(k.code(), {"Cargs A", "Setfld A Slot(0) R", "Cargs G", "Pmake I", "Incr I",
                                       "Setfld G Slot(0) I", "LoadPtr Q Routine(3)", "CallR P Q G",
                                       "Getfld V P Slot(0)", "Setfld A Slot(1) V", "CallM O Slot(16) A"}));
  // Only give becomes a dependency; the outer call of the method m adds none.
  EXPECT_EQ(k.c.function("//f").functions, std::vector<FunctionId>{k.id("//give")});
}

TEST(Call, OnlyACallOfANameIsCompiled) {
  Calls k;
  auto not_call = compiler::codegen_call({k.c.module, k.f, "/", std::nullopt}, call_of("x"), std::nullopt);
  ASSERT_FALSE(not_call.has_value());
  EXPECT_EQ(text_of(not_call.error()), "invalid function: x is not a function at line 3 column 5");

  // To get a call whose callee is no name, the callee of a parsed call is replaced by the literal
  // 7.
  parser::LocatedExpr odd = call_of("one(x)");
  *std::get<parser::expr::Call>(odd.node).func = call_of("7");
  auto as_call = compiler::codegen_call({k.c.module, k.f, "/", std::nullopt}, odd, std::nullopt);
  ASSERT_FALSE(as_call.has_value());
  EXPECT_EQ(text_of(as_call.error()), "invalid function: constant_number_7 is not a function name at line 3 column 5");
  // Given the same tree, codegen_expr fails with a message of its own. The middle of that text
  // prints the tree, so only the start and the end are compared.
  auto as_expression = compiler::codegen_expr(odd, {k.c.module, k.f, "/", std::nullopt}, std::nullopt, {});
  ASSERT_FALSE(as_expression.has_value());
  const std::string text = text_of(as_expression.error());
  EXPECT_TRUE(text.starts_with("invalid function: invalid function name: Located {")) << text;
  EXPECT_TRUE(text.ends_with(" at line 3 column 5")) << text;
  // None of the three attempts got as far as emitting an instruction.
  EXPECT_TRUE(k.code().empty());
}

TEST(CallStatement, OutputsAreStoredIntoTargetsNamedLikeTheReturns) {
  Calls k;
  auto stored = k.statement({"a", "b"}, {"a", "b"}, "(a, b)<- split(v: x)");
  ASSERT_TRUE(stored.has_value()) << text_of(stored.error());
  const auto code = k.code();
  // The two Getfld end the listing: no further instruction is needed to move the values into a and
  // b. Slot 0 belongs to a and slot 1 to b, the order in which split declares its returns.
  EXPECT_TRUE(matches_roles(code, {"Cargs A", "Obtain X Address(0)", "Setfld A Slot(0) X", "LoadPtr Q Routine(4)",
                                   "CallR O Q A", "Getfld VA O Slot(0)", "Getfld VB O Slot(1)"}));
  const CodegenType u64(TypeKind::U64);
  EXPECT_EQ(testing::reg(k.c.module, code[4].reg(0).id()).ty, CodegenType::callargs({u64, u64}));
}

// The targets must match the returns of the callee in number, name and order. The target `m["k"]`
// is no plain variable and has no name to show, which leaves the gap after `called with`. For
// `(q)<- none()` the output list in the call fails before the targets are compared, hence column
// 11.
TEST(CallStatement, ChecksTheCalleeAndTheTargets) {
  const struct {
    std::vector<std::string> targets;
    std::vector<std::string> outputs;
    std::string call;
    std::string error;
  } cases[] = {
      {{}, {}, "none()", ""},
      {{"r"}, {"r"}, "(r)<- give(v: 1)", ""},
      {{}, {}, "g()", "invalid function: only local functions can be called, 'g' is 'invokable' at line 3 column 5"},
      {{"m[\"k\"]"},
       {"r"},
       "(r)<- give(v: 1)",
       "invalid argument function give returns output r, called with  at line 3 column 5"},
      {{"b", "a"},
       {"b", "a"},
       "(a, b)<- split(v: 1)",
       "invalid argument function split returns output a, called with b at line 3 column 5"},
      {{"r", "a"},
       {"r"},
       "(r)<- give(v: 1)",
       "invalid argument function give returns 1 values, called with 2 targets at line 3 column 5"},
      {{"r"},
       {},
       "none()",
       "invalid argument function none returns 0 values, called with 1 targets at line 3 column 5"},
      {{"q"},
       {"q"},
       "(q)<- none()",
       "invalid argument function none returns 0 values, called with 1 return names at line 3 column 11"},
  };
  for (const auto& c : cases) {
    Calls k;
    auto stored = k.statement(c.targets, c.outputs, c.call);
    EXPECT_EQ(stored ? "" : text_of(stored.error()), c.error) << c.call;
  }
}

// The test for a local callee comes after the call is emitted, so f is not unchanged after this
// error: the three instructions stay in it.
TEST(CallStatement, ARefusedCallKeepsItsInstructions) {
  Calls k;
  ASSERT_FALSE(k.statement({}, {}, "g()").has_value());
  EXPECT_TRUE(matches_roles(k.code(), {"Cargs A", "LoadPtr Q Routine(6)", "CallR O Q A"}));
}

// The return of other is itself named z, so the comparison of names passes. What fails is the
// lookup of the target, as f has no variable z.
TEST(CallStatement, ATargetThatNamesNoVariableFailsAtTheTarget) {
  Calls k;
  auto stored = k.statement({"z"}, {"z"}, "(z)<- other(v: 1)");
  ASSERT_FALSE(stored.has_value());
  EXPECT_EQ(text_of(stored.error()), "variable not found: z at line 3 column 5");
}

}  // namespace
}  // namespace codegen
