#include "codegen/opcode.h"

#include <array>
#include <cstddef>
#include <string>

#include "support/invariant.h"

namespace codegen {
namespace {

using volm::opcode::kOpcodeTable;
using volm::opcode::OpCode;

// The operand counts the VM leaves undefined for opcodes it names but does
// not run, which the compiler writes all the same.
struct OperandCount {
  OpCode code;
  int operands;
};
constexpr OperandCount kCompilerOperandCounts[] = {
    {OpCode::BMAKE, 3},
    {OpCode::BUILD, 2},
    {OpCode::EMIT, 1},
};

// Bytes only the compiler names. It never writes them, and they must stay
// unknown to the VM, which refuses them.
struct CompilerOnly {
  VmOpcode op;
  std::string_view mnemonic;
};
constexpr CompilerOnly kCompilerOnlyOpcodes[] = {
    {VmOpcode::Eload, "ELOAD"},
    {VmOpcode::Esave, "ESAVE"},
};

struct Row {
  bool known = false;
  std::string_view mnemonic;
  std::array<char, 12> name{};
  std::size_t name_size = 0;
  int operands = -1;  // -1: undefined
};

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr Row make_row(std::string_view mnemonic, int operands) {
  Row row;
  row.known = true;
  row.mnemonic = mnemonic;
  row.operands = operands;
  // CALLB, CALLR, CALLM keep the letter that tells the call kind apart.
  const bool call = mnemonic.size() == 5 && mnemonic.starts_with("CALL");
  if (mnemonic.size() > row.name.size()) throw "mnemonic too long";
  for (std::size_t i = 0; i < mnemonic.size(); ++i) {
    const bool upper = i == 0 || (call && i == 4);
    row.name[i] = upper ? mnemonic[i] : lower(mnemonic[i]);
  }
  row.name_size = mnemonic.size();
  return row;
}

constexpr std::array<Row, 256> kRows = [] {
  std::array<Row, 256> rows{};
  for (const auto& m : kOpcodeTable) {
    rows[std::to_underlying(m.code)] = make_row(m.str, m.defined ? m.args : -1);
  }
  for (const auto& c : kCompilerOperandCounts) {
    Row& row = rows[std::to_underlying(c.code)];
    if (!row.known || row.operands >= 0) throw "count supplement for an opcode the VM defines";
    row.operands = c.operands;
  }
  for (const auto& c : kCompilerOnlyOpcodes) {
    Row& row = rows[opcode_byte(c.op)];
    if (row.known) throw "compiler-only byte that the VM names";
    row = make_row(c.mnemonic, -1);
  }
  return rows;
}();

constexpr std::size_t known_count() {
  std::size_t n = 0;
  for (const Row& row : kRows) n += row.known ? 1 : 0;
  return n;
}
static_assert(known_count() == 79, "VmOpcode has 79 values");
static_assert(std::to_underlying(OpCode::LDPTR8) - std::to_underlying(OpCode::LDPTR1) == 7,
              "LDPTR1 to LDPTR8 are consecutive bytes");

const Row& row_of(VmOpcode op) {
  const Row& row = kRows[opcode_byte(op)];
  support::Check(row.known, "VmOpcode value without an opcode byte: " + std::to_string(opcode_byte(op)));
  return row;
}

}  // namespace

diagnostics::CompileResult<VmOpcode> opcode_from_byte(std::uint8_t byte) {
  if (!kRows[byte].known) return std::unexpected(diagnostics::CompileError::invalid_opcode(byte));
  return static_cast<VmOpcode>(byte);
}

std::string_view opcode_name(VmOpcode op) {
  const Row& row = row_of(op);
  return {row.name.data(), row.name_size};
}

std::string_view opcode_mnemonic(VmOpcode op) { return row_of(op).mnemonic; }

std::optional<int> opcode_operand_count(VmOpcode op) {
  const int n = row_of(op).operands;
  return n < 0 ? std::nullopt : std::optional<int>(n);
}

VmOpcode ldptr_opcode(std::size_t value_bytes) {
  support::Check(value_bytes >= 1 && value_bytes <= 8,
                 "LDPTR takes 1 to 8 value bytes, not " + std::to_string(value_bytes));
  return static_cast<VmOpcode>(opcode_byte(VmOpcode::Ldptr1) + value_bytes - 1);
}

void debug_fmt(diagnostics::debug::Writer& w, VmOpcode op) { w.text(opcode_name(op)); }

}  // namespace codegen
