#pragma once
// The compiler's instructions over virtual registers. One table,
// CODEGEN_INSTRUCTIONS, gives every kind its VM opcode, how it is encoded
// and its operands' roles in declared order; the operand operations, the
// encoder and everything that walks instructions read that table.
//
//   CodegenInstruction add(InstructionKind::Add, {r, a, b});  // RegisterOperands
//   target_register(add, numbers);   // the number of r
//   read_registers(add, numbers);    // the numbers of a and b
//   debug_instruction(add); // "Add(RegisterOperand { id: ... }, RegisterOperand ..., ...)"
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "codegen/ids.h"
#include "codegen/opcode.h"
#include "codegen/register.h"
#include "codegen/register_numbers.h"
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

// The order in which the assembler numbers a kind's registers, by first
// appearance.
enum class RegisterOrder : std::uint8_t {
  InOrder,      // as declared
  SecondFirst,  // the second register operand before the first: the kinds
                // that name the register they read before the one they
                // write or jump to
};

// kind, VM opcode (volm/opcode/opcode.h), encoding, register order, operand
// roles in declared order. A row must match the VM's operand pattern for its
// opcode, which the build checks.
#define CODEGEN_INSTRUCTIONS(X)                             \
  X(Term, TERM, Plain, InOrder)                             \
  X(Dest, DEST, Plain, InOrder, Label)                      \
  X(Jump, JUMP, Plain, InOrder, Read)                       \
  X(Jumpi, JUMPI, Plain, SecondFirst, Read, Read)           \
  X(Obtain, OBTAIN, Plain, InOrder, Target, Position)       \
  X(Yield, YIELD, Plain, InOrder, Read, Position)           \
  X(Cargs, CARGS, Plain, InOrder, Target)                   \
  X(CallB, CALLB, Plain, InOrder, Read, Read, Read)         \
  X(CallR, CALLR, Plain, InOrder, Read, Read, Read)         \
  X(CallM, CALLM, Plain, InOrder, Read, Method, Read)       \
  X(Const, CONST, Plain, InOrder, Target, Read)             \
  X(LoadPtr, LDPTR1, Plain, InOrder, Target, Pointer)       \
  X(Isnull, ISNULL, Plain, SecondFirst, Target, Read)       \
  X(Zero, ZERO, Plain, InOrder, Read)                       \
  X(Copy, COPY, Plain, InOrder, Target, Read)               \
  X(Serial, SERIAL, Plain, InOrder, Target, Read)           \
  X(Deserial, DESERIAL, Plain, InOrder, Read, Read)         \
  X(Make, MAKE, Plain, InOrder, Target, Read)               \
  X(Pmake, PMAKE, TypeCode, InOrder, Target)                \
  X(Vmake, VMAKE, Plain, InOrder, Target, Read, Read)       \
  X(Bmake, BMAKE, Plain, InOrder, Target, Read, Read)       \
  X(Build, BUILD, Plain, InOrder, Target, Read)             \
  X(Throw, THROW, Plain, InOrder, Read)                     \
  X(Revert, REVERT, Plain, InOrder, Read)                   \
  X(Emit, EMIT, Plain, InOrder, Read)                       \
  X(Join, JOIN, Plain, InOrder, Target, Read, Read)         \
  X(Lt, LT, Plain, InOrder, Target, Read, Read)             \
  X(Lte, GT, Negated, InOrder, Target, Read, Read)          \
  X(Gt, GT, Plain, InOrder, Target, Read, Read)             \
  X(Gte, LT, Negated, InOrder, Target, Read, Read)          \
  X(Eq, EQ, Plain, InOrder, Target, Read, Read)             \
  X(Neq, EQ, Negated, InOrder, Target, Read, Read)          \
  X(Bool, BOOL, Plain, InOrder, Target, Read)               \
  X(Str, STR, Plain, InOrder, Target, Read)                 \
  X(Addr, ADDR, Plain, InOrder, Target, Read)               \
  X(Len, LEN, Plain, InOrder, Target, Read)                 \
  X(Sizeof, SIZEOF, Plain, InOrder, Target, Read)           \
  X(Getfld, GETFLD, Plain, InOrder, Target, Read, Field)    \
  X(Setfld, SETFLD, Plain, InOrder, Read, Field, Read)      \
  X(Getidx, GETIDX, Plain, InOrder, Target, Read, Read)     \
  X(Setidx, SETIDX, Plain, InOrder, Read, Read, Read)       \
  X(Grow, GROW, Plain, InOrder, Read, Read)                 \
  X(Slice, SLICE, Plain, InOrder, Target, Read, Read, Read) \
  X(Append, APPEND, Plain, InOrder, Read, Read)             \
  X(Haskey, HASKEY, Plain, InOrder, Target, Read, Read)     \
  X(Merge, MERGE, Plain, InOrder, Target, Read, Read)       \
  X(And, AND, Plain, InOrder, Target, Read, Read)           \
  X(Or, OR, Plain, InOrder, Target, Read, Read)             \
  X(Not, NOT, Plain, InOrder, Target, Read)                 \
  X(Incr, INCR, Plain, InOrder, Read)                       \
  X(Decr, DECR, Plain, InOrder, Read)                       \
  X(Add, ADD, Plain, InOrder, Target, Read, Read)           \
  X(Sub, SUB, Plain, InOrder, Target, Read, Read)           \
  X(Mul, MUL, Plain, InOrder, Target, Read, Read)           \
  X(Div, DIV, Plain, InOrder, Target, Read, Read)           \
  X(Mod, MOD, Plain, InOrder, Target, Read, Read)           \
  X(Bxor, BXOR, Plain, InOrder, Target, Read, Read)         \
  X(Band, BAND, Plain, InOrder, Target, Read, Read)         \
  X(Bor, BOR, Plain, InOrder, Target, Read, Read)           \
  X(Bnot, BNOT, Plain, InOrder, Target, Read)               \
  X(Logic, LOGIC, Plain, InOrder, Target)                   \
  X(Sender, SENDER, Plain, InOrder, Target)                 \
  X(Env, ENV, Plain, InOrder, Target)                       \
  X(Ixn, IXN, Plain, InOrder, Target)                       \
  X(Load, PLOAD, Plain, InOrder, Target, Storage)           \
  X(Store, PSAVE, Plain, InOrder, Read, Storage)            \
  X(Fuel, FUEL, Plain, InOrder, Target)                     \
  X(Typeof, TYPEOF, Plain, SecondFirst, Target, Read)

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
  OpCode opcode;  // LoadPtr: LDPTR1, the others by pointer length
  InstructionEncoding encoding;
  RegisterOrder register_order;
  std::array<OperandRole, 4> roles;
  std::uint8_t operand_count;
  // The operand bytes of the first VM instruction, derived from the roles.
  std::array<LayoutItem, 4> layout;
  std::uint8_t layout_size;
  // The position of the Pointer or Position operand; kNoSymbol for none.
  std::uint8_t symbol_operand = kNoSymbol;

  static constexpr std::uint8_t kNoSymbol = 0xFF;

  constexpr std::span<const OperandRole> operands() const { return {roles.data(), operand_count}; }
  constexpr std::span<const LayoutItem> operand_layout() const { return {layout.data(), layout_size}; }
  constexpr bool writes() const { return operand_count > 0 && roles[0] == OperandRole::Target; }
};

constexpr bool is_register_role(OperandRole role) {
  return role == OperandRole::Target || role == OperandRole::Read;
}

namespace detail {
constexpr InstructionInfo make_instruction_info(InstructionKind kind, std::string_view name, OpCode opcode,
                                                InstructionEncoding encoding, RegisterOrder order,
                                                std::initializer_list<OperandRole> roles) {
  InstructionInfo info{kind, name, opcode, encoding, order, {}, 0, {}, 0};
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
        info.symbol_operand = operand;
        info.layout[info.layout_size++] = {operand, OperandByte::Immediate};
        break;
      case OperandRole::Method:
      case OperandRole::Field:
      case OperandRole::Storage:
        info.layout[info.layout_size++] = {operand, OperandByte::Immediate};
        break;
      case OperandRole::Pointer:
        info.symbol_operand = operand;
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
  using enum RegisterOrder;
  return std::array{
#define CODEGEN_INSTRUCTION_ROW(kind, opcode, encoding, order, ...)                                              \
  detail::make_instruction_info(InstructionKind::kind, #kind, OpCode::opcode, encoding, order, {__VA_ARGS__}),
      CODEGEN_INSTRUCTIONS(CODEGEN_INSTRUCTION_ROW)
#undef CODEGEN_INSTRUCTION_ROW
  };
}();

inline constexpr std::size_t kInstructionKindCount = kInstructionTable.size();

namespace detail {
// Whether a row's operand bytes read as the VM reads its opcode's: one
// pattern letter per layout item ('$' a register, '&' an immediate or type
// code, 'H' the pointer). An opcode the VM only names has no pattern: the
// row's layout is the compiler's own count.
constexpr bool maps_to_vm(const InstructionInfo& info) {
  for (const volm::opcode::OpcodeMetadata& vm : volm::opcode::kOpcodeTable) {
    if (vm.code != info.opcode) continue;
    if (!vm.defined) return true;
    if (vm.asmexpr.size() != info.layout_size) return false;
    for (std::size_t i = 0; i < info.layout_size; ++i) {
      const OperandByte byte = info.layout[i].byte;
      const char letter = byte == OperandByte::Register ? '$' : byte == OperandByte::Pointer ? 'H' : '&';
      if (vm.asmexpr[i] != letter) return false;
    }
    return true;
  }
  return false;
}
}  // namespace detail

#define CODEGEN_INSTRUCTION_CHECK(kind, ...)                                                    \
  static_assert(detail::maps_to_vm(kInstructionTable[std::to_underlying(InstructionKind::kind)]), \
                #kind ": the VM names no such opcode or reads other operand bytes");
CODEGEN_INSTRUCTIONS(CODEGEN_INSTRUCTION_CHECK)
#undef CODEGEN_INSTRUCTION_CHECK

constexpr const InstructionInfo& instruction_info(InstructionKind kind) {
  return kInstructionTable[static_cast<std::size_t>(kind)];
}

// The pointer operand of LoadPtr, Obtain and Yield. The code generator
// names what it points at; the assembler turns every pointer into an
// Address, the only variant the encoder and the text form accept. A
// decoded pointer takes up to 8 value bytes: the value keeps all 64 bits,
// held as two halves so that an operand stays 4-byte aligned and small.
struct Symbol {
  enum class Kind : std::uint8_t { Variable, Label, Constant, TypeDef, Address, Routine, Class };

  Kind kind = Kind::Address;

  constexpr Symbol() = default;
  constexpr Symbol(Kind kind, std::uint64_t value)
      : kind(kind), low_(static_cast<std::uint32_t>(value)), high_(static_cast<std::uint32_t>(value >> 32)) {}

  constexpr std::uint64_t value() const { return static_cast<std::uint64_t>(high_) << 32 | low_; }

  static Symbol variable(VariableId id) { return {Kind::Variable, id.value()}; }
  static Symbol label(LabelId id) { return {Kind::Label, id.value()}; }
  static Symbol constant(std::uint64_t index) { return {Kind::Constant, index}; }
  static Symbol type_def(TypedefId id) { return {Kind::TypeDef, id.value()}; }
  static Symbol address(std::uint64_t value) { return {Kind::Address, value}; }
  static Symbol routine(FunctionId id) { return {Kind::Routine, id.value()}; }
  static Symbol class_of(ClassId id) { return {Kind::Class, id.value()}; }

  friend bool operator==(const Symbol&, const Symbol&) = default;

 private:
  std::uint32_t low_ = 0;
  std::uint32_t high_ = 0;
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

// A persistent state slot, by number.
struct StorageSlot {
  std::uint8_t id = 0;
  friend bool operator==(const StorageSlot&, const StorageSlot&) = default;
};
void debug_fmt(diagnostics::debug::Writer& w, const StorageSlot& slot);

// A register as an instruction names it: by id. Its VM register number is
// in the function's RegisterNumbers, which the assembler fills and the
// optimizer renumbers. The kind of the register's type is kept as it was
// when emitted: it is the type code a TypeCode kind writes. Everything else
// about the register is in the module's register table. The id takes four
// bytes: a module never makes that many registers, and one past them is a
// compiler bug that aborts. Code read back from bytecode names each
// register by its VM number.
class RegisterOperand {
 public:
  RegisterOperand() = default;
  explicit RegisterOperand(RegisterId id, TypeKind type_kind = TypeKind::Null)
      : id_(static_cast<std::uint32_t>(id.value())), type_kind_(type_kind) {
    if (id.value() >= UINT32_MAX) id_out_of_range(id);
  }
  // The operand naming a register of the table.
  static RegisterOperand of(const Register& reg) { return RegisterOperand(reg.id, reg.ty.kind()); }

  RegisterId id() const { return RegisterId(id_); }
  // Names another register, keeping the type kind.
  void set_id(RegisterId id) { *this = RegisterOperand(id, type_kind_); }
  TypeKind type_kind() const { return type_kind_; }
  void set_type_kind(TypeKind kind) { type_kind_ = kind; }

  friend bool operator==(const RegisterOperand&, const RegisterOperand&) = default;

 private:
  [[noreturn]] static void id_out_of_range(RegisterId id);

  std::uint32_t id_ = 0;
  TypeKind type_kind_ = TypeKind::Null;
};

// "RegisterOperand { id: RegisterId(2), ty: U64 }".
void debug_fmt(diagnostics::debug::Writer& w, const RegisterOperand& reg);

// The VM type code of the type kind a register operand keeps.
CompileResult<std::int8_t> vm_type_code(const RegisterOperand& reg);

// The label a Dest places, or none (a decoded Dest names no label). Four
// bytes: a label id past them is a compiler bug that aborts. Its debug text
// is that of an optional LabelId: "Some(LabelId(3))", "None".
class LabelOperand {
 public:
  LabelOperand() = default;
  explicit LabelOperand(LabelId id);

  std::optional<LabelId> label() const { return id_ == kNoLabel ? std::nullopt : std::optional<LabelId>(LabelId(id_)); }

  friend bool operator==(const LabelOperand&, const LabelOperand&) = default;

 private:
  static constexpr std::uint32_t kNoLabel = UINT32_MAX;

  std::uint32_t id_ = kNoLabel;
};
void debug_fmt(diagnostics::debug::Writer& w, const LabelOperand& label);

// One operand, by role: RegisterOperand (Target, Read), Symbol (Pointer,
// Position), Slot (Method, Field), StorageSlot (Storage), LabelOperand
// (Label).
using Operand = std::variant<RegisterOperand, Symbol, Slot, StorageSlot, LabelOperand>;
static_assert(sizeof(Operand) <= 16, "an operand fits in 16 bytes");

// The most operands a kind takes.
inline constexpr std::size_t kMaxOperands = std::tuple_size_v<decltype(InstructionInfo::roles)>;

// An instruction holds its operands inline, as many as its kind takes;
// copying it copies them all.
class CodegenInstruction {
 public:
  // The operands in declared order. Operands that do not fit the kind's
  // roles are a bug of the caller and abort.
  CodegenInstruction(InstructionKind kind, std::initializer_list<Operand> operands);
  CodegenInstruction(InstructionKind kind, std::span<const Operand> operands);
  // The same, each operand made in its place: what the emitters use.
  template <class... Operands>
    requires(sizeof...(Operands) <= kMaxOperands && (std::is_constructible_v<Operand, Operands &&> && ...))
  explicit CodegenInstruction(InstructionKind kind, Operands&&... operands)
      : kind_(kind), operands_{Operand(std::forward<Operands>(operands))...} {
    check_operands(sizeof...(Operands));
  }
  // The same without the check: for callers whose operand types follow the
  // kind's roles by construction, as the emitters' do.
  struct RolesChecked {};
  template <class... Operands>
    requires(sizeof...(Operands) <= kMaxOperands && (std::is_constructible_v<Operand, Operands &&> && ...))
  CodegenInstruction(RolesChecked, InstructionKind kind, Operands&&... operands)
      : kind_(kind), operands_{Operand(std::forward<Operands>(operands))...} {}

  InstructionKind kind() const { return kind_; }
  const InstructionInfo& info() const { return instruction_info(kind_); }
  std::span<const Operand> operands() const { return {operands_.data(), info().operand_count}; }

  // Typed access to the operand at a position; a position of another
  // type aborts. symbol(), slot(), storage_slot() and label() take the
  // kind's one operand of that type.
  const RegisterOperand& reg(std::size_t operand) const {
    if (operand < info().operand_count) {
      if (const auto* reg = std::get_if<RegisterOperand>(&operands_[operand])) return *reg;
    }
    wrong_operand(operand, "register");
  }
  RegisterOperand& reg(std::size_t operand) { return const_cast<RegisterOperand&>(std::as_const(*this).reg(operand)); }
  const Symbol& symbol() const {
    const std::uint8_t operand = info().symbol_operand;
    if (operand < info().operand_count) {
      if (const auto* symbol = std::get_if<Symbol>(&operands_[operand])) return *symbol;
    }
    no_symbol();
  }
  void set_symbol(Symbol symbol);
  Slot slot() const;
  Slot& slot();
  const StorageSlot& storage_slot() const;
  StorageSlot& storage_slot();
  std::optional<LabelId> label() const;

  // A Copy that gives its destination a value of its own, taken from a
  // value that something else may still reach: the optimizer neither
  // coalesces nor drops it, even when it copies a register onto itself.
  // Bytecode does not carry the mark; read back, a Copy is a plain one.
  bool kept() const { return kept_; }
  void keep() { kept_ = true; }

  // A LoadPtr read back from LDPTRn expects n value bytes until its pointer
  // is set; operand_kinds() reports them.
  void expect_pointer_bytes(std::uint8_t n);
  std::uint8_t expected_pointer_bytes() const { return pointer_bytes_; }

  friend bool operator==(const CodegenInstruction&, const CodegenInstruction&) = default;

 private:
  template <class T>
  const T& operand_as(std::size_t operand, std::string_view what) const;
  std::size_t position_of(OperandRole a, OperandRole b, std::string_view what) const;
  [[noreturn]] void wrong_operand(std::size_t operand, std::string_view what) const;
  [[noreturn]] void no_symbol() const;
  // Aborts unless the first `given` operands are as many as the kind takes,
  // each of its role's type.
  void check_operands(std::size_t given) const;

  InstructionKind kind_;
  std::uint8_t pointer_bytes_ = 0;
  bool kept_ = false;
  // The kind's operands first; the slots past them stay default and equal.
  std::array<Operand, kMaxOperands> operands_;
};

// VM register numbers below are the operands' numbers in `numbers`; an
// operand without one is left out and never matched.

// Every register operand, written or read, in declared order.
std::vector<std::uint64_t> used_registers(const CodegenInstruction& instruction, const RegisterNumbers& numbers);
// The register operands the kind reads, in declared order.
std::vector<std::uint64_t> read_registers(const CodegenInstruction& instruction, const RegisterNumbers& numbers);
// The written register of the kinds that write one.
std::optional<std::uint64_t> target_register(const CodegenInstruction& instruction, const RegisterNumbers& numbers);
// Makes the kinds that write a register write `id`; the others stay as
// they are.
void set_target_register(CodegenInstruction& instruction, RegisterId id);

// One entry per operand byte after the opcode byte: 0 a register, 1 an
// immediate byte. The composite kinds give their comparison's three.
std::vector<std::uint8_t> operand_kinds(const CodegenInstruction& instruction);

namespace detail {
// A byte per kind: the passes ask the width of every instruction, and the
// table's records are wide.
inline constexpr auto kVmWidths = [] {
  std::array<std::uint8_t, kInstructionKindCount> widths{};
  for (std::size_t k = 0; k < kInstructionKindCount; ++k) {
    widths[k] = kInstructionTable[k].encoding == InstructionEncoding::Negated ? 2 : 1;
  }
  return widths;
}();
}  // namespace detail

// VM instructions the kind becomes: 2 for Lte, Gte and Neq, else 1. Every
// count of VM addresses goes through here.
constexpr std::uint64_t vm_width(InstructionKind kind) { return detail::kVmWidths[static_cast<std::size_t>(kind)]; }
inline std::uint64_t vm_width(const CodegenInstruction& instruction) { return vm_width(instruction.kind()); }

// Whether running the instruction may raise for the values it is given,
// as the VM's opcode table says of its opcode: an unread result of one
// that may still decides whether the call fails.
constexpr bool can_fail(InstructionKind kind) { return volm::opcode::CanFail(instruction_info(kind).opcode); }
inline bool can_fail(const CodegenInstruction& instruction) { return can_fail(instruction.kind()); }

// Bytes in the shortest big-endian form of a pointer value, 1 for 0.
std::size_t pointer_byte_count(std::uint64_t value);

// "Term", "Incr(RegisterOperand { id: RegisterId(2), ty: U64 })".
void debug_fmt(diagnostics::debug::Writer& w, const CodegenInstruction& instruction);
std::string debug_instruction(const CodegenInstruction& instruction);

}  // namespace codegen
