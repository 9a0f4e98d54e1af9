// A multiple assignment reads every value before anything of the statement
// can change it, run by `mirel labtest` in the built lab: a class, array or
// map value reaches its target as it was read, also when a later value
// calls a function or a method that changes it, or a target's path does.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "cmd/mirel/tests/routine_forms.h"

namespace mirel {
namespace {

class ReadFirstInTheLab : public LabModule {};

constexpr std::string_view kDeclarations = R"(
class Cell:
    field n U64
    method bump(self) -> (v U64):
        self.n += 1
        yield v self.n
    method get(self) -> (it Cell):
        yield it self

class Box:
    field inner Cell

func tick(c Cell) -> (v U64):
    c.n += 1
    yield v c.n

func setFirst(xs []U64) -> (v U64):
    xs[0] = 99
    yield v 1

func put(m Map[String]U64) -> (v U64):
    m["a"] = 99
    yield v 1
)";

// Each form reads the value `{h}` in a multiple assignment, and its result
// is 0 when every value was read first.
constexpr RoutineForm kForms[] = {
    {"Variable", "Cell", "Cell{}", "var e Cell\nvar k U64\ne, k = {h}, (v)<- tick(c: {h})\n", "e.n", "0"},
    {"Itself", "Cell", "Cell{}", "var k U64\n{h}, k = {h}, (v)<- tick(c: {h})\n", "{h}.n", "0"},
    {"Element", "[]Cell", "[]Cell{Cell{}}", "var e Cell\nvar k U64\ne, k = {h}[0], (v)<- tick(c: {h}[0])\n", "e.n",
     "0"},
    {"Entry", "Map[String]Cell", "Map[String]Cell{\"a\": Cell{}}",
     "var e Cell\nvar k U64\ne, k = {h}[\"a\"], (v)<- tick(c: {h}[\"a\"])\n", "e.n", "0"},
    {"Field", "Box", "Box{inner: Cell{}}", "var e Cell\nvar k U64\ne, k = {h}.inner, (v)<- tick(c: {h}.inner)\n", "e.n",
     "0"},
    {"ByMethod", "Cell", "Cell{}", "var e Cell\nvar k U64\ne, k = {h}, (v)<- {h}.bump()\n", "e.n", "0"},
    {"Array", "[]U64", "[]U64{0}", "var e []U64\nvar k U64\ne, k = {h}, (v)<- setFirst(xs: {h})\n", "e[0]", "0"},
    {"Mapped", "Map[String]U64", "Map[String]U64{\"a\": 0}",
     "var e Map[String]U64\nvar k U64\ne, k = {h}, (v)<- put(m: {h})\n", "e[\"a\"]", "0"},
    {"Listed", "Cell", "Cell{}", "var e []Cell\nvar k U64\ne, k = []Cell{{h}}, (v)<- tick(c: {h})\n", "e[0].n", "0"},
    {"Appended", "Cell", "Cell{}",
     "var none []Cell\nvar e []Cell\nvar k U64\ne, k = append(none, {h}), (v)<- tick(c: {h})\n", "e[0].n", "0"},
    {"Built", "Cell", "Cell{}", "var e Box\nvar k U64\ne, k = Box{inner: {h}}, (v)<- tick(c: {h})\n", "e.inner.n", "0"},
    {"IntoElement", "Cell", "Cell{}", "var e = make([]Cell, 1)\nvar k U64\ne[0], k = {h}, (v)<- tick(c: {h})\n",
     "e[0].n", "0"},
    // The call is in the index of the value's own target, run at its store.
    {"TargetPath", "Cell", "Cell{}", "var e = make([]Cell, 2)\nvar k U64\ne[(v)<- tick(c: {h})], k = {h}, 5\n",
     "e[1].n", "0"},
    // A level read stored into an element is set in its holder at its read.
    {"HeldLevel", "Map[String]Cell", "Map[String]Cell{\"a\": Cell{}}",
     "var e Map[String]Cell\nvar ys = make([]Cell, 1)\ne, ys[0] = {h}, {h}[\"k\"]\n", "len(e) - 1", "0"},
    // These were right before: a number and a call's output are read as
    // values of their own.
    {"Number", "Cell", "Cell{}", "var e U64\nvar k U64\ne, k = {h}.n, (v)<- tick(c: {h})\n", "e", "0"},
    {"Output", "Cell", "Cell{}", "var e Cell\nvar k U64\ne, k = (it)<- {h}.get(), (v)<- {h}.bump()\n", "e.n", "0"},
};

// Every form of value, in every kind of routine: the value as read before
// a later value's call, a target's path or a level set by a later value
// changed it.
TEST_F(ReadFirstInTheLab, EveryValueIsReadBeforeTheStatementChangesIt) {
  expect_all_pass(routine_forms_module("Forms", kDeclarations, kForms), 1 + 2 * static_cast<int>(std::size(kForms)));
}

// `self` and its field in a method, and a value a method's call on self
// changes, are read first too.
TEST_F(ReadFirstInTheLab, AMethodsObjectIsReadFirst) {
  expect_all_pass(std::string("mirel Own\n") + std::string(kDeclarations) + R"(
class Pair:
    field c Cell
    method bumpBoth(self) -> (v U64):
        self.c.n += 1
        yield v self.c.n
    method read(self) -> (whole U64, part U64):
        var w Pair
        var p Cell
        var k U64
        w, k = self, (v)<- self.bumpBoth()
        p, k = self.c, (v)<- self.bumpBoth()
        return (whole: w.c.n, part: p.n)

// < invoke TEST.Own()
// > whole: 0 part: 1 after: 2
endpoint invokable Own() -> (whole U64, part U64, after U64):
    var p = Pair{c: Cell{}}
    var w, q = (whole, part)<- p.read()
    return (whole: w, part: q, after: p.c.n)
)",
                  1);
}

}  // namespace
}  // namespace mirel
