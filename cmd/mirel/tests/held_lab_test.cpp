// A class, array or map value read through fields, elements and entries and
// handed on (to a call as its object or an argument, into an element, an
// entry or a new value) is the value its holder holds, run by `mirel
// labtest` in the built lab: a level never set is set in its holder first,
// and a callee's change through any path stays.
#include <gtest/gtest.h>

#include <string>

#include "cmd/mirel/tests/lab_module.h"

namespace mirel {
namespace {

class HeldInTheLab : public LabModule {};

constexpr const char* kDeclarations = R"(
class Cell:
    field n U64
    field m U64
    method set(self, d U64) -> (o U64):
        self.n = d
        yield o d
    method keep(self, d U64):
        self.m = d

class Box:
    field c Cell

class Mid:
    field c Cell

class Top:
    field mid Mid
    method nested(self):
        self.mid.c.keep(d: (o)<- self.mid.c.set(d: 5))
    method rows(self, d U64) -> (stored U64, twice U64):
        var xs = make([]Cell, 2)
        xs[1] = xs[0]
        xs[0].n = d
        two(p: self.mid.c, q: self.mid.c)
        return (stored: xs[1].n, twice: self.mid.c.n * 10 + self.mid.c.m)

class Bag:
    field xs []U64
    method swap(self, p []U64):
        self.xs = []U64{7}

func replace(b Bag, p []U64):
    b.xs = []U64{7}

func newEntry(m Map[String]Cell, c Cell):
    m["k"] = Cell{n: 7}

func newElem(xs []Cell, c Cell):
    xs[0] = Cell{n: 7}

func two(p Cell, q Cell):
    p.n = 4
    q.m = 5

func setN(b Box):
    b.c.n = 5

func twice(b Box):
    two(p: b.c, q: b.c)
)";

// The callee replaces what it was also given through another path: the
// value handed on is no copy that goes back over the change afterwards.
TEST_F(HeldInTheLab, ACalleeReplacingALevelKeepsItsValue) {
  expect_all_pass(std::string("mirel Replaced\n") + kDeclarations + R"(
// < invoke TEST.Replaced()
// > object: [7] argument: [7] element: [7] entry: 7 made: 7
endpoint invokable Replaced() -> (object []U64, argument []U64, element []U64, entry U64, made U64):
    var a = Bag{xs: []U64{1, 2}}
    a.swap(p: a.xs)
    var b = Bag{xs: []U64{1, 2}}
    replace(b: b, p: b.xs)
    var bs = []Bag{Bag{xs: []U64{1, 2}}}
    replace(b: bs[0], p: bs[0].xs)
    var m = Map[String]Cell{"k": Cell{n: 1}}
    newEntry(m: m, c: m["k"])
    var xs = make([]Cell, 1)
    newElem(xs: xs, c: xs[0])
    return (object: a.xs, argument: b.xs, element: bs[0].xs, entry: m["k"].n, made: xs[0].n)
)",
                  1);
}

// An element, an entry or a new value stored from a level never set holds
// that level itself, as it does a level set before; the entry it was read
// from is in its map afterwards.
TEST_F(HeldInTheLab, AStoredLevelNeverSetIsShared) {
  expect_all_pass(std::string("mirel Stored\n") + kDeclarations + R"(
// < invoke TEST.Stored()
// > element: 3 entry: 3 built: 5 listed: 4 appended: 6 keyed: 2 there: true
endpoint invokable Stored() -> (element U64, entry U64, built U64, listed U64, appended U64, keyed U64, there Bool):
    var xs = make([]Cell, 2)
    xs[1] = xs[0]
    xs[0].n = 3
    var b = Box{}
    var m Map[String]Cell
    m["a"] = b.c
    b.c.n = 3
    var ys = make([]Cell, 1)
    setN(b: Box{c: ys[0]})
    var zs = make([]Cell, 3)
    var lists Map[String][]Cell
    lists["l"] = []Cell{zs[0]}
    zs[0].n = 4
    var none []Cell
    lists["a"] = append(none, zs[1])
    zs[1].n = 6
    var e Map[String]Cell
    var maps Map[String]Map[String]Cell
    maps["x"] = Map[String]Cell{"k": e["k"]}
    e["k"].n = 2
    return (element: xs[1].n, entry: m["a"].n, built: ys[0].n, listed: lists["l"][0].n, appended: lists["a"][0].n, keyed: maps["x"]["k"].n, there: e["k"]?)

// A value of a multiple assignment stored into an element is the level
// it reads.
// < invoke TEST.Multiple()
// > element: 3 count: 1
endpoint invokable Multiple() -> (element U64, count U64):
    var xs = make([]Cell, 2)
    var ds = make([]Cell, 1)
    var k U64
    ds[0], k = xs[1], 1
    xs[1].n = 3
    return (element: ds[0].n, count: k)

// A variable, a field, a new value bound to a variable and an output take
// a copy: the entry read is not put in its map.
// < invoke TEST.Copied()
// > bag: map[] entry: 0 there: false listed: false
endpoint invokable Copied() -> (bag Bag, entry U64, there Bool, listed Bool):
    var e Map[String]Cell
    var v = e["k"]
    var b Box
    b.c = e["k"]
    var w = Box{c: e["k"]}
    v.n = 1
    b.c.n = 1
    w.c.n = 1
    var bags Map[String]Bag
    yield bag bags["k"]
    return (entry: e["k"].n, there: e["k"]?, listed: bags["k"]?)
)",
                  3);
}

// One level given twice is one value: each change lands, set or never set,
// in a function, through a function's own argument and in a method.
TEST_F(HeldInTheLab, OneLevelGivenTwiceIsOneValue) {
  expect_all_pass(std::string("mirel Twice\n") + kDeclarations + R"(
// < invoke TEST.Twice()
// > member: 45 element: 45 entry: 45 inner: 45 set: 45
endpoint invokable Twice() -> (member U64, element U64, entry U64, inner U64, set U64):
    var b Box
    two(p: b.c, q: b.c)
    var xs = make([]Cell, 1)
    two(p: xs[0], q: xs[0])
    var m Map[String]Cell
    two(p: m["k"], q: m["k"])
    var c Box
    twice(b: c)
    var d = []Cell{Cell{}}
    two(p: d[0], q: d[0])
    return (member: b.c.n * 10 + b.c.m, element: xs[0].n * 10 + xs[0].m, entry: m["k"].n * 10 + m["k"].m, inner: c.c.n * 10 + c.c.m, set: d[0].n * 10 + d[0].m)

// A method's argument calls a method on the same level never set.
// < invoke TEST.Inner()
// > member: 55 element: 55 own: 55
endpoint invokable Inner() -> (member U64, element U64, own U64):
    var t Top
    t.mid.c.keep(d: (o)<- t.mid.c.set(d: 5))
    var ts = make([]Top, 1)
    ts[0].mid.c.keep(d: (o)<- ts[0].mid.c.set(d: 5))
    var u Top
    u.nested()
    return (member: t.mid.c.n * 10 + t.mid.c.m, element: ts[0].mid.c.n * 10 + ts[0].mid.c.m, own: u.mid.c.n * 10 + u.mid.c.m)

// In a method: a stored element never set, and its object's level given
// twice.
// < invoke TEST.InAMethod()
// > stored: 3 twice: 45
endpoint invokable InAMethod() -> (stored U64, twice U64):
    var u Top
    var s, w = (stored, twice)<- u.rows(d: 3)
    return (stored: s, twice: w)
)",
                  3);
}

// An augmented store whose value calls a function that gives a level of
// the target's path a new value adds to that new value: the store does
// not put the level read before back over it.
TEST_F(HeldInTheLab, AnAugmentedStoreLandsWhereItsPathReachesAfterTheCall) {
  expect_all_pass(std::string("mirel Augmented\n") + kDeclarations + R"(
func renewBox(b Box) -> (v U64):
    b.c = Cell{n: 10, m: 7}
    yield v 1

func renewFirst(xs []Cell) -> (v U64):
    xs[0] = Cell{n: 10, m: 7}
    yield v 2

// < invoke TEST.Augmented()
// > member: 17 element: 27 entry: 17
endpoint invokable Augmented() -> (member U64, element U64, entry U64):
    var b Box
    b.c.n += (v)<- renewBox(b: b)
    var xs = make([]Cell, 1)
    xs[0].n += (v)<- renewFirst(xs: xs)
    var m Map[String]Box
    m["k"].c.n += (v)<- renewBox(b: m["k"])
    return (member: b.c.n * 10 + b.c.m, element: xs[0].n * 10 + xs[0].m, entry: m["k"].c.n * 10 + m["k"].c.m)
)",
                  1);
}

// In `mutate` the changes through every path are saved with the block; the
// next call reads each saved value as its own.
TEST_F(HeldInTheLab, ChangesThroughEveryPathAreSaved) {
  expect_all_pass(std::string("mirel Saved\n") + kDeclarations + R"(
state persistent:
    byKey Map[String]Cell
    top Top
    cells []Cell

// < deploy TEST.Init!()
// >
endpoint deployer Init!():
    mutate cells <- Saved.State.cells:
        cells = make([]Cell, 2)

// < invoke TEST.Change!(k: "a")
// > entry: 45 top: 55 shared: 3
// < invoke TEST.Read(k: "a")
// > entry: 45 top: 55 first: 3 second: 3 there: true
// < invoke TEST.Apart!()
// > first: 9 second: 3
endpoint invokable Change!(k String) -> (entry U64, top U64, shared U64):
    mutate byKey, t, cs <- Saved.State.byKey, Saved.State.top, Saved.State.cells:
        two(p: byKey[k], q: byKey[k])
        t.mid.c.keep(d: (o)<- t.mid.c.set(d: 5))
        cs[1] = cs[0]
        cs[0].n = 3
        return (entry: byKey[k].n * 10 + byKey[k].m, top: t.mid.c.n * 10 + t.mid.c.m, shared: cs[1].n)

endpoint invokable Read(k String) -> (entry U64, top U64, first U64, second U64, there Bool):
    observe byKey, t, cs <- Saved.State.byKey, Saved.State.top, Saved.State.cells:
        return (entry: byKey[k].n * 10 + byKey[k].m, top: t.mid.c.n * 10 + t.mid.c.m, first: cs[0].n, second: cs[1].n, there: byKey[k]?)

endpoint invokable Apart!() -> (first U64, second U64):
    mutate cs <- Saved.State.cells:
        cs[0].n = 9
        return (first: cs[0].n, second: cs[1].n)
)",
                  4);
}

}  // namespace
}  // namespace mirel
