#pragma once
// A literal left of an operator takes the type of the right side, which
// only the right side's compile tells, yet the left side runs first:
//
//   (0 - 1) < ((v)<- c.num())    // c.num() gives an I64: 0 - 1 is an I64,
//                                 // computed before the call
//
// So the right side is compiled first, its code written apart; the left
// side is compiled after it, in place; then the right side's code follows
// the left side's. While the left side compiles, the constants the right
// side entered and its constant dependencies are taken out, so that the
// left side's take the places a compile in the order written gives them,
// and the manifest is the same. Each step costs what the two sides cost:
// nothing is copied of what was compiled before.
//
//   RightSideFirst order(ctx.module, ctx.function);
//   auto b = compile_single(right, ...);
//   order.right_compiled();
//   auto a = compile_single(left, ...);   // with b's type
//   order.left_compiled();                // a's code, then b's
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codegen/constants.h"
#include "codegen/instruction.h"
#include "codegen/module.h"

namespace codegen::compiler {

class RightSideFirst {
 public:
  // From here the function's code is written apart.
  RightSideFirst(CodegenModule& module, FunctionId function);
  RightSideFirst(const RightSideFirst&) = delete;
  RightSideFirst& operator=(const RightSideFirst&) = delete;
  // A step left out is a bug of the caller and aborts.
  ~RightSideFirst();

  // The right side's code, constants and constant dependencies are set
  // apart; the function's code is again what it was.
  void right_compiled();
  // The right side's constants and dependencies enter again, after the left
  // side's, and its code follows the left side's.
  void left_compiled();

 private:
  enum class Step { Right, Left, Done };

  CodegenModule& module_;
  FunctionId function_;
  Step step_ = Step::Right;
  std::vector<CodegenInstruction> before_;
  std::vector<CodegenInstruction> right_code_;
  // Where the right side's entries begin and end.
  std::uint64_t constants_from_ = 0;
  std::size_t dependencies_from_ = 0;
  std::uint64_t registers_from_ = 0;
  std::uint64_t registers_to_ = 0;
  std::vector<CodegenConstant> right_constants_;
  std::vector<std::uint64_t> right_dependencies_;
};

}  // namespace codegen::compiler
