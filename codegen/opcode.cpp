#include "codegen/opcode.h"

#include <array>
#include <string>

#include "support/invariant.h"

namespace codegen {
namespace {

using volm::opcode::kOpcodeTable;

// Bytes only the compiler names. It never writes them, and they must stay
// unknown to the VM, which refuses them.
struct CompilerOnly {
  std::uint8_t byte;
  std::string_view mnemonic;
};
constexpr CompilerOnly kCompilerOnlyOpcodes[] = {
    {0x90, "ELOAD"},
    {0x91, "ESAVE"},
};

struct Row {
  bool known = false;
  std::string_view mnemonic;
  std::array<char, 12> name{};
  std::size_t name_size = 0;
};

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr Row make_row(std::string_view mnemonic) {
  Row row;
  row.known = true;
  row.mnemonic = mnemonic;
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
  for (const auto& m : kOpcodeTable) rows[opcode_byte(m.code)] = make_row(m.str);
  for (const auto& c : kCompilerOnlyOpcodes) {
    Row& row = rows[c.byte];
    if (row.known) throw "compiler-only byte that the VM names";
    row = make_row(c.mnemonic);
  }
  return rows;
}();

static_assert(opcode_byte(OpCode::LDPTR8) - opcode_byte(OpCode::LDPTR1) == 7, "LDPTR1 to LDPTR8 are consecutive bytes");

const Row& row_of(OpCode op) {
  const Row& row = kRows[opcode_byte(op)];
  // The message is made only on the way to aborting: this runs per instruction.
  if (!row.known) support::Abort("opcode without a name: " + std::to_string(opcode_byte(op)));
  return row;
}

}  // namespace

diagnostics::CompileResult<OpCode> opcode_from_byte(std::uint8_t byte) {
  if (!kRows[byte].known) return std::unexpected(diagnostics::CompileError::invalid_opcode(byte));
  return static_cast<OpCode>(byte);
}

std::string_view opcode_name(OpCode op) {
  const Row& row = row_of(op);
  return {row.name.data(), row.name_size};
}

std::string_view opcode_mnemonic(OpCode op) { return row_of(op).mnemonic; }

OpCode ldptr_opcode(std::size_t value_bytes) {
  if (value_bytes < 1 || value_bytes > 8) {
    support::Abort("LDPTR takes 1 to 8 value bytes, not " + std::to_string(value_bytes));
  }
  return static_cast<OpCode>(opcode_byte(OpCode::LDPTR1) + value_bytes - 1);
}

}  // namespace codegen
