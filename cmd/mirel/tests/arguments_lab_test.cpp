// What compiled code means for arguments given values in blocks, for
// variables assigned to themselves, for products by one and for decoding
// into a class inside a loop, run by `mirel labtest` in the built lab, in
// endpoints, functions, methods and `mutate` blocks.
#include <gtest/gtest.h>

#include <string>

#include "cmd/mirel/tests/lab_module.h"

namespace mirel {
namespace {

class ArgumentsInTheLab : public LabModule {};

// An argument is a variable of the whole routine: a value given to it in a
// branch, a loop or a state block is what every later read sees, also in a
// function, a method and on a text.
TEST_F(ArgumentsInTheLab, AValueGivenInABlockStays) {
  expect_all_pass(R"(mirel Args

class Cell:
    field n U64
    method add(self, d U64, twice Bool):
        if twice:
            d = d * 2
        self.n += d

state persistent:
    total U64

// < deploy TEST.Setup!()
// >
endpoint deployer Setup!():
    pass

func bumped(n U64, up Bool) -> (r U64):
    if up:
        n += 1
    yield r n

func grown(xs []U64, k U64) -> (size U64):
    for i in range(k):
        xs = append(xs, i)
    yield size len(xs)

// < invoke TEST.Bump(n: 5, up: true)
// > r: 6
// < invoke TEST.Bump(n: 5, up: false)
// > r: 5
endpoint invokable Bump(n U64, up Bool) -> (r U64):
    if up:
        n += 1
    yield r n

// < invoke TEST.Loop(n: 5, k: 3)
// > r: 8 again: 9
endpoint invokable Loop(n U64, k U64) -> (r U64, again U64):
    for i in range(k):
        n += 1
    yield r n
    if k > 0:
        n++
    yield again n

// < invoke TEST.Text(w: "a", v: "ab", up: true)
// > r: b s: xb
endpoint invokable Text(w String, v String, up Bool) -> (r String, s String):
    if up:
        w = "b"
        v.Set(idx: 0, char: "x")
    yield r w
    yield s v

// < invoke TEST.Calls(n: 5, d: 3)
// > f: 6 m: 6 size: 3 kept: 1 out: 7
endpoint invokable Calls(n U64, d U64) -> (f U64, m U64, size U64, kept U64, out U64):
    var c = Cell{}
    c.add(d: d, twice: true)
    var xs = []U64{7}
    yield size (size)<- grown(xs: xs, k: 2)
    yield f (r)<- bumped(n: n, up: true)
    if d > 0:
        n = (r)<- bumped(n: n + 1, up: true)
    return (m: c.n, kept: len(xs), out: n)

// < invoke TEST.Save!(n: 5)
// > r: 6 s: 6 t: 7
// < invoke TEST.Read()
// > total: 6
endpoint invokable Save!(n U64) -> (r U64, s U64, t U64):
    mutate total <- Args.State.total:
        n += 1
        total = n
    yield r n
    n = 100
    if n > 0:
        observe n <- Args.State.total
    yield s n
    observe saved <- Args.State.total:
        n = saved + 1
    yield t n

endpoint invokable Read() -> (total U64):
    observe t <- Args.State.total:
        yield total t
)",
                  8);
}

// `x = x` gives a class or array variable a copy of its own, as `y = x`
// does; a multiple assignment reads every value, its own targets included,
// before it stores the first target.
TEST_F(ArgumentsInTheLab, SelfAssignmentFollowsTheRules) {
  expect_all_pass(R"(mirel Selfs

class Cell:
    field n U64
    method again(self, p Cell):
        p = p
        p.n = 7

state persistent:
    cells []Cell

// < deploy TEST.Setup!()
// >
endpoint deployer Setup!():
    mutate cells <- Selfs.State.cells:
        cells = append(cells, Cell{n: 1})

func selfCopy(p Cell):
    p = p
    p.n = 5

// < invoke TEST.Single()
// > element: 0 arg: 0 owner: 0 list: [1 0]
endpoint invokable Single() -> (element U64, arg U64, owner U64, list []U64):
    var xs = make([]Cell, 1)
    var x = Cell{}
    xs[0] = x
    x = x
    x.n = 5
    var c = Cell{}
    selfCopy(p: c)
    var d = Cell{}
    c.again(p: d)
    var ys = []U64{1, 0}
    var holder = make([][]U64, 1)
    holder[0] = ys
    ys = ys
    ys[0] = 9
    return (element: xs[0].n, arg: c.n, owner: d.n, list: holder[0])

// < invoke TEST.Several()
// > cn: 0 a: [0 0] q: 5 copied: 3 other: 2
endpoint invokable Several() -> (cn U64, a []U64, q U64, copied U64, other U64):
    var c = Cell{}
    c.n, c = 1, c
    var xs = []U64{0, 0}
    xs[0], xs = 5, xs
    var z = 5
    z, z = 1, z
    var e = Cell{n: 2}
    e, e.n = e, 3
    var f = Cell{n: 1}
    var g = Cell{n: 2}
    f.n, f = 9, g
    return (cn: c.n, a: xs, q: z, copied: e.n, other: f.n)

// < invoke TEST.InBlock!()
// > n: 1 list: 1
// < invoke TEST.InBlock!()
// > n: 1 list: 1
endpoint invokable InBlock!() -> (n U64, list U64):
    mutate cells <- Selfs.State.cells:
        var held = make([]Cell, 1)
        var it = cells[0]
        held[0] = it
        it = it
        it.n = 5
        cells[0].n, cells = 8, cells
        return (n: held[0].n, list: cells[0].n)
)",
                  5);
}

// A product by one is computed: at the edges of I256 it fails as a
// product by a variable holding one does.
TEST_F(ArgumentsInTheLab, AProductByOneIsComputed) {
  expect_all_pass(R"(mirel Edge

class Big:
    field z I256
    method times(self):
        var x = self.z
        x *= 1
        self.z = x

func timesOne(a I256) -> (r I256):
    var x = a
    x = x * 1
    yield r x

// < invoke TEST.Place(a: big(0x7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff))
// > !builtin.OverflowError::multiplication overflow
// < invoke TEST.Place(a: big(-0x7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff))
// > !builtin.OverflowError::multiplication overflow
// < invoke TEST.Place(a: big(-5))
// > r: big(-0x05)
endpoint invokable Place(a I256) -> (r I256):
    var x = a
    x *= 1
    yield r x

// < invoke TEST.Forms(a: big(0x7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff), k: 0)
// > !builtin.OverflowError::multiplication overflow
// < invoke TEST.Forms(a: big(0x7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff), k: 1)
// > !builtin.OverflowError::multiplication overflow
// < invoke TEST.Forms(a: big(0x7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff), k: 2)
// > !builtin.OverflowError::multiplication overflow
// < invoke TEST.Forms(a: big(7), k: 2)
// > r: big(0x07)
endpoint invokable Forms(a I256, k U64) -> (r I256):
    if k == 0:
        yield r (r)<- timesOne(a: a)
    else:
        var b = Big{z: a}
        if k == 1:
            b.z *= 1
        else:
            b.times()
        yield r b.z
)",
                  7);
}

// A class decoded in a loop fails as it does outside one: the decoding
// never reads a register nothing wrote.
TEST_F(ArgumentsInTheLab, DecodingAClassInALoopFailsAsOutside) {
  expect_all_pass(R"(mirel Decode

class Pair:
    field a U64

// < invoke TEST.Looped(n: 3)
// > !builtin.TypeError::register value not created data does not decode to bytes
endpoint invokable Looped(n U64) -> (r U64):
    var p = Pair{a: n}
    for i in range(1):
        p = dezunarize(Pair, zunarize(p))
    yield r p.a

// < invoke TEST.Branch(n: 3)
// > !builtin.TypeError::register value not created data does not decode to bytes
endpoint invokable Branch(n U64) -> (r U64):
    var p = Pair{a: n}
    if n > 1:
        p = dezunarize(Pair, zunarize(p))
    yield r p.a

// < invoke TEST.Plain(n: 3)
// > !builtin.TypeError::register value not created data does not decode to bytes
endpoint invokable Plain(n U64) -> (r U64):
    var p = Pair{a: n}
    p = dezunarize(Pair, zunarize(p))
    yield r p.a
)",
                  3);
}

}  // namespace
}  // namespace mirel
