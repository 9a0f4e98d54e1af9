// A store of one target shares its value as any store does, whatever its
// target's path holds, run by `mirel labtest` in the built lab: after
// `xs[(v)<- tick(c: c)] = it` the element is `it` itself, so a later change
// of `it` shows through it, while a field takes a copy of its own.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "cmd/mirel/tests/lab_module.h"

namespace mirel {
namespace {

class SharedStoresInTheLab : public LabModule {};

constexpr std::string_view kDeclarations = R"(
class Cell:
    field w U64
    method set(self, v U64):
        self.w = v
    method bump(self) -> (v U64):
        self.w += 1
        yield v self.w

class Box:
    field inner Cell

// Counts its calls in the cell it is given.
func tick(c Cell) -> (v U64):
    c.w += 1
    yield v c.w
)";

// One form: a holder `{h}` of type `type` that starts as `start`; `body`
// (its lines, indented where they go) stores into it once, at an index that
// calls a function or a method given the counter `{c}`, and then changes
// the value stored; `result` reads that value back through `{h}`.
struct Form {
  std::string_view name;
  std::string_view type;
  std::string_view start;
  std::string_view body;
  std::string_view result;
  std::string_view expected;
};

constexpr Form kForms[] = {
    {"Element", "[]Cell", "make([]Cell, 2)", "var it Cell\n{h}[(v)<- tick(c: {c})] = it\nit.w = 7\n", "{h}[1].w", "7"},
    {"Entry", "Map[U64]Cell", "Map[U64]Cell{0: Cell{}}", "var it Cell\n{h}[(v)<- tick(c: {c})] = it\nit.w = 7\n",
     "{h}[1].w", "7"},
    // The value is a level never set: it is set in its holder and shared.
    {"LevelNeverSet", "[]Cell", "make([]Cell, 2)", "var b Box\n{h}[(v)<- tick(c: {c})] = b.inner\nb.inner.w = 7\n",
     "{h}[1].w", "7"},
    {"ChangedByMethod", "[]Cell", "make([]Cell, 2)", "var it Cell\n{h}[(v)<- tick(c: {c})] = it\nit.set(v: 7)\n",
     "{h}[1].w", "7"},
    // The element is the counter itself, counted by the call in its index.
    {"TheCounter", "[]Cell", "make([]Cell, 2)", "{h}[(v)<- tick(c: {c})] = {c}\n{c}.w += 6\n", "{h}[1].w", "7"},
    {"MethodInIndex", "[]Cell", "make([]Cell, 2)", "var it Cell\n{h}[(v)<- {c}.bump()] = it\nit.w = 7\n", "{h}[1].w",
     "7"},
    {"Nested", "[][]Cell", "[][]Cell{make([]Cell, 2)}", "var it Cell\n{h}[0][(v)<- tick(c: {c})] = it\nit.w = 7\n",
     "{h}[0][1].w", "7"},
    // A field takes a copy of the value as read, before the call in its
    // path counts.
    {"Field", "[]Box", "make([]Box, 2)", "var it Cell\n{h}[(v)<- tick(c: {c})].inner = it\nit.w = 7\n",
     "{h}[1].inner.w", "0"},
    {"FieldOfTheCounter", "[]Box", "make([]Box, 2)", "{h}[(v)<- tick(c: {c})].inner = {c}\n{c}.w += 6\n",
     "{h}[1].inner.w", "0"},
};

// A form's text with the holder and the counter named.
std::string named(std::string_view text, std::string_view holder, std::string_view counter) {
  std::string out(text);
  for (const auto& [mark, name] :
       {std::pair{std::string_view("{h}"), holder}, std::pair{std::string_view("{c}"), counter}}) {
    for (std::size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + name.size())) {
      out.replace(at, mark.size(), name);
    }
  }
  return out;
}

// Each form in an endpoint, a function given the holder, a method whose
// counter is a field of `self`, and a `mutate` block over a state field of
// its own.
std::string module_of_forms() {
  std::string fields, setup, functions, methods, endpoints;
  for (const Form& f : kForms) {
    const std::string name(f.name);
    const std::string type(f.type);
    const std::string start(f.start);
    const std::string expected(f.expected);
    // The form's lines at `depth`, then its result as `r` or as `output`.
    const auto lines = [&](std::string_view holder, std::string_view counter, std::string_view depth,
                           std::string_view output = "r") {
      return indented(named(f.body, holder, counter), depth) + std::string(depth) + "yield " + std::string(output) +
             " " + named(f.result, holder, counter) + "\n";
    };
    fields += "    s" + name + " " + type + "\n";
    setup += "    mutate " + start + " -> Shares.State.s" + name + "\n";
    functions += "func f" + name + "(h " + type + ") -> (r U64):\n    var c Cell\n" + lines("h", "c", "    ") + "\n";
    methods += "    method m" + name + "(self) -> (r U64):\n        var h = " + start + "\n" +
               lines("h", "self.c", "        ");
    endpoints += "// < invoke TEST." + name + "()\n// > inEndpoint: " + expected + " inFunc: " + expected +
                 " inMethod: " + expected + "\n";
    endpoints += "endpoint invokable " + name + "() -> (inEndpoint U64, inFunc U64, inMethod U64):\n    var c Cell\n" +
                 "    var h = " + start + "\n" + lines("h", "c", "    ", "inEndpoint") + "    yield inFunc (r)<- f" +
                 name + "(h: " + start + ")\n    var k = Keeper{}\n    yield inMethod (r)<- k.m" + name + "()\n\n";
    endpoints += "// < invoke TEST." + name + "Saved!()\n// > r: " + expected + "\n";
    endpoints += "endpoint invokable " + name + "Saved!() -> (r U64):\n    var c Cell\n    mutate h <- Shares.State.s" +
                 name + ":\n" + lines("h", "c", "        ") + "\n";
  }
  return "mirel Shares\n" + std::string(kDeclarations) + "\n" + functions + "class Keeper:\n    field c Cell\n" +
         methods + "\nstate persistent:\n" + fields +
         "\n// < deploy TEST.Setup!()\n// >\nendpoint deployer Setup!():\n" + setup + "\n" + endpoints;
}

// Every form, in every kind of routine: the element or entry stored is the
// value itself, and a field its copy, also when the index calls a function
// or a method that could change the value.
TEST_F(SharedStoresInTheLab, AStoreSharesWhateverItsIndexCalls) {
  expect_all_pass(module_of_forms(), 1 + 2 * static_cast<int>(std::size(kForms)));
}

}  // namespace
}  // namespace mirel
