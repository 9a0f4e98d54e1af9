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

namespace mirel::testing {

struct OracleCall {
  std::string arguments;  // "a: 1, b: 7, c: true"
  // The result, or nothing when the call must fail with an overflow or a
  // division by zero.
  std::optional<std::uint64_t> result;
};

struct OracleEndpoint {
  std::string name;
  std::string source;  // the definition, ending in a line feed
  std::vector<OracleCall> calls;
};

OracleEndpoint generate_oracle_endpoint(std::uint64_t seed, const std::string& name);

}  // namespace mirel::testing
