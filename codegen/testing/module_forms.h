#pragma once
// Endpoints of a generated module whose results are known in advance, each
// made of one family of statements: stores through levels of a value that
// were never set, values bound to variables, yielded, stored into fields or
// appended to and then changed, assignments of several values at once, `~`
// on every integer type, slices of fixed arrays, a board in the state
// written in one call and read in the next, arrays and maps a method
// yields, method calls and call arguments on levels never set, indexes
// that call a function in augmented and field stores, the order in which
// a multiple assignment reads and stores, unused computations that fail
// the call, levels handed on as their holders hold them, number literals
// that take the type of their place, and arguments given values in blocks
// beside variables assigned to themselves, values of a multiple
// assignment read before a later call changes them and elements stored at
// an index that calls, which share their value. The generator writes
// them after its other endpoints and runs their bodies for the calls it
// lists, as the arithmetic oracle does.
//
//   endpoint invokable KN(a U64, b U64) -> (r0 U64, r1 U64):
//       var g1 [2][3]U64
//       g1[1][2] += (a + 3)
//       var o2 Outer
//       o2.inner.n = b
//       yield r0 g1[1][2]
//       yield r1 o2.inner.n
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/testing/module_oracle.h"

namespace codegen::testing {

// The families, one bit each; a module holds the endpoint of one of those in
// its set, consecutive seeds taking them in turn (the board only when the
// module has a state).
using FormSet = std::uint32_t;
inline constexpr FormSet kNestedStores = 1, kBoundCopies = 2, kMultipleAssignments = 4, kComplements = 8,
                         kFixedSlices = 16, kStateBoard = 32, kMethodOutputs = 64, kCallsOnLevels = 128,
                         kIndexedStores = 256, kTargetOrder = 512, kUnusedFailures = 1024, kHeldLevels = 2048,
                         kLiteralPlaces = 4096, kArgumentsAndSelf = 8192;
inline constexpr FormSet kNoForms = 0, kAllForms = 16383;

// "all", "none", or names joined by commas ("nested,swaps"); nothing for an
// unknown name. The names: nested, copies, swaps, complement, slices, board,
// outputs, calls, indexes, targets, failing, held, literals, arguments.
std::optional<FormSet> forms_from_names(std::string_view names);

struct FormOracles {
  // The classes the endpoints use, ending in a line feed; empty when none.
  std::string classes;
  // None when the set has no family the module can hold.
  std::vector<OracleEndpoint> endpoints;
};

// The endpoint of one of the families in `forms`, by the seed, for the
// module `module`. The board's endpoint writes the state field
// `<module>.State.board`, a [3][3]U64 that the module declares last in its
// state block; it comes only when `has_state`. With a state, the method
// calls and the failing computations use fields of their own too.
FormOracles generate_form_oracles(std::uint64_t seed, FormSet forms, const std::string& module, bool has_state);

// The lines that a module with a state adds to its state block for the
// family it holds (each indented and ending in a line feed); empty for the
// others.
std::string form_state_fields(std::uint64_t seed, FormSet forms);

}  // namespace codegen::testing
