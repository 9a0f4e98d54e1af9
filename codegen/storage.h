#pragma once
// The module's persistent state fields: declared in order, each addressed
// by its position (its slot) in the PLOAD and PSAVE instructions.
//
//   create_storage_variable(m, "owner", <Address>);    // slot 0
//   create_storage_variable(m, "balances", <Map[Address]U64>);  // slot 1, a typedef
//   load_state_variable(m, f, "balances", r);          // Load r {1, map[address]u64}
#include <string>
#include <string_view>

#include "codegen/instruction.h"
#include "codegen/module.h"
#include "parser/ast_types.h"

namespace codegen {

// The variable of the state field of that name, the first in declaration
// order; VariableNotFound with the name. Locals are not searched.
CompileResult<VariableId> find_storage_slot(const CodegenModule& module, std::string_view name);

// Declares the next state field. DuplicateName with the name when a field
// has it (the first keeps its slot); create_variable's errors. A container
// type enters the typedef table (an error there leaves the field declared).
CompileResult<VariableId> create_storage_variable(CodegenModule& module, std::string name,
                                                  const parser::TypeExpr& type);
// The same in two steps: the field, then its type in the typedef table. The
// compile driver declares every field before the bodies and enters the
// types where the state block stands, so the table keeps the text's order.
CompileResult<VariableId> declare_storage_variable(CodegenModule& module, std::string name,
                                                   const parser::TypeExpr& type);
void enter_storage_typedef(CodegenModule& module, VariableId field);

// The slot operand of a state field: its position. A position past
// 255 is CompilerError "state slot <n> does not fit in one byte": the VM
// reads one byte and would reach another field.
CompileResult<StorageSlot> storage_slot(const CodegenModule& module, std::string_view name);

// Append `Load target slot` (PLOAD), respectively `Store source slot`
// (PSAVE), of the named field; the function then depends on the persistent
// state (element 0). Errors of storage_slot.
CompileResult<void> load_state_variable(CodegenModule& module, FunctionId function, std::string_view name,
                                        RegisterId target);
CompileResult<void> store_state_variable(CodegenModule& module, FunctionId function, std::string_view name,
                                         RegisterId source);

}  // namespace codegen
