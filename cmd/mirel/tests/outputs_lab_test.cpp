// What a routine's output holds when the call ends, run by `mirel labtest`
// in the built lab: the value it was given last, by an assignment, a call,
// a state read or inside a block, whatever statements follow; its type's
// zero value when no path gave it one. Each form runs in an endpoint, a
// function and a method, for an output of a class, an array, a fixed array
// and a map.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>

#include "cmd/mirel/tests/lab_module.h"

namespace mirel {
namespace {

// The type of the output `e`: a value `c` of it, the state field's value,
// and how the lab prints each and the zero value.
struct Kind {
  std::string_view type;
  std::string_view value;
  std::string_view printed;
  std::string_view zero;
  std::string_view stored;
  std::string_view printed_stored;
};

constexpr Kind kClass{"Cell", "Cell{n: 5}", "map[n:5]", "map[]", "Cell{n: 7}", "map[n:7]"};
constexpr Kind kContainers[] = {
    {"[]U64", "[]U64{5}", "[5]", "[]", "[]U64{7}", "[7]"},
    {"[2]U64", "[2]U64{5, 0}", "[5 0]", "[0 0]", "[2]U64{7, 0}", "[7 0]"},
    {"Map[String]U64", "Map[String]U64{\"a\": 5}", "map[a:5]", "map[]", "Map[String]U64{\"a\": 7}", "map[a:7]"},
};

enum class Gets { Value, Zero, Stored };

// One form: lines of four blanks' depth that give the outputs `e` and
// `k`, with `c` holding the kind's value; `e` ends as `gets` says and `k`
// as 1. A form that writes state makes `!` routines.
struct Form {
  std::string_view name;
  std::string_view body;
  Gets gets;
  bool mutates = false;
};

constexpr Form kForms[] = {
    {"Assigned", "e = c\nk = 1\n", Gets::Value},
    {"Several", "e, k = c, 1\n", Gets::Value},
    {"Yielded", "yield e c\nk = 1\n", Gets::Value},
    {"ListedCall", "e = (e)<- give()\nk = 1\n", Gets::Value},
    {"ShortCall", "e = give()\nk = 1\n", Gets::Value},
    {"BothOfACall", "e, k = both()\n", Gets::Value},
    // On a line of its own a call drops its outputs.
    {"DroppedCall", "(e)<- give()\nk = 1\n", Gets::Zero},
    {"InBranch", "var go = true\nif go:\n    e = c\nk = 1\n", Gets::Value},
    {"BranchSkipped", "var go = false\nif go:\n    e = c\nk = 1\n", Gets::Zero},
    {"InLoop", "for i in range(2):\n    e = c\nk = 1\n", Gets::Value},
    {"ThenReturn", "e = c\nreturn (k: 1)\n", Gets::Value},
    {"ReturnedAsItself", "e = c\nreturn (e: e, k: 1)\n", Gets::Value},
    {"EarlyReturn", "var go = true\ne = c\nif go:\n    return (k: 1)\nk = 2\n", Gets::Value},
    {"Observed", "observe e <- Outs.State.s\nk = 1\n", Gets::Stored},
    {"ObserveSkipped", "var go = false\nif go:\n    observe e <- Outs.State.s\nk = 1\n", Gets::Zero},
    {"ObservedThenAssigned", "observe e <- Outs.State.s\ne = c\nk = 1\n", Gets::Value},
    {"InObserve", "observe s <- Outs.State.s:\n    e = s\n    k = 1\n", Gets::Stored},
    {"InMutate", "mutate s <- Outs.State.s:\n    e = s\n    k = 1\n", Gets::Stored, true},
    {"NeverGiven", "k = 1\n", Gets::Zero},
};

// The forms for an output of the kind's type: each in an endpoint, and in
// a function and a method whose outputs an endpoint hands on. One test per
// endpoint and one for the deploy.
std::string module_of_forms(const Kind& kind, std::span<const Form> forms) {
  const std::string type(kind.type);
  const std::string value(kind.value);
  std::string functions, methods, endpoints;
  for (const Form& f : forms) {
    const std::string name = std::string(f.name) + (f.mutates ? "!" : "");
    const std::string body = "var c = " + value + "\n" + std::string(f.body);
    const std::string_view gets = f.gets == Gets::Value  ? kind.printed
                                  : f.gets == Gets::Zero ? kind.zero
                                                         : kind.printed_stored;
    const std::string outputs = "e " + type + ", k U64";
    functions += "func f" + name + "() -> (" + outputs + "):\n" + indented(body, "    ") + "\n";
    methods += "    method m" + name + "(self) -> (" + outputs + "):\n" + indented(body, "        ");
    endpoints += "// < invoke TEST." + name + "()\n// > e: " + std::string(gets) + " k: 1\n";
    endpoints += "endpoint invokable " + name + "() -> (" + outputs + "):\n" + indented(body, "    ") + "\n";
    const std::string called = std::string(f.name) + "Called" + (f.mutates ? "!" : "");
    endpoints += "// < invoke TEST." + called + "()\n// > fe: " + std::string(gets) +
                 " fk: 1 me: " + std::string(gets) + " mk: 1\n";
    endpoints += "endpoint invokable " + called + "() -> (fe " + type + ", fk U64, me " + type +
                 ", mk U64):\n    var a, b = (e, k)<- f" + name +
                 "()\n    var h = Host{}\n    var x, y = (e, k)<- h.m" + name +
                 "()\n    return (fe: a, fk: b, me: x, mk: y)\n\n";
  }
  return "mirel Outs\n\nclass Cell:\n    field n U64\n\nclass Host:\n    field n U64\n" + methods +
         "\nstate persistent:\n    s " + type +
         "\n\n// < deploy TEST.Setup!()\n// >\nendpoint deployer Setup!():\n"
         "    mutate " +
         std::string(kind.stored) + " -> Outs.State.s\n\nfunc give() -> (e " + type + "):\n    yield e " + value +
         "\n\nfunc both() -> (e " + type + ", k U64):\n    return (e: " + value + ", k: 1)\n\n" + functions + endpoints;
}

class OutputsInTheLab : public LabModule {
 protected:
  // Every form for the kind, in two modules: one would take more fuel
  // than the lab gives the compile of a manifest.
  void expect_every_form(const Kind& kind) const {
    const std::span<const Form> forms(kForms);
    const std::size_t half = forms.size() / 2;
    for (const std::span<const Form> part : {forms.first(half), forms.subspan(half)}) {
      expect_all_pass(module_of_forms(kind, part), 1 + 2 * static_cast<int>(part.size()));
    }
  }
};

// A class output is handed over at each value it gets: later statements,
// a later `return` and a path that never gives it one leave that value.
TEST_F(OutputsInTheLab, AClassOutputIsTheValueItWasLastGiven) { expect_every_form(kClass); }

// An array, a fixed array or a map output is handed over at the end, as it
// is then.
TEST_F(OutputsInTheLab, AContainerOutputIsTheValueItWasLastGiven) {
  for (const Kind& kind : kContainers) {
    SCOPED_TRACE(kind.type);
    expect_every_form(kind);
  }
}

}  // namespace
}  // namespace mirel
