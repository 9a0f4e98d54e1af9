#include "codegen/assemble.h"

#include <string>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "support/invariant.h"

namespace codegen {
namespace {

using Kind = Symbol::Kind;

// VM address of every label the function's Dests place; a label placed
// twice keeps its last place.
std::unordered_map<LabelId, std::uint64_t> label_addresses_of(const std::vector<CodegenInstruction>& code) {
  std::unordered_map<LabelId, std::uint64_t> labels;
  std::uint64_t address = 0;
  for (const CodegenInstruction& instruction : code) {
    if (instruction.kind() == InstructionKind::Dest) {
      const std::optional<LabelId> label = instruction.label();
      if (!label) support::Abort("missing label");
      labels.insert_or_assign(*label, address);
    }
    address += vm_width(instruction);
  }
  return labels;
}

// Numbers virtual registers in order of first appearance.
class RegisterNumbering {
 public:
  void number(CodegenInstruction& instruction) {
    const InstructionInfo& info = instruction.info();
    const auto roles = info.operands();
    std::size_t order[4] = {0, 1, 2, 3};
    if (info.register_order == RegisterOrder::SecondFirst) std::swap(order[0], order[1]);
    for (std::size_t i = 0; i < roles.size(); ++i) {
      const std::size_t operand = order[i];
      if (!is_register_role(roles[operand])) continue;
      Register& reg = instruction.reg(operand);
      reg.alloc = numbers_.try_emplace(reg.id, numbers_.size()).first->second;
    }
  }

 private:
  std::unordered_map<RegisterId, std::uint64_t> numbers_;
};

std::string unallocated(std::string_view what, const Symbol& symbol) {
  return fmt::format("{} instruction created without an allocated pointer: {}", what, symbol_debug_text(symbol));
}

std::uint64_t resolve_pointer(const Symbol& symbol, const std::unordered_map<LabelId, std::uint64_t>& labels,
                              const ElementLayout& layout) {
  switch (symbol.kind) {
    case Kind::Variable:
      break;
    case Kind::Label: {
      const auto it = labels.find(LabelId(symbol.value));
      if (it == labels.end()) support::Abort(fmt::format("Missing destination for label {}", symbol.value));
      return it->second;
    }
    case Kind::Constant:
      return symbol.value + layout.constant_base;
    case Kind::TypeDef:
      return symbol.value + layout.typedef_base;
    case Kind::Address:
      return symbol.value;
    case Kind::Routine:
      return layout.routine_pointer(FunctionId(symbol.value));
    case Kind::Class:
      return symbol.value + layout.class_base;
  }
  support::Abort(unallocated("LoadPtr", symbol));
}

void assemble_function(ModuleFunction& function, const ElementLayout& layout) {
  const auto labels = label_addresses_of(function.instructions);
  // In place: whatever goes wrong here is a compiler bug and aborts.
  RegisterNumbering numbering;
  for (CodegenInstruction& instruction : function.instructions) {
    numbering.number(instruction);
    switch (instruction.kind()) {
      case InstructionKind::Obtain:
        if (instruction.symbol().kind != Kind::Address) support::Abort(unallocated("Accept", instruction.symbol()));
        break;
      case InstructionKind::Yield:
        if (instruction.symbol().kind != Kind::Address) {
          support::Abort(unallocated("r#return", instruction.symbol()));
        }
        break;
      case InstructionKind::LoadPtr:
        instruction.set_symbol(Symbol::address(resolve_pointer(instruction.symbol(), labels, layout)));
        break;
      default:
        break;
    }
  }
}

}  // namespace

void assemble_functions(CodegenModule& module, const ElementLayout& layout) {
  // A constant's pointer is its table position: a context value there
  // would shift every element after it.
  for (const ConstantEntry& entry : module.constants) {
    if (entry.value.kind() == ConstantKind::Context) support::Abort("context value in the constant table");
  }
  for (ModuleFunction& function : module.functions) assemble_function(function, layout);
}

}  // namespace codegen
