#include "codegen/assemble.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "support/invariant.h"

namespace codegen {
namespace {

using Kind = Symbol::Kind;

// Label addresses of the function being assembled, indexed by label id
// (ids are dense). One map serves every function of a module, sized once
// for all of its labels: clearing undoes only what the last function set.
class LabelAddresses {
 public:
  static constexpr std::uint64_t kNone = UINT64_MAX;

  explicit LabelAddresses(std::size_t ids) : addresses_(ids, kNone) {}

  std::uint64_t find(std::uint64_t id) const { return id < addresses_.size() ? addresses_[id] : kNone; }

  void set(std::uint64_t id, std::uint64_t address) {
    if (id >= addresses_.size()) [[unlikely]] addresses_.resize(id + 1, kNone);
    if (addresses_[id] == kNone) set_.push_back(id);
    addresses_[id] = address;
  }

  void clear() {
    for (const std::uint64_t id : set_) addresses_[id] = kNone;
    set_.clear();
  }

 private:
  std::vector<std::uint64_t> addresses_;
  std::vector<std::uint64_t> set_;
};

// Per kind, its register operands in the order they are numbered.
struct NumberingOrder {
  std::array<std::uint8_t, kMaxOperands> operands{};
  std::uint8_t count = 0;
};

constexpr auto kNumberingOrders = [] {
  std::array<NumberingOrder, kInstructionKindCount> orders{};
  for (std::size_t k = 0; k < kInstructionKindCount; ++k) {
    const InstructionInfo& info = kInstructionTable[k];
    std::array<std::uint8_t, kMaxOperands> order{0, 1, 2, 3};
    if (info.register_order == RegisterOrder::SecondFirst) std::swap(order[0], order[1]);
    for (std::size_t i = 0; i < info.operand_count; ++i) {
      if (is_register_role(info.roles[order[i]])) orders[k].operands[orders[k].count++] = order[i];
    }
  }
  return orders;
}();

// VM register numbers of the function being assembled, indexed by register
// id, given in order of first appearance. One table serves every function
// of a module, sized once for all of its registers: each entry names the
// function that numbered it, so a new function needs no clearing.
class RegisterNumbers {
 public:
  explicit RegisterNumbers(std::size_t ids) : entries_(ids) {}

  // Numbers the register operands of one function's code, each from 0 in
  // order of first appearance. The function, the count and the table stay
  // in locals: kept in the object, every entry written would make them read
  // again.
  void number_function(std::vector<CodegenInstruction>& code) {
    const std::uint32_t function = ++function_;
    std::uint32_t count = 0;
    std::span<Entry> entries = entries_;
    for (CodegenInstruction& instruction : code) {
      const NumberingOrder& order = kNumberingOrders[static_cast<std::size_t>(instruction.kind())];
      for (std::size_t i = 0; i < order.count; ++i) {
        RegisterOperand& reg = instruction.reg(order.operands[i]);
        const std::uint64_t id = reg.id().value();
        if (id >= entries.size()) [[unlikely]] entries = grow(id);
        Entry& entry = entries[id];
        if (entry.function != function) entry = {function, count++};
        reg.set_alloc(entry.number);
      }
    }
  }

 private:
  // Numbers fit in four bytes, as RegisterOperand keeps them; so do the
  // functions of a module. Function 0 numbers nothing.
  struct Entry {
    std::uint32_t function = 0;
    std::uint32_t number = 0;
  };

  // An id past the module's table: only hand-made instruction lists have one.
  [[gnu::cold, gnu::noinline]] std::span<Entry> grow(std::uint64_t id) {
    entries_.resize(id + 1);
    return entries_;
  }

  std::vector<Entry> entries_;
  std::uint32_t function_ = 0;
};

// VM address of every label the function's Dests place; a label placed
// twice keeps its last place.
void place_labels(const std::vector<CodegenInstruction>& code, LabelAddresses& labels) {
  std::uint64_t address = 0;
  for (const CodegenInstruction& instruction : code) {
    if (instruction.kind() == InstructionKind::Dest) {
      // A Dest's one operand is its label.
      const auto* operand = std::get_if<LabelOperand>(&instruction.operands()[0]);
      const std::optional<LabelId> label = operand != nullptr ? operand->label() : std::nullopt;
      if (!label) support::Abort("missing label");
      labels.set(label->value(), address);
    }
    address += vm_width(instruction);
  }
}

std::string unallocated(std::string_view what, const Symbol& symbol) {
  return fmt::format("{} instruction created without an allocated pointer: {}", what, symbol_debug_text(symbol));
}

std::uint64_t resolve_pointer(const Symbol& symbol, const LabelAddresses& labels, const ElementLayout& layout) {
  switch (symbol.kind) {
    case Kind::Variable:
      break;
    case Kind::Label: {
      const std::uint64_t address = labels.find(symbol.value());
      if (address == LabelAddresses::kNone) {
        support::Abort(fmt::format("Missing destination for label {}", symbol.value()));
      }
      return address;
    }
    case Kind::Constant:
      return symbol.value() + layout.constant_base;
    case Kind::TypeDef:
      return symbol.value() + layout.typedef_base;
    case Kind::Address:
      return symbol.value();
    case Kind::Routine:
      return layout.routine_pointer(FunctionId(symbol.value()));
    case Kind::Class:
      return symbol.value() + layout.class_base;
  }
  support::Abort(unallocated("LoadPtr", symbol));
}

// The label map starts and ends empty.
void assemble_function(ModuleFunction& function, const ElementLayout& layout, LabelAddresses& labels,
                       RegisterNumbers& numbers) {
  numbers.number_function(function.instructions);
  place_labels(function.instructions, labels);
  // In place: whatever goes wrong here is a compiler bug and aborts.
  for (CodegenInstruction& instruction : function.instructions) {
    switch (instruction.kind()) {
      case InstructionKind::Obtain:
        if (instruction.symbol().kind != Kind::Address) {
          support::Abort(unallocated("Accept", instruction.symbol()));
        }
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
  labels.clear();
}

}  // namespace

void assemble_functions(CodegenModule& module, const ElementLayout& layout) {
  // A constant's pointer is its table position: a context value there
  // would shift every element after it.
  for (const ConstantEntry& entry : module.constants) {
    if (entry.value.kind() == ConstantKind::Context) support::Abort("context value in the constant table");
  }
  LabelAddresses labels(module.labels);
  RegisterNumbers numbers(module.registers.size());
  for (ModuleFunction& function : module.functions) assemble_function(function, layout, labels, numbers);
}

}  // namespace codegen
