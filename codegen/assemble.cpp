#include "codegen/assemble.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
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

std::string unallocated(std::string_view what, const Symbol& symbol) {
  return fmt::format("{} instruction created without an allocated pointer: {}", what, symbol_debug_text(symbol));
}

// Per kind, what the walk over a function reads of it: its register
// operands in the order they are numbered, the VM instructions it becomes,
// and whether it needs more (a Dest places its label, an Obtain or Yield
// has its position checked, a LoadPtr waits until every label is placed).
// Eight bytes, so that a kind's plan is found with a shift.
struct alignas(8) KindPlan {
  std::array<std::uint8_t, kMaxOperands> registers{};
  std::uint8_t count = 0;
  std::uint8_t width = 0;
  bool places = false;
};

constexpr auto kKindPlans = [] {
  std::array<KindPlan, kInstructionKindCount> plans{};
  for (std::size_t k = 0; k < kInstructionKindCount; ++k) {
    const InstructionInfo& info = kInstructionTable[k];
    KindPlan& plan = plans[k];
    std::array<std::uint8_t, kMaxOperands> order{0, 1, 2, 3};
    if (info.register_order == RegisterOrder::SecondFirst) std::swap(order[0], order[1]);
    for (std::size_t i = 0; i < info.operand_count; ++i) {
      if (is_register_role(info.roles[order[i]])) plan.registers[plan.count++] = order[i];
    }
    plan.width = static_cast<std::uint8_t>(vm_width(info.kind));
    plan.places = info.kind == InstructionKind::Dest || info.kind == InstructionKind::Obtain ||
                  info.kind == InstructionKind::Yield || info.kind == InstructionKind::LoadPtr;
  }
  return plans;
}();

// The register operand at a position that the kind's roles make a register,
// as the instruction was built. operands() is a const view; a mutable
// instruction owns what it shows.
RegisterOperand& register_at(CodegenInstruction& instruction, std::size_t position) {
  auto* reg = std::get_if<RegisterOperand>(const_cast<Operand*>(&instruction.operands()[position]));
  support::Check(reg != nullptr, "register role without a register");
  return *reg;
}

void check_position(const CodegenInstruction& instruction, std::string_view what) {
  if (instruction.symbol().kind != Kind::Address) support::Abort(unallocated(what, instruction.symbol()));
}

// The more that a kind whose plan places needs: a Dest places its label at
// its address, an Obtain's or Yield's position is checked, a LoadPtr is kept.
void place(CodegenInstruction& instruction, std::uint64_t address, LabelAddresses& labels,
           std::vector<CodegenInstruction*>& load_pointers) {
  switch (instruction.kind()) {
    case InstructionKind::Dest: {
      // A Dest's one operand is its label; a label placed twice keeps its
      // last place.
      const auto* operand = std::get_if<LabelOperand>(&instruction.operands()[0]);
      const std::optional<LabelId> label = operand != nullptr ? operand->label() : std::nullopt;
      if (!label) support::Abort("missing label");
      labels.set(label->value(), address);
      break;
    }
    case InstructionKind::Obtain: check_position(instruction, "Accept"); break;
    case InstructionKind::Yield: check_position(instruction, "r#return"); break;
    case InstructionKind::LoadPtr: load_pointers.push_back(&instruction); break;
    default: break;
  }
}

// Walks a function's code once: numbers its registers, each from 0 in order
// of first appearance, into the function's RegisterNumbers; gives every
// label its Dest's VM address; checks the Obtain and Yield positions; and
// keeps the LoadPtr instructions, as a label's pointer is known only once
// every Dest is placed. One scratch table serves every function of a
// module, sized once for all of its registers: each entry names the
// function that numbered it, so a new function needs no clearing.
class FunctionWalk {
 public:
  explicit FunctionWalk(std::size_t ids) : entries_(ids) {}

  // An id past the table, which only hand-made instruction lists have,
  // grows it, and the function is walked again.
  void walk(std::vector<CodegenInstruction>& code, RegisterNumbers& numbers, LabelAddresses& labels,
            std::vector<CodegenInstruction*>& load_pointers) {
    while (!try_walk(code, labels, load_pointers)) {
      labels.clear();
      load_pointers.clear();
    }
    numbers = numbered();
  }

 private:
  // Numbers fit in four bytes, as RegisterNumbers keeps them; so do the
  // functions of a module. Function 0 numbers nothing. Without member
  // initialisers, so that a new table is zeroed in one block, not entry by
  // entry.
  struct Entry {
    std::uint32_t function;
    std::uint32_t number;
  };
  static_assert(std::is_trivially_default_constructible_v<Entry>);

  // False, with the table grown, at an id past it. The function, the count
  // and the table stay in locals: kept in the object, every entry written
  // would make them read again.
  bool try_walk(std::vector<CodegenInstruction>& code, LabelAddresses& labels,
                std::vector<CodegenInstruction*>& load_pointers) {
    const std::uint32_t function = ++function_;
    std::uint32_t count = 0;
    std::uint64_t lowest = UINT64_MAX;
    std::uint64_t highest = 0;
    std::uint64_t address = 0;
    const std::span<Entry> entries = entries_;
    for (CodegenInstruction& instruction : code) {
      const KindPlan& plan = kKindPlans[static_cast<std::size_t>(instruction.kind())];
      for (std::size_t i = 0; i < plan.count; ++i) {
        const RegisterOperand& reg = register_at(instruction, plan.registers[i]);
        const std::uint64_t id = reg.id().value();
        if (id >= entries.size()) [[unlikely]] {
          entries_.resize(id + 1);
          return false;
        }
        Entry& entry = entries[id];
        if (entry.function != function) {
          entry = {function, count++};
          lowest = std::min(lowest, id);
          highest = std::max(highest, id);
        }
      }
      if (plan.places) [[unlikely]] place(instruction, address, labels, load_pointers);
      address += plan.width;
    }
    lowest_ = lowest;
    highest_ = highest;
    return true;
  }

  // The table of the function just walked, over the run of ids it named.
  RegisterNumbers numbered() const {
    if (lowest_ > highest_) return {};
    RegisterNumbers numbers(RegisterId(lowest_), highest_ - lowest_ + 1);
    const std::span<std::uint32_t> out = numbers.entries();
    for (std::uint64_t id = lowest_; id <= highest_; ++id) {
      const Entry& entry = entries_[id];
      if (entry.function == function_) out[id - lowest_] = entry.number;
    }
    return numbers;
  }

  std::vector<Entry> entries_;
  std::uint32_t function_ = 0;
  std::uint64_t lowest_ = 0;
  std::uint64_t highest_ = 0;
};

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

// The label map and the LoadPtr list start and end empty. In place:
// whatever goes wrong here is a compiler bug and aborts.
void assemble_function(ModuleFunction& function, const ElementLayout& layout, LabelAddresses& labels,
                       FunctionWalk& walk, std::vector<CodegenInstruction*>& load_pointers) {
  walk.walk(function.instructions, function.numbers, labels, load_pointers);
  for (CodegenInstruction* instruction : load_pointers) {
    instruction->set_symbol(Symbol::address(resolve_pointer(instruction->symbol(), labels, layout)));
  }
  load_pointers.clear();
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
  FunctionWalk walk(module.registers.size());
  std::vector<CodegenInstruction*> load_pointers;
  for (ModuleFunction& function : module.functions) {
    assemble_function(function, layout, labels, walk, load_pointers);
  }
}

}  // namespace codegen
