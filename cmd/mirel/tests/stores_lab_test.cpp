// Stores that go through several levels of a value, and assignments of
// several values at once, run by `mirel labtest` in the built lab: each
// module's test comments say what the source means.
#include <gtest/gtest.h>

#include <string>

#include "cmd/mirel/tests/lab_module.h"

namespace mirel {
namespace {

class StoresInTheLab : public LabModule {};

constexpr const char* kClasses = R"(
class Inner:
    field n U64
    field tags []U64

class Outer:
    field inner Inner
    method put(self, v U64):
        self.inner.n = v
    method bump(self) -> (r U64):
        self.inner.n += 3
        yield r self.inner.n

class Cell:
    field n U64
)";

// A level that was never written reads as a fresh zero value: the store
// writes it into its holder, however the levels mix.
TEST_F(StoresInTheLab, AWriteThroughALevelNeverSetLands) {
  expect_all_pass(std::string("mirel Nest\n") + kClasses + R"(
// < invoke TEST.FieldOfField()
// > v: 5
endpoint invokable FieldOfField() -> (v U64):
    var o Outer
    o.inner.n = 5
    yield v o.inner.n

// < invoke TEST.FieldOfEntry()
// > v: 5 w: 0
endpoint invokable FieldOfEntry() -> (v U64, w U64):
    var m Map[String]Inner
    m["k"].n = 5
    yield v m["k"].n
    yield w m["j"].n

// < invoke TEST.AppendToAField()
// > v: 1
endpoint invokable AppendToAField() -> (v U64):
    var o Outer
    o.inner.tags = append(o.inner.tags, 7)
    yield v len(o.inner.tags)

// < invoke TEST.Grid()
// > v: 5 w: 9
endpoint invokable Grid() -> (v U64, w U64):
    var g [2][2]U64
    g[0][1] = 5
    g[1][0] += 9
    yield v g[0][1]
    yield w g[1][0]

// < invoke TEST.FieldOfElement()
// > v: 5 w: 6 x: 7
endpoint invokable FieldOfElement() -> (v U64, w U64, x U64):
    var a [2]Cell
    a[0].n = 5
    var b = make([]Cell, 2)
    b[1].n = 6
    var c [2]Outer
    c[1].inner.n += 7
    yield v a[0].n
    yield w b[1].n
    yield x c[1].inner.n

// Right before: a map level is written back, an element once set is shared.
// < invoke TEST.SetLevels()
// > v: 5 w: 5
endpoint invokable SetLevels() -> (v U64, w U64):
    var mm Map[String]Map[String]U64
    mm["a"]["b"] = 5
    var xs []Inner
    xs = append(xs, Inner{n: 1})
    xs[0].n = 5
    yield v mm["a"]["b"]
    yield w xs[0].n

// < invoke TEST.ThroughSelf(a: 5)
// > v: 5 r: 3 w: 3
endpoint invokable ThroughSelf(a U64) -> (v U64, r U64, w U64):
    var o Outer
    o.put(v: a)
    yield v o.inner.n
    var p Outer
    yield r (r)<- p.bump()
    yield w p.inner.n
)",
                  7);
}

// A move stored in the state's board stays for the later calls and
// sessions; a call that fails after its move leaves the board as it was.
TEST_F(StoresInTheLab, AMoveOnTheStateBoardIsSaved) {
  expect_all_pass(R"(mirel Board

state persistent:
    grid [3][3]U64

// < deploy TEST.Setup!()
// >
endpoint deployer Setup!():
    pass

endpoint invokable Move!(x U64, y U64, v U64):
    mutate grid <- Board.State.grid:
        grid[x][y] = v

endpoint invokable MoveThenThrow!(x U64, y U64, v U64):
    mutate grid <- Board.State.grid:
        grid[x][y] = v
    throw "after the move"

endpoint invokable At(x U64, y U64) -> (v U64):
    observe grid <- Board.State.grid:
        yield v grid[x][y]

// < invoke TEST.Move!(x: 1, y: 2, v: 7)
// >
// < invoke TEST.At(x: 1, y: 2)
// > v: 7
// < invoke TEST.Move!(x: 1, y: 0, v: 4)
// >
// < invoke TEST.At(x: 1, y: 2)
// > v: 7
// < invoke TEST.At(x: 1, y: 0)
// > v: 4
// < invoke TEST.MoveThenThrow!(x: 1, y: 2, v: 9)
// > !string::after the move
// < invoke TEST.At(x: 1, y: 2)
// > v: 7
)",
                  8);
}

// Every value is read before the first store.
TEST_F(StoresInTheLab, MultipleAssignmentSwapsAndRotates) {
  expect_all_pass(std::string("mirel Swaps\n") + kClasses + R"(
// < invoke TEST.Swap(a: 1, b: 2)
// > x: 2 y: 1
endpoint invokable Swap(a U64, b U64) -> (x U64, y U64):
    var p = a
    var q = b
    p, q = q, p
    return (x: p, y: q)

// < invoke TEST.Rotate(a: 1, b: 2, c: 3)
// > x: 2 y: 3 z: 1
endpoint invokable Rotate(a U64, b U64, c U64) -> (x U64, y U64, z U64):
    var p = a
    var q = b
    var r = c
    p, q, r = q, r, p
    return (x: p, y: q, z: r)

// < invoke TEST.WithAnElement(a: 1)
// > x: 9 y: 1
endpoint invokable WithAnElement(a U64) -> (x U64, y U64):
    var p = a
    var xs = []U64{9, 8}
    p, xs[0] = xs[0], p
    return (x: p, y: xs[0])

// < invoke TEST.WithFields(a: 1, b: 2)
// > x: 2 y: 1 z: 7 w: 1
endpoint invokable WithFields(a U64, b U64) -> (x U64, y U64, z U64, w U64):
    var c = Cell{n: a}
    var d = Cell{n: b}
    c, d = d, c
    var o Outer
    o.inner.n = a
    var kept Inner
    o.inner.n, kept = 7, o.inner
    return (x: c.n, y: d.n, z: o.inner.n, w: kept.n)

// < invoke TEST.OneMadeInPlace(a: 1)
// > x: 2 y: 1
endpoint invokable OneMadeInPlace(a U64) -> (x U64, y U64):
    var p = a
    var q U64
    p, q = p + 1, p
    return (x: p, y: q)
)",
                  5);
}

}  // namespace
}  // namespace mirel
