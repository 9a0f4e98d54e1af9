#pragma once
// A statement's forms, each run in every kind of routine of one module, for
// `mirel labtest` in the built lab: what a statement means must not depend
// on where it stands.
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "cmd/mirel/tests/lab_module.h"

namespace mirel {

// One form: `body` (lines of its own depth) works on the value `{h}` of
// type `type`, which starts as `start`, and on a counter `{c}` of class
// Cell; `result` reads back a U64, which must be `expected`.
struct RoutineForm {
  std::string_view name;
  std::string_view type;
  std::string_view start;
  std::string_view body;
  std::string_view result;
  std::string_view expected;
};

// The text with the value and the counter named.
inline std::string with_names(std::string_view text, std::string_view value, std::string_view counter) {
  std::string out(text);
  for (const auto& [mark, name] :
       {std::pair{std::string_view("{h}"), value}, std::pair{std::string_view("{c}"), counter}}) {
    for (std::size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + name.size())) {
      out.replace(at, mark.size(), name);
    }
  }
  return out;
}

// A module of `declarations` (which declare the class Cell) that runs each
// form in an endpoint, a function given the value, a method of the class
// Keeper whose field `c` is the counter, and a `mutate` block over a state
// field of its own; its test comments expect each form's result. It holds
// 1 + 2 * forms.size() tests.
inline std::string routine_forms_module(std::string_view module, std::string_view declarations,
                                        std::span<const RoutineForm> forms) {
  const std::string m(module);
  std::string fields, setup, functions, methods, endpoints;
  for (const RoutineForm& f : forms) {
    const std::string name(f.name);
    const std::string type(f.type);
    const std::string start(f.start);
    const std::string expected(f.expected);
    // The counter is made only where the form counts.
    const std::string counter_line = f.body.find("{c}") == std::string_view::npos ? "" : "    var c Cell\n";
    // The form's lines at `depth`, then its result yielded as `output`.
    const auto lines = [&](std::string_view counter, std::string_view depth, std::string_view output) {
      return indented(with_names(f.body, "h", counter), depth) + std::string(depth) + "yield " + std::string(output) +
             " " + with_names(f.result, "h", counter) + "\n";
    };
    fields += "    s" + name + " " + type + "\n";
    setup += "    mutate " + start + " -> " + m + ".State.s" + name + "\n";
    functions += "func f" + name + "(h " + type + ") -> (r U64):\n" + counter_line + lines("c", "    ", "r") + "\n";
    methods += "    method m" + name + "(self) -> (r U64):\n        var h = " + start + "\n" +
               lines("self.c", "        ", "r");
    endpoints += "// < invoke TEST." + name + "()\n// > inEndpoint: " + expected + " inFunc: " + expected +
                 " inMethod: " + expected + "\n";
    endpoints += "endpoint invokable " + name + "() -> (inEndpoint U64, inFunc U64, inMethod U64):\n" + counter_line +
                 "    var h = " + start + "\n" + lines("c", "    ", "inEndpoint") + "    yield inFunc (r)<- f" + name +
                 "(h: " + start + ")\n    var keeper = Keeper{}\n    yield inMethod (r)<- keeper.m" + name + "()\n\n";
    endpoints += "// < invoke TEST." + name + "Saved!()\n// > r: " + expected + "\n";
    endpoints += "endpoint invokable " + name + "Saved!() -> (r U64):\n" + counter_line + "    mutate h <- " + m +
                 ".State.s" + name + ":\n" + lines("c", "        ", "r") + "\n";
  }
  return "mirel " + m + "\n" + std::string(declarations) + "\n" + functions + "class Keeper:\n    field c Cell\n" +
         methods + "\nstate persistent:\n" + fields +
         "\n// < deploy TEST.Setup!()\n// >\nendpoint deployer Setup!():\n" + setup + "\n" + endpoints;
}

}  // namespace mirel
