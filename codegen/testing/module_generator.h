#pragma once
// Random well-typed Mirel modules from a seed, for the differential check
// of what the compiler accepts and the lab runs, and for the compiler fuzz
// target's seeds. The same seed gives the same text on every platform: the
// generator draws from its own splitmix64, never from <random>'s
// distributions.
//
// A module holds a persistent state block (most of the time) with its
// deployer "Init!", classes with fields and methods, local functions that
// call the ones declared before them, and invokable endpoints whose
// parameters and results are U64, Bool or String. Bodies mix typed
// declarations, assignments, if/else-if chains, for loops over ranges and
// arrays with break and continue, arrays, maps, f-strings, class values and
// their methods, and observe/mutate of the state. Loops are bounded by
// small constants, so any call ends well within a lab's fuel. One more
// endpoint, of U64 arithmetic, comes with its expected results, and so do
// the endpoints of the forms in the module's set (module_forms.h).
#include <cstdint>
#include <string>
#include <vector>

#include "codegen/testing/module_forms.h"
#include "codegen/testing/module_oracle.h"

namespace codegen::testing {

// A parameter or result of an endpoint: its name and "U64", "Bool" or
// "String".
struct GeneratedParam {
  std::string name;
  std::string type;
};

struct GeneratedEndpoint {
  std::string name;
  std::vector<GeneratedParam> params;
  std::vector<GeneratedParam> results;
};

struct GeneratedModule {
  std::string name;
  std::string source;
  // The deployer to run first; empty when the module has no state.
  std::string deployer;
  std::vector<GeneratedEndpoint> endpoints;
  // Endpoints whose results are known for the calls they list.
  std::vector<OracleEndpoint> oracles;
};

// With no forms, a seed gives the module it gave before the forms came.
GeneratedModule generate_module(std::uint64_t seed, FormSet forms = kAllForms);

// A module of about `lines` lines (at least a few hundred), for measuring
// the compiler on realistic code: the same declarations and bodies, always
// with state and three classes, and as many functions and endpoints, with
// bodies `lines / 2000` times longer, as it takes; it fits the module's
// limit of functions below 200,000 lines. It holds none of the forms, so
// that what the benchmarks measure stays the same.
GeneratedModule generate_module_of_lines(std::uint64_t seed, int lines);

}  // namespace codegen::testing
