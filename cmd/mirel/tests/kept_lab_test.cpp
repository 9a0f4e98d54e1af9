// What compiled code keeps, run by `mirel labtest` in the built lab: the
// containers a method hands back by name, the computations whose results
// nothing reads but which decide whether a call fails, and the least I64
// written as a literal. Each module's test comments say what it means.
#include <gtest/gtest.h>

#include <string>

#include "cmd/mirel/tests/scratch.h"
#include "support/tests/run_program.h"

namespace mirel {
namespace {

using support::testing::Ran;

// A test hands expect_all_pass one Mirel source, and the `// <` and `// >` comment pairs in that
// source are the real assertions; the C++ side checks just the exit status and the summary line.
// GoogleTest builds a new fixture object for each TEST_F, so SetUp runs again for every test.
class KeptInTheLab : public ScratchFolder {
 protected:
  // Both folders have to exist before expect_all_pass runs: `project` receives the source and is
  // handed to RunProgram as the place of the run, and `tmp` becomes the TMPDIR of the process.
  void SetUp() override {
    ScratchFolder::SetUp();
    mkdir("project");
    mkdir("tmp");
  }

  // Every test comment of the source passes in `mirel labtest`.
  void expect_all_pass(const std::string& source, int tests) const {
    // The source goes to disk before the run because labtest is given no file name on its command
    // line; it finds the module through the project folder.
    write("project/module.mirel", source);
    // The summary checked below is read from the run's log in err, so LOG_FILTER is set here
    // instead of depending on the environment the test was started from.
    const Ran ran = support::testing::RunProgram(MIREL_BIN, {"labtest", "-l", VORNEL_BIN}, path("project"),
                                                 {.env = {{"LOG_FILTER", "info"}, {"TMPDIR", path("tmp")}}});
    EXPECT_EQ(ran.status, 0) << ran.err;
    // The exit status alone would not show a test comment that was never picked up. With tests = 7
    // the log must contain "7 / 7 tests passed, 0 failed", so adding or removing an `invoke` or
    // `deploy` comment in a source means changing the number passed with it.
    EXPECT_NE(ran.err.find(std::to_string(tests) + " / " + std::to_string(tests) + " tests passed, 0 failed"),
              std::string::npos)
        << ran.err;
  }
};

// A method's array, fixed array and map outputs reach the caller as a
// function's do: at the end of the body and at a `return` that does not
// list them, beside a second output too; what the caller gets is its own.
TEST_F(KeptInTheLab, AMethodHandsItsContainersBack) {
  // Own, Shapes and Looped hold one test each, Beside and Branched two. In Own, t[0] = 9 must
  // leave b.tags at [1 2]. early(stop: true) returns k alone, so ts must still carry the tags
  // yielded before it. lastBig over [1 2 1] yields in the round of 2 and gives [20], which the
  // later 1 does not clear; over an empty bag no round runs and the output is empty. maybe(c:
  // false) never yields ts, yet k is 1, the length of the empty tags with one element appended.
  expect_all_pass(R"(mirel Outs

class Bag:
    field tags []U64
    method list(self) -> (ts []U64):
        yield ts self.tags
    method made(self) -> (ts []U64):
        yield ts []U64{4, 5}
    method fixed(self) -> (ts [2]U64):
        var f [2]U64
        f[0] = 3
        yield ts f
    method keyed(self) -> (ts Map[String]U64):
        var m Map[String]U64
        m["a"] = 4
        yield ts m
    method pair(self) -> (ts []U64, k U64):
        yield ts self.tags
        yield k 4
    method early(self, stop Bool) -> (ts []U64, k U64):
        yield ts self.tags
        if stop:
            return (k: 4)
        yield k 5
    method doubled(self) -> (ts []U64):
        var out []U64
        for i, t in self.tags:
            out = append(out, t * 2)
        yield ts out
    method lastBig(self) -> (ts []U64):
        for i, t in self.tags:
            var big = t * 10
            if t > 1:
                yield ts []U64{big}
    method maybe(self, c Bool) -> (ts []U64, k U64):
        var ys = append(self.tags, 5)
        yield k len(ys)
        if c:
            yield ts []U64{1}
    method picked(self, large Bool) -> (ts Map[String]U64):
        if large:
            var m Map[String]U64
            m["big"] = 9
            yield ts m
        else:
            var m Map[String]U64
            m["small"] = 1
            yield ts m

func list(b Bag) -> (ts []U64):
    yield ts b.tags

// < invoke TEST.Own()
// > ts: [9 2] kept: [1 2]
endpoint invokable Own() -> (ts []U64, kept []U64):
    var b = Bag{tags: []U64{1, 2}}
    var t = (ts)<- b.list()
    t[0] = 9
    yield ts t
    yield kept b.tags

// < invoke TEST.Shapes()
// > made: [4 5] fixed: [3 0] keyed: map[a:4]
endpoint invokable Shapes() -> (made []U64, fixed [2]U64, keyed Map[String]U64):
    var b Bag
    yield made (ts)<- b.made()
    yield fixed (ts)<- b.fixed()
    yield keyed (ts)<- b.keyed()

// < invoke TEST.Beside(stop: true)
// > ts: [1 2] k: 4 e: [1 2] f: 4
// < invoke TEST.Beside(stop: false)
// > ts: [1 2] k: 4 e: [1 2] f: 5
endpoint invokable Beside(stop Bool) -> (ts []U64, k U64, e []U64, f U64):
    var b = Bag{tags: []U64{1, 2}}
    var t, n = (ts, k)<- b.pair()
    var u, m = (ts, k)<- b.early(stop: stop)
    yield ts t
    yield k n
    yield e u
    yield f m

// < invoke TEST.Looped()
// > ts: [2 4] same: [1 2] big: [20] none: []
endpoint invokable Looped() -> (ts []U64, same []U64, big []U64, none []U64):
    var b = Bag{tags: []U64{1, 2}}
    yield ts (ts)<- b.doubled()
    yield same (ts)<- list(b: b)
    var c = Bag{tags: []U64{1, 2, 1}}
    yield big (ts)<- c.lastBig()
    var d Bag
    yield none (ts)<- d.lastBig()

// < invoke TEST.Branched(large: true)
// > ts: map[big:9] m: [1] k: 1
// < invoke TEST.Branched(large: false)
// > ts: map[small:1] m: [] k: 1
endpoint invokable Branched(large Bool) -> (ts Map[String]U64, m []U64, k U64):
    var b Bag
    yield ts (ts)<- b.picked(large: large)
    var t, n = (ts, k)<- b.maybe(c: large)
    yield m t
    yield k n
)",
                  7);
}

// A computation whose result nothing reads still fails the call when it
// raises, whatever else reads its operands later; the same routine passes
// when nothing raises.
TEST_F(KeptInTheLab, AnUnreadComputationThatRaisesFailsTheCall) {
  // Inputs are picked so that the yield cannot raise and the error must come from the unread line.
  // Div yields 7 + 0, Mul yields the largest U64 minus 2, and Least yields -9223372036854775808 -
  // (-1), which is in range, while its quotient would be one above the largest I64. In Past, index
  // 5 needs six elements: two fail, six pass with n: 6. Div and Past have two tests each and the
  // other eight routines one, hence 12.
  expect_all_pass(R"(mirel Unread

// < invoke TEST.Div(a: 7, b: 0)
// > !builtin.DivideByZeroError::division by zero
// < invoke TEST.Div(a: 7, b: 2)
// > r: 9
endpoint invokable Div(a U64, b U64) -> (r U64):
    var q = a / b
    yield r a + b

// < invoke TEST.Mod(a: 7, b: 0)
// > !builtin.DivideByZeroError::modulo division by zero
endpoint invokable Mod(a U64, b U64) -> (r U64):
    var q = a % b
    yield r a + b

// < invoke TEST.Mul(a: 18446744073709551615, b: 2)
// > !builtin.OverflowError::multiplication overflow
endpoint invokable Mul(a U64, b U64) -> (r U64):
    var q = a * b
    yield r a - b

// < invoke TEST.Least(a: -9223372036854775808, b: -1)
// > !builtin.OverflowError::division overflow
endpoint invokable Least(a I64, b I64) -> (r I64):
    var q = a / b
    yield r a - b

// < invoke TEST.Past(xs: [1, 2])
// > !builtin.AccessError::invalid varray index: out of bounds
// < invoke TEST.Past(xs: [1, 2, 3, 4, 5, 6])
// > n: 6
endpoint invokable Past(xs []U64) -> (n U64):
    var x = xs[5]
    yield n len(xs)

// < invoke TEST.PastAt(xs: [1, 2], i: 5)
// > !builtin.AccessError::invalid varray index: out of bounds
endpoint invokable PastAt(xs []U64, i U64) -> (n U64):
    var x = xs[i]
    yield n len(xs) + i

// < invoke TEST.Before(a: "a", b: "b")
// > !builtin.NotImplementedError::string does not implement __lt__
endpoint invokable Before(a String, b String) -> (r String, s String):
    var c = a < b
    yield r a
    yield s b

// < invoke TEST.Same(a: [1], b: [1])
// > !builtin.NotImplementedError::[]u64 does not implement __eq__
endpoint invokable Same(a []U64, b []U64) -> (n U64):
    var c = a == b
    yield n len(a) + len(b)

// < invoke TEST.Glue(a: "a", b: "b")
// > !builtin.ValueError::cannot add with string registers
endpoint invokable Glue(a String, b String) -> (r String, s String):
    var c = a + b
    yield r a
    yield s b

// < invoke TEST.Show(a: [1])
// > !builtin.NotImplementedError::[]u64 does not implement __str__
endpoint invokable Show(a []U64) -> (n U64):
    var s = f"{a}"
    yield n len(a)
)",
                  12);
}

// The same in routines with branches and loops, and inside a helper
// function; a failing call saves nothing.
TEST_F(KeptInTheLab, AnUnreadComputationFailsInBranchesLoopsAndHelpers) {
  // The tests share one stored balance, so their order matters. Setup! stores 10; Withdraw!(25)
  // fails on 10 - 25 and Balance still reads 10. Withdraw!(4) stores the amount itself, not the
  // difference, so Balance then reads 4, and Spend!(25) fails on 4 - 25 and leaves that 4. Branch
  // with b: 0 fails just when go is true; otherwise the division is skipped and r is 7 + 0.
  expect_all_pass(R"(mirel Unread

state persistent:
    balance U64

func rest(a U64, b U64) -> (r U64):
    var q = a % b
    yield r a + b

// < deploy TEST.Setup!()
// >
endpoint deployer Setup!():
    mutate 10 -> Unread.State.balance

// < invoke TEST.Withdraw!(amount: 25)
// > !builtin.OverflowError::subtraction overflow
// < invoke TEST.Balance()
// > balance: 10
// < invoke TEST.Withdraw!(amount: 4)
// > was: 10
// < invoke TEST.Balance()
// > balance: 4
endpoint invokable Withdraw!(amount U64) -> (was U64):
    var balance U64
    observe balance <- Unread.State.balance
    var left = balance - amount
    mutate amount -> Unread.State.balance
    yield was balance

// < invoke TEST.Spend!(amount: 25)
// > !builtin.OverflowError::subtraction overflow
// < invoke TEST.Balance()
// > balance: 4
endpoint invokable Spend!(amount U64):
    mutate b <- Unread.State.balance:
        var left = b - amount
        b = amount

endpoint invokable Balance() -> (balance U64):
    observe b <- Unread.State.balance:
        yield balance b

// < invoke TEST.Helper(a: 7, b: 0)
// > !builtin.DivideByZeroError::modulo division by zero
// < invoke TEST.Helper(a: 7, b: 2)
// > r: 9
endpoint invokable Helper(a U64, b U64) -> (r U64):
    yield r (r)<- rest(a: a, b: b)

// < invoke TEST.Branch(a: 7, b: 0, go: true)
// > !builtin.DivideByZeroError::division by zero
// < invoke TEST.Branch(a: 7, b: 0, go: false)
// > r: 7
endpoint invokable Branch(a U64, b U64, go Bool) -> (r U64):
    if go:
        var q = a / b
    yield r a + b

// < invoke TEST.Loop(xs: [1, 2], d: 0)
// > !builtin.DivideByZeroError::division by zero
endpoint invokable Loop(xs []U64, d U64) -> (n U64):
    for i, x in xs:
        var q = x / d
    yield n len(xs) + d
)",
                  12);
}

// `-9223372036854775808` is the least I64 in an expression, as in a
// constant definition; a 256-bit one negates its literal as before.
TEST_F(KeptInTheLab, TheLeastI64Literal) {
  // The digits without their sign are one more than the largest I64, 9223372036854775807, so the
  // literal fits the type only together with its minus. The outputs cover it yielded directly,
  // through a variable, in hexadecimal, as an operand and in a comparison with LOW; s is the least
  // value plus 1, which ends in 807.
  expect_all_pass(R"(mirel Least

const LOW I64 = -9223372036854775808

// < invoke TEST.Low(a: 1)
// > r: -9223372036854775808 v: -9223372036854775808 h: -9223372036854775808 s: -9223372036854775807 c: true w: big(-0x8000000000000000)
endpoint invokable Low(a I64) -> (r I64, v I64, h I64, s I64, c Bool, w I256):
    yield r -9223372036854775808
    var x = -9223372036854775808
    yield v x
    yield h -0x8000000000000000
    yield s -9223372036854775808 + a
    yield c LOW == -9223372036854775808
    yield w -9223372036854775808
)",
                  1);
}

}  // namespace
}  // namespace mirel
