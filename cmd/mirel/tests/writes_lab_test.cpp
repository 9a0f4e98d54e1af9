// Statements that change a value read through fields, elements and
// entries, run by `mirel labtest` in the built lab: method calls and call
// arguments, index expressions with calls, multiple assignment whose values
// other targets share, and the keys of stores.
#include <gtest/gtest.h>

#include <string>

#include "cmd/mirel/tests/lab_module.h"

namespace mirel {
namespace {

class WritesInTheLab : public LabModule {};

constexpr const char* kDeclarations = R"(
class Leaf:
    field n U64
    method bump(self):
        self.n += 1
    method next(self) -> (v U64):
        self.n += 1
        yield v self.n

class Mid:
    field leaf Leaf
    method bumpLeaf(self):
        self.leaf.bump()
    method passLeaf(self):
        bumpArg(it: self.leaf)

class Cell:
    field n U64

class Pt:
    field x U64

class Tag:
    field text String

func bumpArg(it Leaf):
    it.n += 1

func bumpFirst(xs [2]U64):
    xs[0] += 1

// Counts its calls in c.
func tick(c Cell) -> (v U64):
    c.n += 1
    yield v c.n

func split(n U64) -> (half U64, rest U64):
    var h = n / 2
    yield half h
    yield rest n - h
)";

// A method or function changes the value it is given; a value read out of
// another one goes back where it was read from, whatever its levels held.
TEST_F(WritesInTheLab, CallsChangeValuesReadThroughLevels) {
  expect_all_pass(std::string("mirel Calls\n") + kDeclarations + R"(
// < invoke TEST.OnAField()
// > v: 1
endpoint invokable OnAField() -> (v U64):
    var m Mid
    m.leaf.bump()
    yield v m.leaf.n

// < invoke TEST.OnElementsAndEntries()
// > slice: 1 fixed: 1 entry: 1 deep: 1
endpoint invokable OnElementsAndEntries() -> (slice U64, fixed U64, entry U64, deep U64):
    var xs = make([]Leaf, 2)
    xs[1].bump()
    var g [2]Leaf
    g[1].bump()
    var m Map[String]Leaf
    m["k"].bump()
    var w Map[String][2]Mid
    w["a"][1].leaf.bump()
    return (slice: xs[1].n, fixed: g[1].n, entry: m["k"].n, deep: w["a"][1].leaf.n)

// < invoke TEST.AsArguments()
// > element: 1 member: 1 entry: 1 array: [1 0]
endpoint invokable AsArguments() -> (element U64, member U64, entry U64, array [2]U64):
    var ys = make([]Leaf, 2)
    bumpArg(it: ys[1])
    var f Mid
    bumpArg(it: f.leaf)
    var m Map[String]Leaf
    bumpArg(it: m["k"])
    var lists Map[String][2]U64
    bumpFirst(xs: lists["a"])
    return (element: ys[1].n, member: f.leaf.n, entry: m["k"].n, array: lists["a"])

// Levels once set hold the value itself.
// < invoke TEST.LevelsSet()
// > element: 2 entry: 1
endpoint invokable LevelsSet() -> (element U64, entry U64):
    var xs = []Leaf{Leaf{n: 1}}
    xs[0].bump()
    var m = Map[String]Leaf{"a": Leaf{n: 0}}
    bumpArg(it: m["a"])
    return (element: xs[0].n, entry: m["a"].n)

// < invoke TEST.ThroughSelf()
// > v: 2
endpoint invokable ThroughSelf() -> (v U64):
    var m Mid
    m.bumpLeaf()
    m.passLeaf()
    yield v m.leaf.n

// An index with a call is read once; a loop body calls again and again.
// < invoke TEST.IndexCallsAndLoops()
// > called: 1 argument: 1 calls: 2 looped: 3
endpoint invokable IndexCallsAndLoops() -> (called U64, argument U64, calls U64, looped U64):
    var cl Cell
    var xs = make([]Leaf, 3)
    xs[(v)<- tick(c: cl)].bump()
    bumpArg(it: xs[(v)<- tick(c: cl)])
    var g Map[String]Leaf
    for i in range(3):
        g["k"].bump()
    return (called: xs[1].n, argument: xs[2].n, calls: cl.n, looped: g["k"].n)

// < invoke TEST.InAnExpression()
// > r: 1 v: 1
endpoint invokable InAnExpression() -> (r U64, v U64):
    var m Map[String]Leaf
    yield r (v)<- m["k"].next()
    yield v m["k"].n

// `Set` stores its updated copy where it read the text, whose index is
// read once.
// < invoke TEST.SetThroughLevels()
// > name: xb calls: 1 label: yo
endpoint invokable SetThroughLevels() -> (name String, calls U64, label String):
    var cl Cell
    var names = []String{"a", "ab"}
    names[(v)<- tick(c: cl)].Set(idx: 0, char: "x")
    var labels Map[String]Tag
    labels["k"].text = "no"
    labels["k"].text.Set(idx: 0, char: "y")
    return (name: names[1], calls: cl.n, label: labels["k"].text)
)",
                  8);
}

// A method called on an entry of the state's map inside `mutate` is saved
// with the block; a call that fails afterwards saves nothing.
TEST_F(WritesInTheLab, ACallOnAStateEntryIsSaved) {
  expect_all_pass(std::string("mirel Ledger\n") + kDeclarations + R"(
state persistent:
    byKey Map[String]Leaf

// < deploy TEST.Setup!()
// >
endpoint deployer Setup!():
    pass

endpoint invokable Bump!(k String) -> (n U64):
    mutate byKey <- Ledger.State.byKey:
        byKey[k].bump()
        yield n byKey[k].n

endpoint invokable Pass!(k String):
    mutate byKey <- Ledger.State.byKey:
        bumpArg(it: byKey[k])

endpoint invokable BumpThenThrow!(k String):
    mutate byKey <- Ledger.State.byKey:
        byKey[k].bump()
    throw "after the bump"

endpoint invokable Read(k String) -> (n U64):
    observe byKey <- Ledger.State.byKey:
        yield n byKey[k].n

// < invoke TEST.Bump!(k: "a")
// > n: 1
// < invoke TEST.Bump!(k: "a")
// > n: 2
// < invoke TEST.BumpThenThrow!(k: "a")
// > !string::after the bump
// < invoke TEST.Read(k: "a")
// > n: 2
// < invoke TEST.Pass!(k: "b")
// >
// < invoke TEST.Read(k: "b")
// > n: 1
)",
                  7);
}

// Each index and each level of a target's path is read once: an augmented
// assignment reads the element, then its value, and stores where it read;
// a plain one reads its value, then its target.
TEST_F(WritesInTheLab, EachIndexIsReadOnce) {
  expect_all_pass(std::string("mirel Once\n") + kDeclarations + R"(
// < invoke TEST.AugmentedElement()
// > a: [0 10 0] calls: 1
endpoint invokable AugmentedElement() -> (a []U64, calls U64):
    var cl Cell
    var xs = []U64{0, 0, 0}
    xs[(v)<- tick(c: cl)] += 10
    return (a: xs, calls: cl.n)

// < invoke TEST.AugmentedEntry()
// > one: 10 two: 0 calls: 1
endpoint invokable AugmentedEntry() -> (one U64, two U64, calls U64):
    var cl Cell
    var m Map[U64]U64
    m[(v)<- tick(c: cl)] += 10
    return (one: m[1], two: m[2], calls: cl.n)

// < invoke TEST.FieldsOfElements()
// > one: 5 two: 0 entry: 7 calls: 2
endpoint invokable FieldsOfElements() -> (one U64, two U64, entry U64, calls U64):
    var cl Cell
    var cs = make([]Cell, 3)
    cs[(v)<- tick(c: cl)].n = 5
    var cm Map[U64]Cell
    cm[(v)<- tick(c: cl)].n += 7
    return (one: cs[1].n, two: cs[2].n, entry: cm[2].n, calls: cl.n)

// < invoke TEST.Grid()
// > g: [[0 0 0] [0 1 0] [0 0 0]] calls: 2
endpoint invokable Grid() -> (g [3][3]U64, calls U64):
    var cl Cell
    var grid [3][3]U64
    grid[(v)<- tick(c: cl)][(v)<- tick(c: cl) - 1] += 1
    return (g: grid, calls: cl.n)

// The value changes what the index reads: the index was read before.
// < invoke TEST.ValueAfterIndex()
// > a: [1 0 0]
endpoint invokable ValueAfterIndex() -> (a []U64):
    var cl Cell
    var xs = []U64{0, 0, 0}
    xs[cl.n] += (v)<- tick(c: cl)
    yield a xs

// A plain assignment reads its value before its target.
// < invoke TEST.PlainValueFirst()
// > a: [0 1 0]
endpoint invokable PlainValueFirst() -> (a []U64):
    var cl Cell
    var xs = []U64{0, 0, 0}
    xs[cl.n] = (v)<- tick(c: cl)
    yield a xs
)",
                  6);
}

// A multiple assignment reads every value before it stores any target,
// whichever variable reaches the value; then it stores its targets left to
// right, each target's keys read at its store.
TEST_F(WritesInTheLab, MultipleAssignmentReadsEveryValueFirst) {
  expect_all_pass(std::string("mirel Multiple\n") + kDeclarations + R"(
// < invoke TEST.FieldAfterCallOutputs()
// > x: 5 h: 3 r: 4 e: 5
endpoint invokable FieldAfterCallOutputs() -> (x U64, h U64, r U64, e U64):
    var p Pt
    var half U64
    var rest = 4
    half, rest, p.x = (half, rest)<- split(n: 7), rest + 1
    var xs = []U64{0}
    var more = 4
    half, more, xs[0] = (half, rest)<- split(n: 7), more + 1
    return (x: p.x, h: half, r: rest, e: xs[0])

// < invoke TEST.SharedThroughAnotherVariable()
// > element: 1 variable: 1 entry: 1 changed: 9
endpoint invokable SharedThroughAnotherVariable() -> (element U64, variable U64, entry U64, changed U64):
    var it = Cell{n: 1}
    var xs = make([]Cell, 1)
    xs[0] = it
    var w Cell
    it.n, w = 9, xs[0]
    var d = Cell{n: 1}
    var ys = make([]Cell, 1)
    ys[0] = d
    var u Cell
    ys[0].n, u = 9, d
    var q = Cell{n: 1}
    var m Map[String]Cell
    m["a"] = q
    var e Cell
    q.n, e = 7, m["a"]
    return (element: w.n, variable: u.n, entry: e.n, changed: xs[0].n)

// < invoke TEST.EntriesAndLevels()
// > one: 5 two: 6 calls: 2 deep: 7
endpoint invokable EntriesAndLevels() -> (one U64, two U64, calls U64, deep U64):
    var cl Cell
    var m Map[U64]U64
    m[(v)<- tick(c: cl)], m[(v)<- tick(c: cl)] = 5, 6
    var o Mid
    var w Map[String][2]Mid
    o.leaf.n, w["a"][1].leaf.n = 3, 4
    return (one: m[1], two: m[2], calls: cl.n, deep: o.leaf.n + w["a"][1].leaf.n)

// < invoke TEST.KeysAtTheirStore()
// > ys: [0 5]
endpoint invokable KeysAtTheirStore() -> (ys []U64):
    var zs = []U64{0, 0}
    var k U64
    k, zs[k] = 1, 5
    yield ys zs
)",
                  4);
}

// A number written as a key of a store takes the map's key type, as it
// does in a read.
TEST_F(WritesInTheLab, LiteralKeysOfStoresTakeTheKeyType) {
  expect_all_pass(R"(mirel Keys

// < invoke TEST.LiteralKeys()
// > i: 1 u: 2 s: 3 inner: 4 added: 6
endpoint invokable LiteralKeys() -> (i U64, u U64, s U64, inner U64, added U64):
    var mi Map[I64]U64
    mi[3] = 1
    var mu Map[U256]U64
    mu[3] = 2
    var ms Map[I256]U64
    ms[3] = 3
    var mm Map[I64]Map[I64]U64
    mm[3][4] = 4
    mi[5] += 6
    return (i: mi[3], u: mu[3], s: ms[3], inner: mm[3][4], added: mi[5])
)",
                  1);
}

}  // namespace
}  // namespace mirel
