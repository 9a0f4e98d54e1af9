#pragma once
// From emitted to assembled functions: every instruction gets its VM
// address, every virtual register a VM register number (per function, from
// 0, in order of first appearance) and every LoadPtr pointer a concrete
// Address.
//
//   const auto layout = ElementLayout::from_bases(3, 2, 1, 7, 2);
//   assemble_functions(module, layout);
//   // LoadPtr $r Routine(1) -> LoadPtr $0 Address(8)
#include <cstdint>
#include <vector>

#include "codegen/ids.h"
#include "codegen/module.h"

namespace codegen {

// Where the module's elements sit among the manifest's element pointers.
// Constants come first from 0, so a Constant pointer also carries plain
// values (a library function's pointer) unchanged.
struct ElementLayout {
  std::uint64_t constant_base = 0;
  std::uint64_t typedef_base = 0;
  std::uint64_t class_base = 0;
  // The element pointer of each function, by FunctionId.
  std::vector<std::uint64_t> routines{};

  // Constants, typedefs and classes back to back from 0, and the functions
  // from routine_base on in list order.
  static ElementLayout from_bases(std::uint64_t constants, std::uint64_t typedefs, std::uint64_t classes,
                                  std::uint64_t routine_base, std::uint64_t function_count);

  // A function the layout does not hold is a bug and aborts.
  std::uint64_t routine_pointer(FunctionId id) const;

  friend bool operator==(const ElementLayout&, const ElementLayout&) = default;
};

// Assembles every function of the module in place. Only the instruction
// operands change: the module's register table keeps alloc absent. The
// code generator's own faults abort: a Dest without label ("missing
// label"), a jump to a label no Dest of the function places ("Missing
// destination for label 3"), an Obtain, Yield or LoadPtr without a usable
// pointer, a context value in the constant table.
void assemble_functions(CodegenModule& module, const ElementLayout& layout);

}  // namespace codegen
