#pragma once
// An endpoint of U64 arithmetic whose results are known in advance: the
// generator writes it into a module, evaluates it for a few arguments, and
// the compile-and-run check compares what the lab answers with that.
//
//   endpoint invokable K(a U64, b U64, c Bool) -> (r U64):
//       var x U64 = ((a * 3) + b)
//       if c:
//           x = (x ^ a)
//       else:
//           x += (b / 7)
//       for i in range(2):
//           if (x < (a | i)):
//               x = ((x - i) % 255)
//       return (r: x)
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace codegen::testing {

struct OracleCall {
  std::string arguments;  // "a: 1, b: 7, c: true"
  // The outputs as the lab prints them, in the order of their names
  // ("r0: 7 r1: [2 3]"), or nothing when the call must fail with an
  // overflow or a division by zero.
  std::optional<std::string> outputs;
  // When the call must fail with one exception: its class and text, as a
  // test expects them ("builtin.OverflowError::subtraction overflow").
  std::string failure;
};

struct OracleEndpoint {
  std::string name;
  std::string source;  // the definition, ending in a line feed
  std::vector<OracleCall> calls;
};

OracleEndpoint generate_oracle_endpoint(std::uint64_t seed, const std::string& name);

// A mutating endpoint over a U64 state field (state_ref, "M.State.s0")
// that holds `initial` when the calls start, made in the listed order:
//
//   endpoint invokable KS!(a U64) -> (r U64):
//       mutate x <- M.State.s0:
//           for i in range(3):
//               x = ((x + a) % 255)
//               if (x > i):
//                   return (r: x)
//       observe u <- M.State.s0:
//           yield r u
//
// A call that fails leaves the field as it was.
OracleEndpoint generate_state_oracle(std::uint64_t seed, const std::string& name, const std::string& state_ref,
                                     std::uint64_t initial);

}  // namespace codegen::testing
