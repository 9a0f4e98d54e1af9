#pragma once
// The compiler's instructions over virtual registers. One table,
// CODEGEN_INSTRUCTIONS, gives every kind its VM opcode, how it is encoded
// and its operands' roles in declared order; the operand operations, the
// encoder and everything that walks instructions read that table.
//
//   CodegenInstruction add(InstructionKind::Add, {r, a, b});  // Registers
//   target_register(add);   // r.alloc
//   read_registers(add);    // [a.alloc, b.alloc]
//   debug_instruction(add); // "Add(Register { id: ... }, Register ..., ...)"
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "codegen/ids.h"
#include "codegen/opcode.h"
#include "codegen/register.h"
#include "codegen/types.h"
#include "diagnostics/debug_text.h"

namespace codegen {

// What an operand is to its instruction.
enum class OperandRole : std::uint8_t {
  Target,    // Register written (always the first operand)
  Read,      // Register read (or changed in place: Zero, Incr, Decr, and
             // Deserial, which decodes into the type its target holds)
  Pointer,   // Symbol: the pointer LDPTRn loads, 1 to 8 value bytes
  Position,  // Symbol: the argument or result position of Obtain/Yield, one byte
  Method,    // Slot: method code of CallM
  Field,     // Slot: field index of Getfld/Setfld
  Storage,   // StorageSlot: state slot of Load/Store, its id one byte
  Label,     // optional LabelId of Dest, not encoded
};

// How a kind becomes VM instructions.
enum class InstructionEncoding : std::uint8_t {
  Plain,     // its opcode, then its operand bytes
  Negated,   // the opposite comparison, then NOT of the result in place
  TypeCode,  // its opcode, the register, then the VM type code of its type
};

// kind, VM opcode, encoding, operand roles in declared order.
#define CODEGEN_INSTRUCTIONS(X)                          \
  X(Term, Term, Plain)                                   \
  X(Dest, Dest, Plain, Label)                            \
  X(Jump, Jump, Plain, Read)                             \
  X(Jumpi, Jumpi, Plain, Read, Read)                     \
  X(Obtain, Obtain, Plain, Target, Position)             \
  X(Yield, Yield, Plain, Read, Position)                 \
  X(Cargs, Cargs, Plain, Target)                         \
  X(CallB, CallB, Plain, Read, Read, Read)               \
  X(CallR, CallR, Plain, Read, Read, Read)               \
  X(CallM, CallM, Plain, Read, Method, Read)             \
  X(Const, Const, Plain, Target, Read)                   \
  X(LoadPtr, Ldptr1, Plain, Target, Pointer)             \
  X(Isnull, Isnull, Plain, Target, Read)                 \
  X(Zero, Zero, Plain, Read)                             \
  X(Copy, Copy, Plain, Target, Read)                     \
  X(Serial, Serial, Plain, Target, Read)                 \
  X(Deserial, Deserial, Plain, Read, Read)               \
  X(Make, Make, Plain, Target, Read)                     \
  X(Pmake, Pmake, TypeCode, Target)                      \
  X(Vmake, Vmake, Plain, Target, Read, Read)             \
  X(Bmake, Bmake, Plain, Target, Read, Read)             \
  X(Build, Build, Plain, Target, Read)                   \
  X(Throw, Throw, Plain, Read)                           \
  X(Revert, Revert, Plain, Read)                         \
  X(Emit, Emit, Plain, Read)                             \
  X(Join, Join, Plain, Target, Read, Read)               \
  X(Lt, Lt, Plain, Target, Read, Read)                   \
  X(Lte, Gt, Negated, Target, Read, Read)                \
  X(Gt, Gt, Plain, Target, Read, Read)                   \
  X(Gte, Lt, Negated, Target, Read, Read)                \
  X(Eq, Eq, Plain, Target, Read, Read)                   \
  X(Neq, Eq, Negated, Target, Read, Read)                \
  X(Bool, Bool, Plain, Target, Read)                     \
  X(Str, Str, Plain, Target, Read)                       \
  X(Addr, Addr, Plain, Target, Read)                     \
  X(Len, Len, Plain, Target, Read)                       \
  X(Sizeof, Sizeof, Plain, Target, Read)                 \
  X(Getfld, Getfld, Plain, Target, Read, Field)          \
  X(Setfld, Setfld, Plain, Read, Field, Read)            \
  X(Getidx, Getidx, Plain, Target, Read, Read)           \
  X(Setidx, Setidx, Plain, Read, Read, Read)             \
  X(Grow, Grow, Plain, Read, Read)                       \
  X(Slice, Slice, Plain, Target, Read, Read, Read)       \
  X(Append, Append, Plain, Read, Read)                   \
  X(Haskey, Haskey, Plain, Target, Read, Read)           \
  X(Merge, Merge, Plain, Target, Read, Read)             \
  X(And, And, Plain, Target, Read, Read)                 \
  X(Or, Or, Plain, Target, Read, Read)                   \
  X(Not, Not, Plain, Target, Read)                       \
  X(Incr, Incr, Plain, Read)                             \
  X(Decr, Decr, Plain, Read)                             \
  X(Add, Add, Plain, Target, Read, Read)                 \
  X(Sub, Sub, Plain, Target, Read, Read)                 \
  X(Mul, Mul, Plain, Target, Read, Read)                 \
  X(Div, Div, Plain, Target, Read, Read)                 \
  X(Mod, Mod, Plain, Target, Read, Read)                 \
  X(Bxor, Bxor, Plain, Target, Read, Read)               \
  X(Band, Band, Plain, Target, Read, Read)               \
  X(Bor, Bor, Plain, Target, Read, Read)                 \
  X(Bnot, Bnot, Plain, Target, Read)                     \
  X(Logic, Logic, Plain, Target)                         \
  X(Sender, Sender, Plain, Target)                       \
  X(Env, Env, Plain, Target)                             \
  X(Ixn, Ixn, Plain, Target)                             \
  X(Load, Pload, Plain, Target, Storage)                 \
  X(Store, Psave, Plain, Read, Storage)                  \
  X(Fuel, Fuel, Plain, Target)                           \
  X(Typeof, Typeof, Plain, Target, Read)

enum class InstructionKind : std::uint8_t {
#define CODEGEN_INSTRUCTION_ENUM(kind, ...) kind,
  CODEGEN_INSTRUCTIONS(CODEGEN_INSTRUCTION_ENUM)
#undef CODEGEN_INSTRUCTION_ENUM
};

// One byte after the opcode byte (several for a Pointer): where it comes from.
enum class OperandByte : std::uint8_t {
  Register,   // a register operand's VM register number
  Immediate,  // a Slot, a StorageSlot's id, or an Obtain/Yield position
  TypeCode,   // the VM type code of a register operand's type
  Pointer,    // the value bytes of a pointer, most significant first
};

struct LayoutItem {
  std::uint8_t operand;  // position in declared order, from 0
  OperandByte byte;
};

struct InstructionInfo {
  InstructionKind kind;
  std::string_view name;
  VmOpcode opcode;  // LoadPtr: Ldptr1, the others by pointer length
  InstructionEncoding encoding;
  std::array<OperandRole, 4> roles;
  std::uint8_t operand_count;
  // The operand bytes of the first VM instruction, derived from the roles.
  std::array<LayoutItem, 4> layout;
  std::uint8_t layout_size;

  constexpr std::span<const OperandRole> operands() const { return {roles.data(), operand_count}; }
  constexpr std::span<const LayoutItem> operand_layout() const { return {layout.data(), layout_size}; }
  constexpr bool writes() const { return operand_count > 0 && roles[0] == OperandRole::Target; }
};

constexpr bool is_register_role(OperandRole role) {
  return role == OperandRole::Target || role == OperandRole::Read;
}

namespace detail {
constexpr InstructionInfo make_instruction_info(InstructionKind kind, std::string_view name, VmOpcode opcode,
                                                InstructionEncoding encoding,
                                                std::initializer_list<OperandRole> roles) {
  InstructionInfo info{kind, name, opcode, encoding, {}, 0, {}, 0};
  if (roles.size() > info.roles.size()) throw "too many operands";
  for (OperandRole role : roles) {
    const auto operand = info.operand_count;
    if (role == OperandRole::Target && operand != 0) throw "only the first operand is written";
    info.roles[info.operand_count++] = role;
    switch (role) {
      case OperandRole::Target:
      case OperandRole::Read:
        info.layout[info.layout_size++] = {operand, OperandByte::Register};
        if (encoding == InstructionEncoding::TypeCode && operand == 0) {
          info.layout[info.layout_size++] = {operand, OperandByte::TypeCode};
        }
        break;
      case OperandRole::Position:
      case OperandRole::Method:
      case OperandRole::Field:
      case OperandRole::Storage:
        info.layout[info.layout_size++] = {operand, OperandByte::Immediate};
        break;
      case OperandRole::Pointer:
        info.layout[info.layout_size++] = {operand, OperandByte::Pointer};
        break;
      case OperandRole::Label:
        break;
    }
  }
  return info;
}
}  // namespace detail

inline constexpr auto kInstructionTable = [] {
  using enum OperandRole;
  using enum InstructionEncoding;
  return std::array{
#define CODEGEN_INSTRUCTION_ROW(kind, opcode, encoding, ...) \
  detail::make_instruction_info(InstructionKind::kind, #kind, VmOpcode::opcode, encoding, {__VA_ARGS__}),
      CODEGEN_INSTRUCTIONS(CODEGEN_INSTRUCTION_ROW)
#undef CODEGEN_INSTRUCTION_ROW
  };
}();

inline constexpr std::size_t kInstructionKindCount = kInstructionTable.size();
static_assert(kInstructionKindCount == 68);

constexpr const InstructionInfo& instruction_info(InstructionKind kind) {
  return kInstructionTable[static_cast<std::size_t>(kind)];
}

// The pointer operand of LoadPtr, Obtain and Yield. The code generator
// names what it points at; the assembler turns every pointer into an
// Address, the only variant the encoder and the text form accept.
struct Symbol {
  enum class Kind : std::uint8_t { Variable, Label, Constant, TypeDef, Address, Routine, Class };

  Kind kind = Kind::Address;
  std::uint64_t value = 0;

  static Symbol variable(VariableId id) { return {Kind::Variable, id.value()}; }
  static Symbol label(LabelId id) { return {Kind::Label, id.value()}; }
  static Symbol constant(std::uint64_t index) { return {Kind::Constant, index}; }
  static Symbol type_def(TypedefId id) { return {Kind::TypeDef, id.value()}; }
  static Symbol address(std::uint64_t value) { return {Kind::Address, value}; }
  static Symbol routine(FunctionId id) { return {Kind::Routine, id.value()}; }
  static Symbol class_of(ClassId id) { return {Kind::Class, id.value()}; }

  friend bool operator==(const Symbol&, const Symbol&) = default;
};

// "Label(3)", "Address(255)".
void debug_fmt(diagnostics::debug::Writer& w, const Symbol& symbol);
std::string symbol_debug_text(const Symbol& symbol);

// The value of an Address; any other pointer is a bug of the caller, which
// must hold an assembled or decoded instruction, and aborts.
std::uint64_t register_address(const Symbol& symbol);

// A one-byte operand: a method code or a field index. "Slot(17)".
struct Slot {
  std::uint8_t value = 0;
  friend bool operator==(const Slot&, const Slot&) = default;
};
void debug_fmt(diagnostics::debug::Writer& w, const Slot& slot);

// A persistent state slot: its number and the type stored there.
struct StorageSlot {
  std::uint8_t id = 0;
  CodegenType ty;
  friend bool operator==(const StorageSlot&, const StorageSlot&) = default;
};
void debug_fmt(diagnostics::debug::Writer& w, const StorageSlot& slot);

// One operand, by role: Register (Target, Read), Symbol (Pointer, Position),
// Slot (Method, Field), StorageSlot (Storage), optional LabelId (Label).
using Operand = std::variant<Register, Symbol, Slot, StorageSlot, std::optional<LabelId>>;

// An instruction owns its operands by value; copying it copies them all.
class CodegenInstruction {
 public:
  // The operands in declared order. Operands that do not fit the kind's
  // roles are a bug of the caller and abort.
  CodegenInstruction(InstructionKind kind, std::vector<Operand> operands);

  InstructionKind kind() const { return kind_; }
  const InstructionInfo& info() const { return instruction_info(kind_); }
  std::span<const Operand> operands() const { return operands_; }

  // Typed access to the operand at a position; a position of another
  // type aborts. symbol(), slot(), storage_slot() and label() take the
  // kind's one operand of that type.
  const Register& reg(std::size_t operand) const;
  Register& reg(std::size_t operand);
  const Symbol& symbol() const;
  void set_symbol(Symbol symbol);
  Slot slot() const;
  Slot& slot();
  const StorageSlot& storage_slot() const;
  StorageSlot& storage_slot();
  std::optional<LabelId> label() const;

  // A LoadPtr read back from LDPTRn expects n value bytes until its pointer
  // is set; operand_kinds() reports them.
  void expect_pointer_bytes(std::uint8_t n);
  std::uint8_t expected_pointer_bytes() const { return pointer_bytes_; }

  friend bool operator==(const CodegenInstruction&, const CodegenInstruction&) = default;

 private:
  template <class T>
  const T& operand_as(std::size_t operand, std::string_view what) const;
  std::size_t position_of(OperandRole a, OperandRole b, std::string_view what) const;

  InstructionKind kind_;
  std::uint8_t pointer_bytes_ = 0;
  std::vector<Operand> operands_;
};

// VM register numbers below are the operands' alloc values; an operand
// without one is left out and never matched.

// Every register operand, written or read, in declared order.
std::vector<std::uint64_t> used_registers(const CodegenInstruction& instruction);
// The register operands the kind reads, in declared order.
std::vector<std::uint64_t> read_registers(const CodegenInstruction& instruction);
// The written register of the kinds that write one.
std::optional<std::uint64_t> target_register(const CodegenInstruction& instruction);
// Numbers the written register; kinds that write none stay as they are.
void set_target_register(CodegenInstruction& instruction, std::uint64_t vm_register);
// Renumbers every register operand holding `from`; true when any did.
bool replace_register(CodegenInstruction& instruction, std::uint64_t from, std::uint64_t to);

// One entry per operand byte after the opcode byte: 0 a register, 1 an
// immediate byte. The composite kinds give their comparison's three.
std::vector<std::uint8_t> operand_kinds(const CodegenInstruction& instruction);

// VM instructions the kind becomes: 2 for Lte, Gte and Neq, else 1. Every
// count of VM addresses goes through here.
std::uint64_t vm_width(InstructionKind kind);
std::uint64_t vm_width(const CodegenInstruction& instruction);

// Bytes in the shortest big-endian form of a pointer value, 1 for 0.
std::size_t pointer_byte_count(std::uint64_t value);

// "Term", "Incr(Register { id: RegisterId(2), alloc: Some(5), ... })".
void debug_fmt(diagnostics::debug::Writer& w, const CodegenInstruction& instruction);
std::string debug_instruction(const CodegenInstruction& instruction);

}  // namespace codegen
