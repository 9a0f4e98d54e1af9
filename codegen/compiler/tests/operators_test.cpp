/*
 * Compiles one small function per case and checks what its operators turn into. A Compiled object
 * takes the source and keeps either an error text or a finished module, so the tests assert an
 * empty error_text before they read code, registers or constants. Expected code is written with
 * role words such as a, r or p in place of register numbers, and matches_roles compares it with
 * the real instructions. Register types are looked up separately, since the instruction lists
 * don't show them. Where literals are involved the constant table is checked too, because the
 * order and type of its entries depend on which side was compiled first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "codegen/compiler/codegen_expr.h"
#include "codegen/compiler/tests/body_fixture.h"
#include "codegen/constant_table.h"

namespace codegen {
namespace {

using namespace codegen::testing;
using Lines = std::vector<std::string>;

// The same function is compiled once per operator, so the cases differ in a single instruction
// kind. The left operand is obtained before the right one, and the result is written under a role
// of its own.
TEST(Operators, BinaryOperandsShareOneTypeAndTheResultHasIt) {
  const struct {
    std::string op;
    std::string kind;
  } operators[] = {{"+", "Add"}, {"-", "Sub"}, {"*", "Mul"},  {"/", "Div"},
                   {"%", "Mod"}, {"|", "Bor"}, {"&", "Band"}, {"^", "Bxor"}};
  for (const auto& o : operators) {
    Compiled c("func f(a, b I64) -> (s I64):\n    return (s: a " + o.op + " b)\n");
    ASSERT_EQ(c.error_text(), "") << o.op;
    const auto& code = c.code("//f");
    EXPECT_TRUE(matches_roles(
        code, {"Obtain a Address(0)", "Obtain b Address(1)", o.kind + " r a b", "Yield r Address(0)", "Term"}))
        << o.op;
    // Index 2 is the operator itself, after the two Obtain instructions; written gives the
    // register it fills.
    EXPECT_EQ(written(c.module, code, 2).ty.text(), "i64") << o.op;
  }
}

TEST(Operators, OperandsOfDifferentTypesFailAtTheLeftOne) {
  const struct {
    std::string body;
    std::string error;
  } cases[] = {
      {"func f(a I64, b U256) -> (s I64):\n    return (s: a * b)\n",
       "type mismatc: expected type i64, passed u256 at line 3 column 16"},
      {"func f(a U64, b I64) -> (s U64):\n    return (s: b + a)\n",
       "type mismatc: expected type i64, passed u64 at line 3 column 16"},
      {"func f(a U64, b I64) -> (ok Bool):\n    yield ok a < b\n",
       "type mismatc: expected type u64, passed i64 at line 3 column 14"},
      // ~ of an I64 is an I64 wherever it goes.
      {"func f(a I64) -> (r U64):\n    yield r ~a\n",
       "type mismatc: expected type u64, passed i64 at line 3 column 13"},
      {"func f(a I64, b U64) -> (ok Bool):\n    yield ok ~a == b\n",
       "type mismatc: expected type i64, passed u64 at line 3 column 14"},
  };
  for (const auto& c : cases) EXPECT_EQ(Compiled(c.body).error_text(), c.error) << c.body;
}

// The result register starts as the zero that Pmake makes, which is false, and each operand is
// then or-ed into it. The jump tests r itself, so no extra register is needed.
TEST(Operators, OrStopsAtTheFirstTrueValue) {
  Compiled c("func f(a, b Bool) -> (r Bool):\n    return (r: a || b)\n");
  ASSERT_EQ(c.error_text(), "");
  // Both jumps aim at the one Dest just before the Yield. When a is true, the Obtain of b is
  // skipped and r already holds the answer. Unlike &&, the last operand is followed by a jump as
  // well.
  EXPECT_TRUE(matches_roles(c.code("//f"), {"Pmake r", "Obtain a Address(0)", "Or r r a", "LoadPtr p Label(L)",
                                            "Jumpi p r", "Obtain b Address(1)", "Or r r b", "LoadPtr p Label(L)",
                                            "Jumpi p r", "Dest L", "Yield r Address(0)", "Term"}));
  EXPECT_EQ(written(c.module, c.code("//f"), 0).ty.text(), "bool");
}

// Pmake gives false, so Not r r must turn it into true before the first And, or the result could
// never be true. The jump needs the inverse of r, kept in t so that r stays intact. With a false,
// r becomes false, t true, and the jump lands on Dest with false in r.
TEST(Operators, AndStartsTrueAndJumpsOutAfterEveryValueButTheLast) {
  Compiled c("func f(a, b, c Bool) -> (r Bool):\n    return (r: a && b && c)\n");
  ASSERT_EQ(c.error_text(), "");
  EXPECT_TRUE(matches_roles(
      c.code("//f"), {"Pmake r", "Not r r", "Obtain a Address(0)", "And r r a", "Not t r", "LoadPtr p Label(L)",
                      "Jumpi p t", "Obtain b Address(1)", "And r r b", "Not t r", "LoadPtr p Label(L)", "Jumpi p t",
                      "Obtain c Address(2)", "And r r c", "Dest L", "Yield r Address(0)", "Term"}));
}

// b is first read in the skipped part of a && b: read again after it, it is
// obtained anew, not taken from a register the skip left unset.
TEST(Operators, AnArgumentFirstReadInASkippableOperandIsObtainedAgainAfterIt) {
  // Both operators are tried because each leaves its right side out for a different value of a: &&
  // when it is false, || when it is true.
  for (const char* op : {"&&", "||"}) {
    Compiled c(std::string("func f(a Bool, b U64) -> (r U64):\n    var x = a ") + op + " (b == 3)\n    yield r b\n");
    ASSERT_EQ(c.error_text(), "") << op;
    const auto& code = c.code("//f");
    std::size_t obtained = 0;
    for (const auto& instruction : code) obtained += instruction.kind() == InstructionKind::Obtain;
    // One Obtain is for a, which is read before the jump, and two are for b: one inside the
    // skippable comparison and one for the yield. Reusing the first b would give two.
    EXPECT_EQ(obtained, 3u) << op;
  }
}

// Minus has three shapes. -0 is a bare Pmake, -1 is Pmake and Decr, and anything else is
// multiplied by a minus one built in place. For -7, n starts as a copy of 7, Zero makes it 0, Decr
// makes it -1, and Mul gives 7 * -1. Unary plus adds no instruction, and ! gives a Bool even for a
// U64.
TEST(Operators, UnaryOperators) {
  const struct {
    std::string body;
    // Cases written with return end in Term; those whose last statement is a yield don't.
    Lines code;
    std::string result_type;  // of the yielded register
  } cases[] = {
      {"func f() -> (r I64):\n    return (r: -1)\n", {"Pmake r", "Decr r", "Yield r Address(0)", "Term"}, "i64"},
      {"func f() -> (r I64):\n    return (r: -0)\n", {"Pmake r", "Yield r Address(0)", "Term"}, "i64"},
      {"func f() -> (r I256):\n    yield r -1\n", {"Pmake r", "Decr r", "Yield r Address(0)"}, "i256"},
      // The literal takes the expected type first, then is negated.
      {"func f() -> (r I256):\n    yield r -7\n",
       {"LoadPtr p Constant(0)", "Const c p", "Copy n c", "Zero n", "Decr n", "Mul n c n", "Yield n Address(0)"},
       "i256"},
      {"func f(a I64) -> (r I64):\n    return (r: -a)\n",
       {"Obtain a Address(0)", "Copy n a", "Zero n", "Decr n", "Mul n a n", "Yield n Address(0)", "Term"},
       "i64"},
      // ~ keeps its operand's type, as the VM's BNOT does.
      {"func f(a I64) -> (r I64):\n    return (r: ~a)\n",
       {"Obtain a Address(0)", "Bnot n a", "Yield n Address(0)", "Term"},
       "i64"},
      {"func f(a U256) -> (r U256):\n    yield r ~a\n",
       {"Obtain a Address(0)", "Bnot n a", "Yield n Address(0)"},
       "u256"},
      {"func f() -> (r I64):\n    yield r ~5\n",
       {"LoadPtr p Constant(0)", "Const c p", "Bnot n c", "Yield n Address(0)"},
       "i64"},
      {"func f(a I64) -> (r I64):\n    return (r: +a)\n", {"Obtain a Address(0)", "Yield a Address(0)", "Term"}, "i64"},
      {"func f(a U64) -> (r Bool):\n    return (r: !a)\n",
       {"Obtain a Address(0)", "Not n a", "Yield n Address(0)", "Term"},
       "bool"},
  };
  for (const auto& c : cases) {
    Compiled compiled(c.body);
    ASSERT_EQ(compiled.error_text(), "") << c.body;
    const auto& code = compiled.code("//f");
    EXPECT_TRUE(matches_roles(code, c.code)) << c.body;
    // The code lengths differ from case to case, so the result is found by its Yield instruction
    // rather than by a fixed index.
    for (const CodegenInstruction& i : code) {
      if (i.kind() == InstructionKind::Yield) {
        EXPECT_EQ(register_by_id(compiled.module.registers, i.reg(0).id()).ty.text(), c.result_type) << c.body;
      }
    }
  }
}

// -9223372036854775808 is the least I64, loaded as the constant that a
// constant definition makes of it; a literal that takes a 256-bit type from
// the caller is negated as any other.
TEST(Operators, TheLeastI64LiteralIsAConstant) {
  // The digits after the minus are 2^63, one more than the largest I64, so they can't be loaded as
  // an I64 and negated afterwards. The minimum itself is entered instead, also for the hexadecimal
  // spelling. An I256 has room for 2^63, so there the constant is positive and Mul makes it
  // negative. 9223372036854775807 is 2^63 - 1, which fits, and takes the usual way.
  const struct {
    std::string body;
    Lines code;
    // The value as stored in the table, before any negation in the code.
    CodegenConstant constant;
  } cases[] = {
      {"func f() -> (r I64):\n    yield r -9223372036854775808\n",
       {"LoadPtr p Constant(0)", "Const c p", "Yield c Address(0)"},
       CodegenConstant::i64(std::numeric_limits<std::int64_t>::min())},
      {"func f() -> (r I64):\n    var x = -0x8000000000000000\n    yield r x\n",
       {"LoadPtr p Constant(0)", "Const c p", "Copy x c", "Yield x Address(0)"},
       CodegenConstant::i64(std::numeric_limits<std::int64_t>::min())},
      {"func f() -> (r I256):\n    yield r -9223372036854775808\n",
       {"LoadPtr p Constant(0)", "Const c p", "Copy n c", "Zero n", "Decr n", "Mul n c n", "Yield n Address(0)"},
       CodegenConstant::i256(volm::values::Uint256(std::uint64_t{1} << 63))},
      // Any other literal keeps its road: loaded, then negated.
      {"func f() -> (r I64):\n    yield r -9223372036854775807\n",
       {"LoadPtr p Constant(0)", "Const c p", "Copy n c", "Zero n", "Decr n", "Mul n c n", "Yield n Address(0)"},
       CodegenConstant::i64(9223372036854775807)},
  };
  for (const auto& c : cases) {
    Compiled compiled(c.body);
    ASSERT_EQ(compiled.error_text(), "") << c.body;
    EXPECT_TRUE(matches_roles(compiled.code("//f"), c.code)) << c.body;
    // Exactly one entry means that the minimum isn't stored beside its positive digits. It also
    // makes the index below valid.
    ASSERT_EQ(compiled.module.constants.size(), 1u) << c.body;
    EXPECT_EQ(compiled.module.constants[0].value, c.constant) << c.body;
  }
}

// Zero and Decr overwrite the register they work on, so they run on the copy n. The second
// statement yields a from the register of the first Obtain; had the negation been done there, s
// would receive the wrong value.
TEST(Operators, NegationLeavesTheOperandsRegisterAlone) {
  Compiled c("func f(a I64) -> (r I64, s I64):\n    yield r -a\n    return (s: a)\n");
  ASSERT_EQ(c.error_text(), "");
  const auto& code = c.code("//f");
  EXPECT_TRUE(matches_roles(code, {"Obtain a Address(0)", "Copy n a", "Zero n", "Decr n", "Mul n a n",
                                   "Yield n Address(0)", "Yield a Address(1)", "Term"}));
}

// Neither a constant nor an Eq is emitted, whichever side the literal stands on. Equal to true and
// unequal to false keep f; the other two flip it. For f != true with f false, Not f gives true, as
// the comparison would.
TEST(Operators, ABoolComparedWithABoolLiteralIsItselfOrItsNegation) {
  const struct {
    std::string test;
    Lines code;
  } cases[] = {
      {"f == true", {"Obtain f Address(0)", "Yield f Address(0)"}},
      {"f != false", {"Obtain f Address(0)", "Yield f Address(0)"}},
      {"true == f", {"Obtain f Address(0)", "Yield f Address(0)"}},
      {"f == false", {"Obtain f Address(0)", "Not r f", "Yield r Address(0)"}},
      {"f != true", {"Obtain f Address(0)", "Not r f", "Yield r Address(0)"}},
  };
  for (const auto& c : cases) {
    Compiled compiled("func g(f Bool) -> (ok Bool):\n    yield ok " + c.test + "\n");
    ASSERT_EQ(compiled.error_text(), "") << c.test;
    EXPECT_TRUE(matches_roles(compiled.code("//g"), c.code)) << c.test;
  }
}

// x is obtained before the literal is loaded, even in 5 > x where the literal is written first,
// because x's type must be known before the constant is entered. The operands themselves aren't
// swapped: that case stays Gt r k x and doesn't become Lt r x k.
TEST(Operators, ALiteralTakesTheTypeOfTheOtherSideCompiledFirst) {
  const struct {
    std::string test;
    Lines code;
  } cases[] = {
      {"x < 5", {"Obtain x Address(0)", "LoadPtr p Constant(0)", "Const k p", "Lt r x k", "Yield r Address(0)"}},
      {"5 > x", {"Obtain x Address(0)", "LoadPtr p Constant(0)", "Const k p", "Gt r k x", "Yield r Address(0)"}},
      {"x == 5", {"Obtain x Address(0)", "LoadPtr p Constant(0)", "Const k p", "Eq r x k", "Yield r Address(0)"}},
      {"x != 5", {"Obtain x Address(0)", "LoadPtr p Constant(0)", "Const k p", "Neq r x k", "Yield r Address(0)"}},
      {"x <= 5", {"Obtain x Address(0)", "LoadPtr p Constant(0)", "Const k p", "Lte r x k", "Yield r Address(0)"}},
      {"x >= 5", {"Obtain x Address(0)", "LoadPtr p Constant(0)", "Const k p", "Gte r x k", "Yield r Address(0)"}},
  };
  for (const auto& c : cases) {
    Compiled compiled("func g(x U256) -> (ok Bool):\n    yield ok " + c.test + "\n");
    ASSERT_EQ(compiled.error_text(), "") << c.test;
    EXPECT_TRUE(matches_roles(compiled.code("//g"), c.code)) << c.test;
    ASSERT_EQ(compiled.module.constants.size(), 1u);
    // The entry is a u256, x's type, where a comparison of two plain literals such as 5 < 7 would
    // use u64.
    EXPECT_EQ(export_constants(compiled.module.constants).at(0), (ExportedConstant{"u256", "0x0305"}));
  }
}

// A side made of literals alone takes the other side's type and still comes
// first: the other side is compiled first, its code written apart and placed
// after the literal's.
TEST(Operators, ALiteralLeftSideTakesTheRightSidesTypeAndComesFirst) {
  // The code for (2 * 3), the same in each case. The product isn't folded: 2 and 3 are loaded as
  // constants 0 and 1 and multiplied at run time into m, the left operand of the operator in each
  // list below.
  const Lines literal = {"LoadPtr p Constant(0)", "Const k p", "LoadPtr q Constant(1)", "Const j q", "Mul m k j"};
  const struct {
    std::string statement;
    Lines code;
  } cases[] = {
      {"yield v (2 * 3) + x", {"Obtain x Address(0)", "Add r m x", "Yield r Address(0)"}},
      {"yield ok (2 * 3) < x", {"Obtain x Address(0)", "Lt r m x", "Yield r Address(1)"}},
      {"yield v (2 * 3) + (r)<- t(a: x)",
       {"Cargs c", "Obtain x Address(0)", "Setfld c Slot(0) x", "LoadPtr s Routine(0)", "CallR o s c",
        "Getfld y o Slot(0)", "Add r m y", "Yield r Address(0)"}},
      {"yield v (2 * 3) + xs[5]",
       {"Obtain xs Address(1)", "LoadPtr p5 Constant(2)", "Const i p5", "Getidx y xs i", "Add r m y",
        "Yield r Address(0)"}},
      // The literal's constants keep their places before the other side's:
      // 5 is the third constant.
      {"yield v (2 * 3) + I64(U64(xs[5]))",
       {"Obtain xs Address(1)", "LoadPtr p5 Constant(2)", "Const i p5", "Getidx y xs i", "Cargs a",
        "Setfld a Slot(0) y", "Cargs u", "CallM u Slot(18) a", "Getfld w u Slot(0)", "Copy u u", "Copy w w",
        "Cargs b", "Setfld b Slot(0) w", "Cargs z", "CallM z Slot(18) b", "Getfld h z Slot(0)", "Copy z z",
        "Copy h h", "Add r m h", "Yield r Address(0)"}},
  };
  for (const auto& c : cases) {
    // t is declared first and so is Routine(0) in the call case. In g, x is argument 0 and xs
    // argument 1, while v is output 0 and ok output 1, which is why the comparison yields to
    // Address(1).
    Compiled compiled(
        "func t(a I64) -> (r I64):\n    yield r a\n"
        "func g(x I64, xs []I64) -> (v I64, ok Bool):\n    " +
        c.statement + "\n");
    ASSERT_EQ(compiled.error_text(), "") << c.statement;
    // The two parts are joined before matching because m is bound in the first and used in the
    // second.
    Lines code = literal;
    code.insert(code.end(), c.code.begin(), c.code.end());
    EXPECT_TRUE(matches_roles(compiled.code("//g"), code)) << c.statement;
    // Entry 0 belongs to the left side even when the right side has a constant of its own, and its
    // i64 type can have come from the right side alone.
    EXPECT_EQ(export_constants(compiled.module.constants).at(0), (ExportedConstant{"i64", "0x0302"})) << c.statement;
  }
}

// The right side compiled first enters its constants first; the literal's
// still take the places of a compile in the order written, in the table,
// in the code and in the function's dependencies, and so does a constant
// both sides load.
TEST(Operators, ALiteralLeftSidesConstantsComeBeforeTheRightSides) {
  // In 7 * len("abc") the string is entered first, while the right side is compiled, yet 7 must
  // end up as constant 0 and the string as constant 1. In 9 + len(xs[9]) both nines are u64, so
  // they share one entry and both loads name Constant(0).
  const struct {
    std::string statement;
    std::vector<ExportedConstant> constants;
    Lines code;
  } cases[] = {
      {"yield v 7 * len(\"abc\")",
       {{"u64", "0x0307"}, {"string", "0x06616263"}},
       {"LoadPtr p Constant(0)", "Const k p", "LoadPtr q Constant(1)", "Const s q", "Len n s", "Mul r k n",
        "Yield r Address(0)"}},
      {"yield v 9 + len(xs[9])",
       {{"u64", "0x0309"}},
       {"LoadPtr p Constant(0)", "Const k p", "Obtain xs Address(0)", "LoadPtr q Constant(0)", "Const i q",
        "Getidx e xs i", "Len n e", "Add r k n", "Yield r Address(0)"}},
  };
  for (const auto& c : cases) {
    Compiled compiled("func g(xs []String) -> (v U64):\n    " + c.statement + "\n");
    ASSERT_EQ(compiled.error_text(), "") << c.statement;
    EXPECT_TRUE(matches_roles(compiled.code("//g"), c.code)) << c.statement;
    const auto exported = export_constants(compiled.module.constants);
    ASSERT_EQ(exported.size(), c.constants.size()) << c.statement;
    for (std::size_t i = 0; i < c.constants.size(); ++i) EXPECT_EQ(exported.at(i), c.constants[i]) << c.statement;
    // The function's dependency list must follow the final places, so it is expected to count up
    // from 0 without gaps. g is the one function declared, hence back().
    std::vector<std::uint64_t> listed(c.constants.size());
    for (std::size_t i = 0; i < listed.size(); ++i) listed[i] = i;
    EXPECT_EQ(compiled.module.functions.back().constants, listed) << c.statement;
  }
}

// Two sides made only of literals take one type, I64 when either holds a
// negative literal, else U64, whichever of them is a lone literal; a literal
// that does not fit it is refused where it stands.
TEST(Operators, TwoLiteralSidesTakeOneType) {
  // What counts is a negative literal, at any depth, not a negative value. (0 - 1) < 2 stays u64
  // because its minus is a subtraction, while (0 - -1) > 0 is i64 because of the inner -1.
  const struct {
    std::string expression;
    std::string type;
  } typed[] = {
      {"-1 < (2 - 3)", "i64"}, {"-5 == (0 - 5)", "i64"}, {"-9223372036854775808 < (1 - 2)", "i64"},
      {"5 > -1", "i64"},       {"(2 + 3) > -1", "i64"},  {"(0 - 1) < -1", "i64"},
      {"-1 > 5", "i64"},       {"(0 - -1) > 0", "i64"},  {"(2 + 3) > 4", "u64"},
      {"5 < 7", "u64"},        {"(0 - 1) < 2", "u64"},   {"1 + -1 == 0", "i64"},
  };
  for (const auto& c : typed) {
    Compiled compiled("func g() -> (ok Bool):\n    yield ok " + c.expression + "\n");
    ASSERT_EQ(compiled.error_text(), "") << c.expression;
    // Literals like 0 and -1 are built in a register and leave no entry, so this looks at those
    // that are loaded, such as the 5 in 5 > -1.
    for (const ConstantEntry& entry : compiled.module.constants) {
      EXPECT_EQ(constant_datatype(entry.value).text(), c.type) << c.expression;
    }
  }
  // 18446744073709551615 is 2^64 - 1: it fits U64 but not the I64 that a negative literal
  // elsewhere calls for. 1180591620717411303424 is 2^70, too large for the U64 that applies
  // without one. The column is that of the literal, as in the third case, where 25 lies inside the
  // right-hand parentheses.
  const struct {
    std::string expression;
    std::string error;
  } refused[] = {
      {"18446744073709551615 > -1", "type mismatc: expected type i64, passed u64 at line 3 column 14"},
      {"-1 < 18446744073709551615", "type mismatc: expected type i64, passed u64 at line 3 column 19"},
      {"(0 - 1) < (18446744073709551615 - -1)", "type mismatc: expected type i64, passed u64 at line 3 column 25"},
      {"1180591620717411303424 > 5", "type mismatc: expected type u64, passed u256 at line 3 column 14"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(Compiled("func g() -> (ok Bool):\n    yield ok " + c.expression + "\n").error_text(), c.error)
        << c.expression;
  }
}

// Strings are compared by the same single Eq as numbers, with no method call or conversion.
TEST(Operators, ValuesOfAnyOneTypeCompare) {
  Compiled c("func g(s, t String) -> (ok Bool):\n    yield ok s == t\n");
  ASSERT_EQ(c.error_text(), "");
  EXPECT_TRUE(
      matches_roles(c.code("//g"), {"Obtain s Address(0)", "Obtain t Address(1)", "Eq r s t", "Yield r Address(0)"}));
}

// Calls the check directly, without compiling a source. No register and two registers both fail; a
// single one is handed back unchanged.
TEST(Operators, OnlyASingleResultIsAnOperand) {
  const diagnostics::Location at{3, 7};
  auto empty = compiler::check_single_output({}, at);
  ASSERT_FALSE(empty);
  EXPECT_EQ(diagnostics::located_errors_text(empty.error()),
            "invalid function: only expressions that return 1 output are allowed at line 4 column 8");
  EXPECT_FALSE(compiler::check_single_output({RegisterId(1), RegisterId(2)}, at));
  EXPECT_EQ(compiler::check_single_output({RegisterId(4)}, at), RegisterId(4));
}

}  // namespace
}  // namespace codegen
