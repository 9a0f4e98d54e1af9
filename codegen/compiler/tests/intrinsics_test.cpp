/*
 * Checks the instructions the compiler appends for intrinsic calls such as range and append, and
 * the exact error text when their arguments are wrong. A source goes through the Declared fixture,
 * which supplies the module, the function and its parsed calls; intrinsic() hands one call
 * straight to codegen_intrinsic, and the resulting code is matched against a pattern. Compiling
 * changes the fixture, so calls sharing a source see the registers left by earlier ones. Error
 * cases take the same path through error_of(), with a fresh fixture for each source.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/compiler/intrinsics.h"
#include "codegen/compiler/tests/body_fixture.h"
#include "codegen/compiler/tests/declared_fixture.h"
#include "codegen/tests/fixture.h"

namespace codegen {
namespace {

using namespace codegen::testing;

// The same index picks the call twice, as an expression and as a call node, so i must name an
// existing call of the source. No expected types are passed unless the test supplies them.
compiler::ExprResult intrinsic(Declared& d, std::size_t i, std::span<const CodegenType> expected = {}) {
  return compiler::codegen_intrinsic(d.call_expr(i), d.call(i), {d.module, d.f, "/", std::nullopt}, std::nullopt,
                                     expected);
}

// Compiles only call 0 of the source. Success becomes the word "compiled", so a case that should
// fail but doesn't shows up as a text mismatch and error() is not read from a successful result.
std::string error_of(std::string_view source) {
  Declared d(source);
  auto r = intrinsic(d, 0);
  if (r) return "compiled";
  return errors_text(r.error());
}

TEST(Intrinsics, Names) {
  for (const char* name : {"fuel", "merge", "range", "typeof", "append", "zunarize"}) {
    EXPECT_TRUE(compiler::is_intrinsic(name)) << name;
  }
  // The match is on the whole name and its case: "Fuel" fails, and so does "range " for its
  // trailing space.
  for (const char* name : {"Fuel", "len", "make", "dezunarize", "range "}) {
    EXPECT_FALSE(compiler::is_intrinsic(name)) << name;
  }
}

TEST(Intrinsics, OneInstructionEach) {
  Declared d(
      "func f(a, b []U64, s String) -> (r U256):\n"
      "    yield r fuel()\n"
      "    yield r merge(a, b)\n"
      "    yield r typeof(s)\n"
      "    yield r zunarize(a)\n");
  // Rows follow the order of the calls, and that order matters. Merge obtains a and b first, so
  // the later zunarize(a) reuses the register of a and appends only Serial.
  const Appended expected[] = {
      {{"Fuel r"}, "u256"},
      {{"Obtain a Address(0)", "Obtain b Address(1)", "Merge r a b"}, "[]u64"},
      {{"Obtain s Address(2)", "Typeof r s"}, "string"},
      {{"Serial r a"}, "bytes"},
  };
  expect_appended(d, expected, [&](std::size_t i) { return intrinsic(d, i); });
}

TEST(Intrinsics, RangeCountsDownACopy) {
  Declared d("func f(n U64) -> (out []U64):\n    yield out range(n)\n");
  auto r = intrinsic(d, 0);
  ASSERT_TRUE(r) << errors_text(r.error());
  // With n = 3, w starts at 3 and z at 0. The loop appends 0, 1 and 2 while w falls to 0, then Eq
  // makes Jumpi leave for L2. With n = 0 the test at L1 succeeds at once and the array stays
  // empty.
  EXPECT_TRUE(matches_roles(
      d.code(), {"Obtain n Address(0)", "LoadPtr p0 TypeDef(0)", "Make A p0", "Pmake c", "Copy w n", "Copy z w",
                 "Zero z", "Dest L1", "Eq t w z", "LoadPtr p Label(L2)", "Jumpi p t", "Append A c", "Incr c",
                 "Decr w", "LoadPtr p Label(L1)", "Jump p", "Dest L2", "Copy z z", "Copy c c", "Copy w w"}));
  // The result has to be the register filled by Make, the instruction at index 2, and not the
  // counter or the countdown.
  EXPECT_EQ(d.code()[2].reg(0).id(), r->front());
  EXPECT_EQ(d.type(r->front()), "[]u64");
  EXPECT_EQ(d.module.typedefs.at(0).text, "[]u64");
  // n keeps its register and binding: only the copy w is counted down.
  EXPECT_TRUE(d.reg(d.code()[0].reg(0).id()).var.has_value());
}

TEST(Intrinsics, AppendWritesIntoACopy) {
  Declared d("func f(xs []U64) -> (out []U64):\n    yield out append(xs, 5)\n");
  const CodegenType expected[] = {T(TypeKind::String)};  // the array's elements win over the caller's
  auto r = intrinsic(d, 0, expected);
  ASSERT_TRUE(r) << errors_text(r.error());
  const auto& code = d.code();
  // Guards the iterator arithmetic below, which needs at least two instructions at the front and
  // one at the back.
  ASSERT_GE(code.size(), 3u);
  // Only the two ends are pinned; how the literal 5 gets into its register between them is left
  // open.
  EXPECT_TRUE(matches_roles(std::vector(code.begin(), code.begin() + 2), {"Obtain xs Address(0)", "Copy r xs"}));
  EXPECT_TRUE(matches_roles(std::vector(code.end() - 1, code.end()), {"Append r five"}));
  EXPECT_EQ(code.back().reg(0).id(), r->front());
  EXPECT_EQ(d.type(code.back().reg(1).id()), "u64");
  EXPECT_NE(r->front(), code[0].reg(0).id());
  // The first operand is the register an instruction writes here, so after the Obtain nothing may
  // write to the register of xs. Without the copy, append would change the caller's array.
  for (std::size_t i = 1; i < code.size(); ++i) EXPECT_NE(code[i].reg(0).id(), code[0].reg(0).id()) << i;
}

// A wrong argument count is reported at the call, column 13, after four spaces and "yield r ". A
// mismatched second argument is reported at that argument: in merge(a, n) it starts nine
// characters later, at column 22. A first argument that isn't an array is reported at the call
// too.
TEST(Intrinsics, Errors) {
  const struct {
    std::string source;
    std::string error;
  } cases[] = {
      {"func f() -> (r U256):\n    yield r fuel(1)\n",
       "invalid argument fuel() doesn't accept any arguments at line 3 column 13"},
      {"func f(a []U64) -> (r []U64):\n    yield r merge(a)\n", "invalid argument merge takes 2 arguments at line 3 column 13"},
      {"func f(a [3]U64, b []U64) -> (r []U64):\n    yield r merge(a, b)\n",
       "invalid type: the first argument of merge needs to be array, not '[3]u64' at line 3 column 13"},
      {"func f(a []U64, n U64) -> (r []U64):\n    yield r merge(a, n)\n",
       "invalid type: can't merge type 'u64' to array '[]u64' at line 3 column 22"},
      {"func f(a []U64, b []String) -> (r []U64):\n    yield r merge(a, b)\n",
       "invalid type: can't merge array of type 'string' to array of type 'u64' at line 3 column 22"},
      {"func f(i I64) -> (r []U64):\n    yield r range(i)\n",
       "invalid type: range accepts only U64 arguments, got i64 at line 3 column 19"},
      {"func f() -> (r []U64):\n    yield r range()\n", "invalid argument range takes 1 argument at line 3 column 13"},
      {"func f(x U64) -> (r String):\n    yield r typeof((y)<- g(x: 1))\n",
       "invalid type: typeof can't be called with function as an argument: Error at line 3 column 13"},
      {"func f(s String) -> (r String):\n    yield r typeof(s.ToUpper())\n",
       "invalid type: typeof can't be called with method as an argument: Error at line 3 column 13"},
      {"func f(a, b U64) -> (r String):\n    yield r typeof(a, b)\n",
       "invalid argument typeof takes 1 argument at line 3 column 13"},
      {"func f(xs []U64) -> (r []U64):\n    yield r append(xs, \"a\")\n",
       "invalid type: can't append type 'string' to array of type 'u64' at line 3 column 24"},
      {"func f(xs []U64, ys []String) -> (r []U64):\n    yield r append(xs, ys)\n",
       "invalid type: can't append array of type '[]string' to array of type 'u64' at line 3 column 24"},
      {"func f(n U64) -> (r []U64):\n    yield r append(n, 1)\n",
       "invalid type: can't append to variable of type: u64 at line 3 column 13"},
      {"func f(xs []U64) -> (r []U64):\n    yield r append(xs)\n",
       "invalid argument append takes 2 arguments at line 3 column 13"},
      {"func f() -> (r Bytes):\n    yield r zunarize()\n", "invalid argument zunarize takes 1 argument at line 3 column 13"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.source), c.error) << c.source;
}

}  // namespace
}  // namespace codegen
