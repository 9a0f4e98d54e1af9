#pragma once
// From emitted to assembled functions: every instruction gets its VM
// address, every virtual register a VM register number (per function, from
// 0, in order of first appearance) and every LoadPtr pointer a concrete
// Address.
//
//   const auto layout = ElementLayout::from_bases(3, 2, 1, 7, 2);
//   assemble_functions(module, layout);
//   // LoadPtr $r Routine(1) -> LoadPtr $0 Address(8)
#include "codegen/element_order.h"
#include "codegen/ids.h"
#include "codegen/module.h"

namespace codegen {

// Assembles every function of the module in place. Only the instruction
// operands change, the module's register table does not. The
// code generator's own faults abort: a Dest without label ("missing
// label"), a jump to a label no Dest of the function places ("Missing
// destination for label 3"), an Obtain, Yield or LoadPtr without a usable
// pointer, a context value in the constant table.
void assemble_functions(CodegenModule& module, const ElementLayout& layout);

}  // namespace codegen
