/*
 * Checks how calls of standard functions compile, both as methods on a receiver and as plain
 * calls. A Declared object holds the parsed source, and standard_call(i) compiles the call in the
 * i-th yield. Its code grows from call to call within one test, so an argument obtained earlier
 * isn't obtained again and the order of calls matters. General methods go through an input and an
 * output object around CallM, while conversions and lengths become a single instruction or none.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/compiler/standard_call.h"
#include "codegen/compiler/tests/body_fixture.h"
#include "codegen/compiler/tests/declared_fixture.h"
#include "codegen/tests/fixture.h"

namespace codegen {
namespace {

using namespace codegen::testing;
using compiler::method_arguments;

// The names leave out the receiver. That holds for join without one too: its first value takes the
// receiver's place, so just other is listed.
TEST(MethodArguments, BuiltinsFirstThenTheReceiversMethods) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(method_arguments(T(TypeKind::String), "HasPrefix"), Names{"prefix"});
  EXPECT_EQ(method_arguments(T(TypeKind::String), "Slice"), (Names{"x", "y"}));
  EXPECT_EQ(method_arguments(std::nullopt, "join"), Names{"other"});
  EXPECT_EQ(method_arguments(T(TypeKind::String), "len"), Names{});
  EXPECT_EQ(method_arguments(T(TypeKind::U64), "__len__"), Names{});
  // An unknown name, a String method without a receiver and a String method on a U64 all give the
  // same error.
  for (const auto& [receiver, name] : std::vector<std::pair<std::optional<CodegenType>, std::string>>{
           {std::nullopt, "foo"}, {std::nullopt, "HasPrefix"}, {T(TypeKind::U64), "HasPrefix"}}) {
    auto names = method_arguments(receiver, name);
    ASSERT_FALSE(names) << name;
    EXPECT_EQ(message(names.error()), "invalid function: " + name + " is not a builtin function");
  }
}

// The receiver goes into slot 0 of the input object and the arguments into the slots after it. The
// slots are filled once the argument has been obtained, and the result is read from slot 0 of the
// output object.
TEST(StandardCall, MethodCallPassesReceiverAndArgumentsThroughTwoObjects) {
  Declared d("func f(s, p String) -> (ok Bool):\n    yield ok s.HasPrefix(p)\n");
  auto r = d.standard_call(0);
  ASSERT_TRUE(r) << errors_text(r.error());
  ASSERT_EQ(r->size(), 1u);
  EXPECT_TRUE(matches_roles(d.code(), {"Obtain s Address(0)", "Cargs A", "Obtain p Address(1)", "Setfld A Slot(0) s",
                                       "Setfld A Slot(1) p", "Cargs B", "CallM B Slot(22) A", "Getfld r B Slot(0)",
                                       "Copy B B", "Copy r r"}));
  // The last instruction is the Copy of the result onto itself, so its register must be the one
  // handed back.
  EXPECT_EQ(d.code().back().reg(0).id(), r->front());
  EXPECT_EQ(d.type(r->front()), "bool");
  // Indices 1 and 5 are the two Cargs instructions; their register types list the slot types in
  // order.
  const RegisterId inputs = d.code()[1].reg(0).id();
  const RegisterId outputs = d.code()[5].reg(0).id();
  EXPECT_EQ(d.reg(inputs).ty, CodegenType::callargs({T(TypeKind::String), T(TypeKind::String)}));
  EXPECT_EQ(d.reg(outputs).ty, CodegenType::callargs({T(TypeKind::Bool)}));
}

// s itself isn't the result: the new string comes out of the output object like any other method
// result.
TEST(StandardCall, SetAnswersTheUpdatedCopy) {
  // The second argument is a literal: it takes the parameter's type.
  Declared d("func f(s String) -> (t String):\n    yield t s.Set(0, \"x\")\n");
  auto r = d.standard_call(0);
  ASSERT_TRUE(r) << errors_text(r.error());
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ(d.type(r->front()), "string");
  const RegisterId inputs = d.code()[1].reg(0).id();
  EXPECT_EQ(d.reg(inputs).ty, CodegenType::callargs({T(TypeKind::String), T(TypeKind::U64), T(TypeKind::String)}));
  EXPECT_EQ(d.code().back().info().name, "Copy");
}

// With no receiver the input object is made before anything is obtained, and a fills slot 0 where
// a receiver would go. The result type follows a, so joining two strings gives a string.
TEST(StandardCall, JoinTakesTheFirstValuesType) {
  Declared d("func f(a, b String, n U64) -> (r String):\n    yield r join(a, b)\n    yield r join(a, n)\n");
  auto r = d.standard_call(0);
  ASSERT_TRUE(r) << errors_text(r.error());
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ(d.type(r->front()), "string");
  EXPECT_TRUE(matches_roles(d.code(), {"Cargs A", "Obtain a Address(0)", "Obtain b Address(1)", "Setfld A Slot(0) a",
                                       "Setfld A Slot(1) b", "Cargs B", "CallM B Slot(3) A", "Getfld r B Slot(0)",
                                       "Copy B B", "Copy r r"}));
  // The declared result type stays Null in the result object's type.
  EXPECT_EQ(d.reg(d.code()[5].reg(0).id()).ty, CodegenType::callargs({T(TypeKind::Null)}));

  // Numbering starts after the value that stands in for the receiver, so n, the second value
  // written, is argument 1. It must have the type of a, and the position is its own.
  auto mixed = d.standard_call(1);
  ASSERT_FALSE(mixed);
  EXPECT_EQ(errors_text(mixed.error()),
            "invalid type: argument 1 other should be of type string, called with u64 at line 4 column 21");
}

// Wrong counts and unknown names are reported without a position, wrong types with that of the
// argument. The receiver isn't counted, so i in s.Slice(0, i) is argument 2. In a plain call one
// value is taken off for the missing receiver, which for lt() gives 0 - 1 = -1.
TEST(StandardCall, MethodCallErrors) {
  const struct {
    std::string source;
    std::string error;
  } cases[] = {
      {"func f(s String) -> (ok Bool):\n    yield ok s.HasPrefix()\n",
       "invalid argument standard function HasPrefix expects 1 arguments, 0 given"},
      {"func f(s String, p U64) -> (ok Bool):\n    yield ok s.HasPrefix(p)\n",
       "invalid type: argument 1 prefix should be of type string, called with u64 at line 3 column 26"},
      {"func f(s String, p String) -> (ok Bool):\n    yield ok s.HasPrefix(p, p)\n",
       "invalid argument standard function HasPrefix expects 1 arguments, 2 given"},
      {"func f(s String, i I64) -> (t String):\n    yield t s.Slice(0, i)\n",
       "invalid type: argument 2 y should be of type u64, called with i64 at line 3 column 24"},
      // Without a receiver a standard method is no function at all.
      {"func f(s String) -> (ok Bool):\n    yield ok HasPrefix(s)\n",
       "invalid function: HasPrefix is not a standard function"},
      {"func f(s String) -> (ok Bool):\n    yield ok s.hasPrefix(s)\n",
       "invalid function: hasPrefix is not a standard function"},
      {"func f(n U64) -> (b Bytes):\n    yield b n.ToU64()\n", "invalid function: ToU64 is not a standard function"},
      // A builtin called without a receiver needs one to stand in for it.
      {"func f() -> (ok Bool):\n    yield ok lt()\n", "invalid argument standard function lt expects 0 arguments, -1 given"},
  };
  for (const auto& c : cases) {
    Declared d(c.source);
    auto r = d.standard_call(0);
    ASSERT_FALSE(r) << c.source;
    EXPECT_EQ(errors_text(r.error()), c.error) << c.source;
  }
}

TEST(StandardCall, BuiltinConversionsAreOneInstructionOrNone) {
  Declared d(
      "func f(a Address, b Bool, s String, xs []U64, mp Map[String]U64, by Bytes) -> (r Bool):\n"
      "    yield r Address(a)\n"
      "    yield r Bool(b)\n"
      "    yield r String(s)\n"
      "    yield r len(s)\n"
      "    yield r len(xs)\n"
      "    yield r len(mp)\n"
      "    yield r Address(by)\n"
      "    yield r String(b)\n");
  // Each entry lists just what its call adds. len(s) has no Obtain because String(s) already
  // fetched s, and String(b) likewise uses the register from Bool(b).
  const Appended expected[] = {
      {{"Obtain a Address(0)"}, "address"},
      {{"Obtain b Address(1)"}, "bool"},
      {{"Obtain s Address(2)"}, "string"},
      {{"Len n s"}, "u64"},
      {{"Obtain xs Address(3)", "Sizeof n xs"}, "u64"},
      {{"Obtain mp Address(4)", "Sizeof n mp"}, "u64"},
      {{"Obtain by Address(5)", "Addr r by"}, "address"},
      {{"Str r b"}, "string"},
  };
  std::vector<RegisterId> results;
  expect_appended(d, expected, [&](std::size_t i) {
    auto r = d.standard_call(i);
    // A failed or empty result isn't stored, so the size check after the loop would notice it.
    if (r && !r->empty()) results.push_back(r->front());
    return r;
  });
  // Nothing emitted for a value of the asked type: the operand itself is the result.
  ASSERT_EQ(results.size(), std::size(expected));
  // The first three calls each add a single Obtain, so instruction i belongs to call i and its
  // register must be the result.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(d.code()[i].reg(0).id(), results[i]) << i;
}

// Address(0) is a bare Pmake with the address type. 00 has the same value but takes the long way
// with 5, so the short form goes by how the literal is written.
TEST(StandardCall, AddressOfALiteral) {
  Declared d("func f() -> (r Address):\n    yield r Address(0)\n    yield r Address(5)\n    yield r Address(00)\n");
  auto zero = d.standard_call(0);
  ASSERT_TRUE(zero) << errors_text(zero.error());
  EXPECT_TRUE(matches_roles(d.code(), {"Pmake a"}));
  EXPECT_EQ(d.type(zero->front()), "address");

  // Any other literal becomes a U256 first: ToU256 on U64 is code 19.
  for (std::size_t i : {1u, 2u}) {
    // The code of the earlier calls is still there, so the size is noted to separate what this
    // call adds.
    const std::size_t before = d.code().size();
    auto r = d.standard_call(i);
    ASSERT_TRUE(r) << errors_text(r.error());
    const std::vector<CodegenInstruction> added = d.since(before);
    // Guards the end() - 8 below. The literal's own load comes before those eight instructions and
    // isn't pinned here.
    ASSERT_GE(added.size(), 8u);
    EXPECT_TRUE(matches_roles(
        std::vector(added.end() - 8, added.end()),
        {"Cargs A", "Setfld A Slot(0) n", "Cargs B", "CallM B Slot(19) A", "Getfld w B Slot(0)", "Copy B B",
         "Copy w w", "Addr r w"}))
        << i;
  }
}

// As a function a conversion needs exactly one value; on a receiver it takes none, since the
// receiver is that value. An unsupported type is reported at the argument in the first form and
// without a position in the second.
TEST(StandardCall, BuiltinConversionErrors) {
  const struct {
    std::string source;
    std::string error;
  } cases[] = {
      {"func f(u U64) -> (r Address):\n    yield r Address(u)\n",
       "invalid function: __addr__ is not implemented for type 'u64' at line 3 column 21"},
      {"func f(b Bool) -> (r Address):\n    yield r Address(b)\n",
       "invalid function: __addr__ is not implemented for type 'bool' at line 3 column 21"},
      {"func f(a, b Bool) -> (r Bool):\n    yield r Bool(a, b)\n",
       "invalid argument '__bool__' expects exactly one argument"},
      {"func f() -> (r Bool):\n    yield r Bool()\n", "invalid argument '__bool__' expects exactly one argument"},
      {"func f() -> (r Address):\n    yield r Address()\n", "invalid argument '__addr__' expects exactly one argument"},
      {"func f(s String) -> (r U64):\n    yield r s.__len__(s)\n",
       "invalid argument '__len__' has no arguments when called on object itself"},
      {"func f(u U64) -> (r Address):\n    yield r u.__addr__()\n",
       "invalid function: __addr__ is not implemented for type 'u64'"},
  };
  for (const auto& c : cases) {
    Declared d(c.source);
    auto r = d.standard_call(0);
    ASSERT_FALSE(r) << c.source;
    EXPECT_EQ(errors_text(r.error()), c.error) << c.source;
  }
}

// An argument that gives two values counts as two arguments; a builtin
// conversion takes the first value and needs at least one.
TEST(StandardCall, ArgumentsCountByTheirValues) {
  // two and none are declared after f, which makes two Routine(1).
  Declared d(
      "func f(s String) -> (r String):\n"
      "    yield r join((a, b)<- two())\n"
      "    yield r s.HasPrefix((a, b)<- two())\n"
      "    yield r String((a, b)<- two())\n"
      "    yield r Bool(none())\n"
      "func two() -> (a String, b String):\n    pass\n"
      "func none():\n    pass\n");
  auto joined = d.standard_call(0);
  ASSERT_TRUE(joined) << errors_text(joined.error());
  // Both results are read from the call's output object O and go to slots 0 and 1 of A, just as
  // for join(a, b) with two separate arguments.
  EXPECT_TRUE(matches_roles(d.code(), {"Cargs A", "Cargs I", "LoadPtr p Routine(1)", "CallR O p I",
                                       "Getfld a O Slot(0)", "Getfld b O Slot(1)", "Setfld A Slot(0) a",
                                       "Setfld A Slot(1) b", "Cargs B", "CallM B Slot(3) A", "Getfld r B Slot(0)",
                                       "Copy B B", "Copy r r"}));

  auto prefix = d.standard_call(1);
  ASSERT_FALSE(prefix);
  EXPECT_EQ(errors_text(prefix.error()), "invalid argument standard function HasPrefix expects 1 arguments, 2 given");

  // Both values are still read out, so the last Getfld is for b and the one before it for a. a is
  // already a String, so nothing follows and its register is the result.
  auto first = d.standard_call(2);
  ASSERT_TRUE(first) << errors_text(first.error());
  EXPECT_EQ(d.code().back().info().name, "Getfld");
  EXPECT_EQ(d.code()[d.code().size() - 2].reg(0).id(), first->front());

  // A call without results leaves no value to convert, and the error points at none() itself.
  auto nothing = d.standard_call(3);
  ASSERT_FALSE(nothing);
  EXPECT_EQ(errors_text(nothing.error()),
            "invalid function: only expressions that return 1 output are allowed at line 6 column 18");
}

// Gives the same single Len as len(s), without input and output objects.
TEST(StandardCall, SpecialNameOnAReceiver) {
  Declared d("func f(s String) -> (n U64):\n    yield n s.__len__()\n");
  auto r = d.standard_call(0);
  ASSERT_TRUE(r) << errors_text(r.error());
  EXPECT_TRUE(matches_roles(d.code(), {"Obtain s Address(0)", "Len n s"}));
  EXPECT_EQ(d.type(r->front()), "u64");
}

}  // namespace
}  // namespace codegen
