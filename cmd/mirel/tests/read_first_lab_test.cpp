// A multiple assignment reads every value before anything of the statement
// can change it, run by `mirel labtest` in the built lab: a class, array or
// map value reaches its target as it was read, also when a later value
// calls a function or a method that changes it, or a target's path does.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "cmd/mirel/tests/lab_module.h"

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

// One form: the value `c` of type `type` starts as `start`; `body` (lines
// of four blanks' depth, `e` and `k` declared by them) reads it in a
// multiple assignment, and `result` is 0 when every value was read first.
struct Form {
  std::string_view name;
  std::string_view type;
  std::string_view start;
  std::string_view body;
  std::string_view result;
};

constexpr Form kForms[] = {
    {"Variable", "Cell", "Cell{}", "var e Cell\nvar k U64\ne, k = c, (v)<- tick(c: c)\n", "e.n"},
    {"Itself", "Cell", "Cell{}", "var k U64\nc, k = c, (v)<- tick(c: c)\n", "c.n"},
    {"Element", "[]Cell", "[]Cell{Cell{}}", "var e Cell\nvar k U64\ne, k = c[0], (v)<- tick(c: c[0])\n", "e.n"},
    {"Entry", "Map[String]Cell", "Map[String]Cell{\"a\": Cell{}}",
     "var e Cell\nvar k U64\ne, k = c[\"a\"], (v)<- tick(c: c[\"a\"])\n", "e.n"},
    {"Field", "Box", "Box{inner: Cell{}}", "var e Cell\nvar k U64\ne, k = c.inner, (v)<- tick(c: c.inner)\n", "e.n"},
    {"ByMethod", "Cell", "Cell{}", "var e Cell\nvar k U64\ne, k = c, (v)<- c.bump()\n", "e.n"},
    {"Array", "[]U64", "[]U64{0}", "var e []U64\nvar k U64\ne, k = c, (v)<- setFirst(xs: c)\n", "e[0]"},
    {"Mapped", "Map[String]U64", "Map[String]U64{\"a\": 0}",
     "var e Map[String]U64\nvar k U64\ne, k = c, (v)<- put(m: c)\n", "e[\"a\"]"},
    {"Listed", "Cell", "Cell{}", "var e []Cell\nvar k U64\ne, k = []Cell{c}, (v)<- tick(c: c)\n", "e[0].n"},
    {"Appended", "Cell", "Cell{}",
     "var none []Cell\nvar e []Cell\nvar k U64\ne, k = append(none, c), (v)<- tick(c: c)\n", "e[0].n"},
    {"Built", "Cell", "Cell{}", "var e Box\nvar k U64\ne, k = Box{inner: c}, (v)<- tick(c: c)\n", "e.inner.n"},
    {"IntoElement", "Cell", "Cell{}", "var e = make([]Cell, 1)\nvar k U64\ne[0], k = c, (v)<- tick(c: c)\n", "e[0].n"},
    // The call is in the index of the value's own target, run at its store.
    {"TargetPath", "Cell", "Cell{}", "var e = make([]Cell, 2)\nvar k U64\ne[(v)<- tick(c: c)], k = c, 5\n", "e[1].n"},
    // A level read stored into an element is set in its holder at its read.
    {"HeldLevel", "Map[String]Cell", "Map[String]Cell{\"a\": Cell{}}",
     "var e Map[String]Cell\nvar ys = make([]Cell, 1)\ne, ys[0] = c, c[\"k\"]\n", "len(e) - 1"},
    // These were right before: a number and a call's output are read as
    // values of their own.
    {"Number", "Cell", "Cell{}", "var e U64\nvar k U64\ne, k = c.n, (v)<- tick(c: c)\n", "e"},
    {"Output", "Cell", "Cell{}", "var e Cell\nvar k U64\ne, k = (it)<- c.get(), (v)<- c.bump()\n", "e.n"},
};

// Each form in an endpoint, a function given the value, a method and a
// `mutate` block over a state field of its own.
std::string module_of_forms() {
  std::string fields, setup, functions, methods, endpoints;
  for (const Form& f : kForms) {
    const std::string name(f.name);
    const std::string type(f.type);
    const std::string start(f.start);
    const std::string result(f.result);
    fields += "    s" + name + " " + type + "\n";
    setup += "    mutate " + start + " -> Forms.State.s" + name + "\n";
    functions += "func f" + name + "(c " + type + ") -> (r U64):\n" + indented(f.body, "    ") + "    yield r " +
                 result + "\n\n";
    methods += "    method m" + name + "(self) -> (r U64):\n        var c = " + start + "\n" +
               indented(f.body, "        ") + "        yield r " + result + "\n";
    endpoints += "// < invoke TEST." + name + "()\n// > inEndpoint: 0 inFunc: 0 inMethod: 0\n";
    endpoints += "endpoint invokable " + name +
                 "() -> (inEndpoint U64, inFunc U64, inMethod U64):\n    var c = " + start + "\n" +
                 indented(f.body, "    ") + "    yield inEndpoint " + result + "\n    yield inFunc (r)<- f" + name +
                 "(c: " + start + ")\n    var h = Host{}\n    yield inMethod (r)<- h.m" + name + "()\n\n";
    endpoints += "// < invoke TEST." + name + "Saved!()\n// > r: 0\n";
    endpoints += "endpoint invokable " + name + "Saved!() -> (r U64):\n    mutate c <- Forms.State.s" + name + ":\n" +
                 indented(f.body, "        ") + "        yield r " + result + "\n\n";
  }
  return "mirel Forms\n" + std::string(kDeclarations) + "\n" + functions + "class Host:\n    field n U64\n" + methods +
         "\nstate persistent:\n" + fields + "\n// < deploy TEST.Setup!()\n// >\n" + "endpoint deployer Setup!():\n" +
         setup + "\n" + endpoints;
}

// Every form of value, in every kind of routine: the value as read before
// a later value's call, a target's path or a level set by a later value
// changed it.
TEST_F(ReadFirstInTheLab, EveryValueIsReadBeforeTheStatementChangesIt) {
  expect_all_pass(module_of_forms(), 1 + 2 * static_cast<int>(std::size(kForms)));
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
