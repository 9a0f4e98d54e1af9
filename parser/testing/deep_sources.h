#pragma once
// Modules that nest one kind of node as deeply as asked: the shapes a hostile
// input uses to exhaust the stack of anything that recurses over the tree.
// `levels` counts the nodes of that kind on the deepest path, so
// deep_source(shape, kMaxNestingDepth) still parses and one more level does
// not. Shared by the parser tests and the fuzz target's seeds; needs nothing
// but the standard library.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace parser::testing {

enum class DeepShape { Sum, Nots, Calls, Members, ElseIfs, ArrayTypes };

struct DeepShapeInfo {
  DeepShape shape;
  std::string_view name;
  // The kind of node that nests: the first word of the error.
  std::string_view nests;
};

inline constexpr std::array<DeepShapeInfo, 6> kDeepShapes{{
    {DeepShape::Sum, "sum", "expression"},             // y = 1 + 1 + ... + 1
    {DeepShape::Nots, "nots", "expression"},           // !!...!x
    {DeepShape::Calls, "calls", "expression"},         // f(f(...f(x)...))
    {DeepShape::Members, "members", "expression"},     // x.a.a...a
    {DeepShape::ElseIfs, "else_ifs", "statement"},     // if / else if / ... (pass in each)
    {DeepShape::ArrayTypes, "array_types", "type"},    // var x [][]...[]U64
}};

inline std::string repeated(std::string_view piece, std::size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

// The module "mirel m" with one statement of `shape`, `levels` >= 2 deep.
inline std::string deep_source(DeepShape shape, std::size_t levels) {
  std::string s = "mirel m\n";
  switch (shape) {
    case DeepShape::Sum:  // each "+" adds one level over the literal
      return s + "y = 1" + repeated(" + 1", levels - 1) + "\n";
    case DeepShape::Nots:
      return s + repeated("!", levels - 1) + "x\n";
    case DeepShape::Calls:
      return s + repeated("f(", levels - 1) + "x" + repeated(")", levels - 1) + "\n";
    case DeepShape::Members:
      return s + "x" + repeated(".a", levels - 1) + "\n";
    case DeepShape::ElseIfs:  // one If per clause, and the pass inside the last
      return s + "if a: pass\n" + repeated("else if a: pass\n", levels - 2);
    case DeepShape::ArrayTypes:
      return s + "var x " + repeated("[]", levels - 1) + "U64\n";
  }
  return s;
}

}  // namespace parser::testing
