// A store of one target shares its value as any store does, whatever its
// target's path holds, run by `mirel labtest` in the built lab: after
// `xs[(v)<- tick(c: c)] = it` the element is `it` itself, so a later change
// of `it` shows through it, while a field takes a copy of its own.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "cmd/mirel/tests/routine_forms.h"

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

// Each form stores into the holder `{h}` once, at an index that calls a
// function or a method given the counter `{c}`, and then changes the value
// stored; its result reads that value back through `{h}`.
constexpr RoutineForm kForms[] = {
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

// Every form, in every kind of routine: the element or entry stored is the
// value itself, and a field its copy, also when the index calls a function
// or a method that could change the value.
TEST_F(SharedStoresInTheLab, AStoreSharesWhateverItsIndexCalls) {
  expect_all_pass(routine_forms_module("Shares", kDeclarations, kForms), 1 + 2 * static_cast<int>(std::size(kForms)));
}

}  // namespace
}  // namespace mirel
