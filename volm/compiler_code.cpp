// Field lists and code: the parts of elements that every kind shares.
#include <fmt/format.h>

#include <array>
#include <vector>

#include "support/format.h"
#include "volm/compiler.h"
#include "volm/datatypes/parse.h"
#include "volm/opcode/code_reader.h"
#include "volm/opcode/convert.h"
#include "volm/opcode/opcode.h"

namespace volm {

support::Result<datatypes::TypeFields> ManifestCompiler::compileTypeFields(const FieldList& fields) {
  static const std::vector<TypefieldSchema> kNone;
  const std::vector<TypefieldSchema>& list = fields ? *fields : kNone;
  // A count of 256 would not fit the one byte that holds field counts.
  if (list.size() > kMaxFieldSchemas) return support::Fail("invalid field set: too many typefield schema (max 256)");
  if (auto st = charge(10 * list.size()); !st) return std::unexpected(std::move(st.error()));

  std::array<bool, 256> slotSeen{};
  std::vector<datatypes::TypeField> table;
  table.reserve(list.size());
  for (const TypefieldSchema& f : list) {
    if (slotSeen[f.slot]) return support::Failf("invalid typefield for slot '{}': duplicate type field", f.slot);
    slotSeen[f.slot] = true;
    auto type = compileTypefield(f);
    if (!type) return support::Fail(type.error().Wrap(fmt::format("invalid typefield for slot '{}'", f.slot)));
    table.push_back(datatypes::TypeField{f.label, std::move(*type)});
  }
  // n distinct slots are exactly 0 to n-1 when none of those is missing.
  for (std::size_t slot = 0; slot < list.size(); ++slot) {
    if (!slotSeen[slot]) return support::Fail("invalid field set: slot gaps detected");
  }
  // Entries take the positions of the list; with the slots exactly 0 to n-1
  // this is slot order for every list written in slot order.
  return datatypes::TypeFields::New(std::move(table));
}

support::Result<datatypes::DatatypePtr> ManifestCompiler::compileTypefield(const TypefieldSchema& field) {
  auto type = datatypes::Parse(field.type, this);
  if (!type) return support::Fail(type.error().Wrap("invalid type field type data"));
  return type;
}

support::Result<runtime::Instructions> ManifestCompiler::compileInstructions(const InstructionsSchema& executes) {
  // Binary wins over hex, hex over assembly; a present but empty binary is
  // code without instructions; nothing at all is refused.
  const auto& bin = executes.bin.code;
  if (bin && !bin->empty()) return compileBinInstructions(*bin);
  if (!executes.hex.empty()) return compileHexInstructions(executes.hex);
  if (executes.asmLines) return compileAsmInstructions(*executes.asmLines);
  if (bin) return runtime::Instructions();
  return support::Fail("no instructions found");
}

support::Result<runtime::Instructions> ManifestCompiler::compileBinInstructions(std::span<const std::uint8_t> code) {
  std::vector<runtime::Instruction> list;
  opcode::CodeReader reader(code);
  while (!reader.Done()) {
    if (auto st = charge(5); !st) return std::unexpected(std::move(st.error()));
    auto next = reader.Next();
    if (!next) {
      const opcode::CodeError& e = next.error();
      const char* what = e.fault == opcode::CodeFault::UnknownOpcode ? "invalid opcode" : "insufficient operands for";
      return support::Failf("{} '{}' [line {}]", what, support::HexUint(e.at.byte), e.at.line);
    }
    auto ins = runtime::Instruction::New(static_cast<opcode::OpCode>(next->byte), next->operands, next->line);
    if (!ins) return std::unexpected(std::move(ins.error()));
    list.push_back(*ins);
  }
  return runtime::Instructions(std::move(list));
}

support::Result<runtime::Instructions> ManifestCompiler::compileHexInstructions(std::string_view hex) {
  if (hex.starts_with("0x")) hex.remove_prefix(2);
  auto code = support::HexDecode(hex);
  if (!code) return support::Fail(code.error().Wrap("invalid hex instructions"));
  auto instructs = compileBinInstructions(*code);
  if (!instructs) return instructs;
  if (auto st = charge(2 * instructs->Len()); !st) return std::unexpected(std::move(st.error()));
  return instructs;
}

support::Result<runtime::Instructions> ManifestCompiler::compileAsmInstructions(const std::vector<std::string>& lines) {
  if (auto st = charge(5 * lines.size()); !st) return std::unexpected(std::move(st.error()));
  auto code = opcode::Asm2Bin(lines);
  if (!code) return std::unexpected(std::move(code.error()));
  return compileBinInstructions(*code);
}

}  // namespace volm
