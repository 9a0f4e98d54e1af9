/*
 * Builds instructions, checks them against the operand roles of their kind, and answers questions
 * about their registers, symbols, slots, labels and byte layout. The constructors store the
 * operands and match each with the role at its position. Later accessors find an operand by role
 * with position_of and read it through operand_as, while the register queries walk the same roles
 * and turn ids into VM numbers through a RegisterNumbers table. An operand that does not fit its
 * kind is a compiler bug and aborts; a type without a VM code is returned as an error instead.
 */
#include "codegen/instruction.h"

#include <algorithm>

#include <fmt/format.h>

#include "support/invariant.h"

namespace codegen {
namespace {

using diagnostics::CompileError;

// Indexed by the numeric value of Symbol::Kind, so the order here must follow that enum.
constexpr std::string_view kSymbolKindNames[] = {"Variable", "Label",   "Constant", "TypeDef",
                                                 "Address",  "Routine", "Class"};

// The Operand alternative that holds an operand of a role.
constexpr std::size_t alternative_of(OperandRole role) {
  // The numbers are positions in the Operand variant, so reordering its alternatives means
  // changing them here. Roles may share one: Target and Read both hold a register.
  switch (role) {
    case OperandRole::Target:
    case OperandRole::Read:
      return 0;
    case OperandRole::Pointer:
    case OperandRole::Position:
      return 1;
    case OperandRole::Method:
    case OperandRole::Field:
      return 2;
    case OperandRole::Storage:
      return 3;
    case OperandRole::Label:
      return 4;
  }
  return 0;
}

// A type kind in debug form: "U64", "Map".
struct KindName {
  TypeKind kind;
};
void debug_fmt(diagnostics::debug::Writer& w, KindName name) { w.text(type_kind_name(name.kind)); }

// Visits registers in operand order, repeats included. With roles Target, Read, Read on $7 $7 $8
// it visits 7, 7, 8, or just 7, 8 when reads_only is set.
template <class Visit>
void for_each_register(const CodegenInstruction& instruction, bool reads_only, Visit visit) {
  const auto roles = instruction.info().operands();
  for (std::size_t i = 0; i < roles.size(); ++i) {
    if (roles[i] == OperandRole::Read || (!reads_only && roles[i] == OperandRole::Target)) {
      visit(instruction.reg(i));
    }
  }
}

std::vector<std::uint64_t> register_numbers(const CodegenInstruction& instruction, const RegisterNumbers& table,
                                            bool reads_only) {
  std::vector<std::uint64_t> numbers;
  for_each_register(instruction, reads_only, [&](const RegisterOperand& reg) {
    // A register the table does not number is left out, so the result can be shorter than the list
    // of register operands.
    if (const auto number = table.find(reg.id())) numbers.push_back(*number);
  });
  return numbers;
}

// The four bytes an id takes in an operand; a larger one is a compiler bug.
std::uint32_t operand_id(std::uint64_t id, std::string_view what) {
  // UINT32_MAX itself is refused too; the largest id that passes is 4294967294.
  if (id >= UINT32_MAX) support::Abort(fmt::format("{} {} out of range for an operand", what, id));
  return static_cast<std::uint32_t>(id);
}

}  // namespace

void RegisterOperand::id_out_of_range(RegisterId id) {
  support::Abort(fmt::format("register id {} out of range for an operand", id.value()));
}

void debug_fmt(diagnostics::debug::Writer& w, const RegisterOperand& reg) {
  w.record("RegisterOperand").field("id", reg.id()).field("ty", KindName{reg.type_kind()});
}

// Works from the type kind alone. Map, Array and Class are refused by name as an ordinary compile
// error, CallArgs goes through its own factory, and the other kinds are rebuilt as a plain
// CodegenType.
CompileResult<std::int8_t> vm_type_code(const RegisterOperand& reg) {
  switch (const TypeKind kind = reg.type_kind()) {
    case TypeKind::CallArgs:
      return vm_type_code(CodegenType::callargs());
    case TypeKind::Map:
    case TypeKind::Array:
    case TypeKind::Class:
      return std::unexpected(CompileError(CompileError::Kind::InvalidType,
                                          fmt::format("{} is not a primitive type", type_kind_name(kind))));
    default:
      return vm_type_code(CodegenType(kind));
  }
}

LabelOperand::LabelOperand(LabelId id) : id_(operand_id(id.value(), "label id")) {}

void debug_fmt(diagnostics::debug::Writer& w, const LabelOperand& label) { w.value(label.label()); }

void debug_fmt(diagnostics::debug::Writer& w, const Symbol& symbol) {
  w.tuple(kSymbolKindNames[static_cast<std::size_t>(symbol.kind)]).item(symbol.value());
}

std::string symbol_debug_text(const Symbol& symbol) { return diagnostics::debug::debug_text(symbol); }

// Only a symbol of kind Address carries an address; the value of any other kind must not be taken
// for one, so it aborts.
std::uint64_t register_address(const Symbol& symbol) {
  if (symbol.kind != Symbol::Kind::Address) {
    support::Abort("can't get address for pointer " + symbol_debug_text(symbol));
  }
  return symbol.value();
}

void debug_fmt(diagnostics::debug::Writer& w, const Slot& slot) { w.tuple("Slot").item(slot.value); }

void debug_fmt(diagnostics::debug::Writer& w, const StorageSlot& slot) {
  w.record("StorageSlot").field("id", slot.id);
}

CodegenInstruction::CodegenInstruction(InstructionKind kind, std::initializer_list<Operand> operands)
    : CodegenInstruction(kind, std::span<const Operand>(operands.begin(), operands.size())) {}

CodegenInstruction::CodegenInstruction(InstructionKind kind, std::span<const Operand> operands) : kind_(kind) {
  // The copy stops at kMaxOperands so that a list too long cannot write past the array; the full
  // count still goes to check_operands, which compares it with the kind's roles.
  std::copy_n(operands.begin(), std::min(operands.size(), kMaxOperands), operands_.begin());
  check_operands(operands.size());
}

void CodegenInstruction::check_operands(std::size_t given) const {
  const InstructionInfo& kind_info = info();
  const auto roles = kind_info.operands();
  if (given != roles.size()) {
    support::Abort(
        fmt::format("{} instruction takes {} operands, given {}", kind_info.name, roles.size(), given));
  }
  for (std::size_t i = 0; i < roles.size(); ++i) {
    if (operands_[i].index() != alternative_of(roles[i])) {
      support::Abort(fmt::format("{} instruction: operand {} has the wrong type", kind_info.name, i));
    }
  }
}

void CodegenInstruction::wrong_operand(std::size_t operand, std::string_view what) const {
  support::Abort(fmt::format("{} instruction: operand {} is no {}", info().name, operand, what));
}

template <class T>
const T& CodegenInstruction::operand_as(std::size_t operand, std::string_view what) const {
  // The bound is the kind's operand count, not the array's size, because the places after it hold
  // no operand of this instruction. An index past the count and an operand of another alternative
  // both end in wrong_operand.
  const T* value = operand < info().operand_count ? std::get_if<T>(&operands_[operand]) : nullptr;
  if (!value) wrong_operand(operand, what);
  return *value;
}

// Gives the first operand with either role; callers that look for a single role pass it twice. It
// does not return when the kind has neither.
std::size_t CodegenInstruction::position_of(OperandRole a, OperandRole b, std::string_view what) const {
  const auto roles = info().operands();
  for (std::size_t i = 0; i < roles.size(); ++i) {
    if (roles[i] == a || roles[i] == b) return i;
  }
  support::Abort(fmt::format("{} instruction has no {}", info().name, what));
}

// Tells two failures apart: the kind has no symbol operand at all, or it has one but the operand
// there is not a symbol.
void CodegenInstruction::no_symbol() const {
  const std::uint8_t operand = info().symbol_operand;
  if (operand == InstructionInfo::kNoSymbol) support::Abort(fmt::format("{} instruction has no pointer", info().name));
  wrong_operand(operand, "pointer");
}

void CodegenInstruction::set_symbol(Symbol symbol) {
  // Goes through the const accessor to share its lookup; casting const away is allowed since this
  // object is not const here.
  const_cast<Symbol&>(std::as_const(*this).symbol()) = symbol;
  // A width set for the old symbol need not fit the new one. Back at 0, operand_kinds works the
  // width out again, so expect_pointer_bytes has to be called after this, not before.
  pointer_bytes_ = 0;
}

Slot CodegenInstruction::slot() const {
  return operand_as<Slot>(position_of(OperandRole::Method, OperandRole::Field, "slot"), "slot");
}

Slot& CodegenInstruction::slot() {
  return const_cast<Slot&>(
      operand_as<Slot>(position_of(OperandRole::Method, OperandRole::Field, "slot"), "slot"));
}

const StorageSlot& CodegenInstruction::storage_slot() const {
  return operand_as<StorageSlot>(position_of(OperandRole::Storage, OperandRole::Storage, "storage slot"),
                                 "storage slot");
}

StorageSlot& CodegenInstruction::storage_slot() {
  return const_cast<StorageSlot&>(std::as_const(*this).storage_slot());
}

std::optional<LabelId> CodegenInstruction::label() const {
  return operand_as<LabelOperand>(position_of(OperandRole::Label, OperandRole::Label, "label"), "label").label();
}

void CodegenInstruction::expect_pointer_bytes(std::uint8_t n) {
  // Called only for its abort when the kind has no Pointer operand; a Position operand does not
  // count.
  position_of(OperandRole::Pointer, OperandRole::Pointer, "pointer value");
  // 0 is refused because in pointer_bytes_ it means that no width was set.
  support::Check(n >= 1 && n <= 8, "a pointer takes 1 to 8 value bytes, not " + std::to_string(n));
  pointer_bytes_ = n;
}

std::vector<std::uint64_t> used_registers(const CodegenInstruction& instruction, const RegisterNumbers& numbers) {
  return register_numbers(instruction, numbers, false);
}

std::vector<std::uint64_t> read_registers(const CodegenInstruction& instruction, const RegisterNumbers& numbers) {
  return register_numbers(instruction, numbers, true);
}

std::optional<std::uint64_t> target_register(const CodegenInstruction& instruction, const RegisterNumbers& numbers) {
  // A kind that writes has its target as operand 0. The result is empty both for a kind that
  // writes nothing and for a target without a number.
  if (!instruction.info().writes()) return std::nullopt;
  return numbers.find(instruction.reg(0).id());
}

// Changes operand 0 only: an instruction that also reads the old register goes on reading it. A
// kind that writes nothing is left as it is.
void set_target_register(CodegenInstruction& instruction, RegisterId id) {
  if (instruction.info().writes()) instruction.reg(0).set_id(id);
}

// Zero still takes one byte. For 0x1234 one shift leaves 0x12, so the count is 2.
std::size_t pointer_byte_count(std::uint64_t value) {
  std::size_t n = 1;
  while (value > 0xFF) {
    value >>= 8;
    ++n;
  }
  return n;
}

// One entry per operand byte, opcode left out: 0 for a register, 1 for any other byte. LoadPtr $3
// Address(0x1234) gives 0, 1, 1.
std::vector<std::uint8_t> operand_kinds(const CodegenInstruction& instruction) {
  std::vector<std::uint8_t> kinds;
  for (const LayoutItem& item : instruction.info().operand_layout()) {
    switch (item.byte) {
      case OperandByte::Register:
        kinds.push_back(0);
        break;
      case OperandByte::Immediate:
      case OperandByte::TypeCode:
        kinds.push_back(1);
        break;
      case OperandByte::Pointer: {
        const Symbol& symbol = instruction.symbol();
        std::size_t n = instruction.expected_pointer_bytes();
        // Without a set width, an address takes as many bytes as its value needs, and any other
        // symbol kind counts as one byte.
        if (n == 0) n = symbol.kind == Symbol::Kind::Address ? pointer_byte_count(symbol.value()) : 1;
        kinds.insert(kinds.end(), n, 1);
        break;
      }
    }
  }
  return kinds;
}

void debug_fmt(diagnostics::debug::Writer& w, const CodegenInstruction& instruction) {
  auto tuple = w.tuple(instruction.info().name);
  for (const Operand& operand : instruction.operands()) tuple.item(operand);
}

std::string debug_instruction(const CodegenInstruction& instruction) {
  return diagnostics::debug::debug_text(instruction);
}

}  // namespace codegen
