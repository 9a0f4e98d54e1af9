// Statements that change a value read through fields, elements and
// entries, run by `mirel labtest` in the built lab: method calls and call
// arguments.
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
                  7);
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

}  // namespace
}  // namespace mirel
