// The order in which an operator's operands run, in the built lab: a side
// made of literals alone still runs before the right side, while it takes
// its type from that side. Each module's test comments say what it means.
#include <gtest/gtest.h>

#include "cmd/mirel/tests/lab_module.h"

namespace mirel {
namespace {

class OperandsInTheLab : public LabModule {};

// Each left side fails, and so does the right one: the left side's error is
// the call's, in comparisons and arithmetic, in an endpoint and a method.
TEST_F(OperandsInTheLab, ALiteralLeftSideRunsFirst) {
  expect_all_pass(R"(mirel Order

const MAX U64 = 18446744073709551615

class Meter:
    field n U64
    method below(self, x U64) -> (r Bool):
        yield r (1 - 2) < (x * 8)

func boom(a U64) -> (r U64):
    throw "boom"

// < invoke TEST.Call(a: 1)
// > !builtin.OverflowError::subtraction overflow
endpoint invokable Call(a U64) -> (ok Bool):
    yield ok (0 - 1) < (r)<- boom(a: a)

// < invoke TEST.Div(x: 18446744073709551615)
// > !builtin.DivideByZeroError::division by zero
endpoint invokable Div(x U64) -> (ok Bool):
    yield ok (9 / 0) < (x * 8)

// < invoke TEST.Mod(x: 1)
// > !builtin.DivideByZeroError::modulo division by zero
endpoint invokable Mod(x U64) -> (ok Bool):
    yield ok (255 % 0) == (x + MAX)

// < invoke TEST.Xor(a: 1)
// > !builtin.OverflowError::subtraction overflow
endpoint invokable Xor(a U64) -> (ok Bool):
    yield ok ((1 ^ 10) - 12) <= (r)<- boom(a: a)

// < invoke TEST.Sum(x: 18446744073709551615)
// > !builtin.OverflowError::subtraction overflow
endpoint invokable Sum(x U64) -> (r U64):
    var y = (2 - 3) + (x * 2)
    yield r y

// < invoke TEST.Method(x: 18446744073709551615)
// > !builtin.OverflowError::subtraction overflow
endpoint invokable Method(x U64) -> (ok Bool):
    var m = Meter{}
    yield ok (r)<- m.below(x: x)
)",
                  6);
}

// A literal side takes the other side's type, here a signed one, whether
// that side is a call, a variable or a product.
TEST_F(OperandsInTheLab, ALiteralLeftSideTakesTheRightSidesType) {
  expect_all_pass(R"(mirel Typed

func twice(a I64) -> (r I64):
    yield r a * 2

// < invoke TEST.Typed(x: 5)
// > lt: true sum: 9 neg: true prod: -20
endpoint invokable Typed(x I64) -> (lt Bool, sum I64, neg Bool, prod I64):
    yield lt (0 - 1) < (r)<- twice(a: x)
    yield sum (2 * 2) + x
    yield neg -1 < x
    yield prod (0 - 2) * (x * 2)
)",
                  1);
}

// The right side's type is known only once it is compiled (a method, a
// builtin, a conversion, a constant, a text's length): the literal still
// takes it, and still runs first.
TEST_F(OperandsInTheLab, ALiteralTakesTheTypeOfEveryFormOfRightSide) {
  expect_all_pass(R"(mirel Forms

const LIMIT I64 = 7

class Cell:
    field n I64
    method num(self) -> (v I64):
        yield v self.n

// < invoke TEST.Typed(s: "abcd", k: 3)
// > m: -5 l: 7 c: -6 t: 4 x: 6 b: true
endpoint invokable Typed(s String, k U64) -> (m I64, l U64, c I64, t I64, x U64, b Bool):
    var cell = Cell{n: 5}
    yield m (0 - 1) * ((v)<- cell.num())
    yield l 3 + len(s)
    yield c (0 - 2) * I64(k)
    yield t (0 - 3) + LIMIT
    yield x 2 * len("abc")
    yield b 1 < len(f"{k}x")
)",
                  1);
}

// Two sides made only of literals take one type: I64 where either holds a
// negative literal, else U64, whichever side is a lone literal.
TEST_F(OperandsInTheLab, TwoLiteralSidesTakeOneType) {
  expect_all_pass(R"(mirel Pairs

// < invoke TEST.Compared()
// > a: false b: true c: true d: true e: true f: false g: true
endpoint invokable Compared() -> (a Bool, b Bool, c Bool, d Bool, e Bool, f Bool, g Bool):
    yield a -1 < (2 - 3)
    yield b -5 == (0 - 5)
    yield c -9223372036854775808 < (1 - 2)
    yield d 5 > -1
    yield e (2 + 3) > -1
    yield f (0 - 1) < -1
    yield g (0 - -1) > 0

// < invoke TEST.Computed()
// > s: 1 p: 6 u: 5
endpoint invokable Computed() -> (s I64, p I64, u U64):
    var x = -1 + 2
    yield s x
    yield p (0 - 2) * -3
    var y = 2 + 3
    yield u y

// < invoke TEST.Unsigned()
// > !builtin.OverflowError::subtraction overflow
endpoint invokable Unsigned() -> (ok Bool):
    yield ok (0 - 1) < 2
)",
                  3);
}

}  // namespace
}  // namespace mirel
