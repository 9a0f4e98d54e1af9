#include "codegen/constant_table.h"

#include <algorithm>
#include <utility>

namespace codegen {
namespace {

using Kind = CompileError::Kind;

bool has_name(const ConstantEntry& entry, std::string_view name) {
  return std::ranges::find(entry.names, name) != entry.names.end();
}

}  // namespace

std::uint64_t constant_index(ConstantTable& table, const CodegenConstant& constant) {
  const auto found = std::ranges::find(table, constant, &ConstantEntry::value);
  if (found != table.end()) return static_cast<std::uint64_t>(found - table.begin());
  table.push_back(ConstantEntry{{}, constant});
  return table.size() - 1;
}

CompileResult<void> add_constant_name(ConstantTable& table, std::uint64_t position, std::string name) {
  if (position >= table.size()) {
    return std::unexpected(CompileError(Kind::CompilerError, fmt::format("constant with ID {} doesn't exist", position)));
  }
  if (std::ranges::any_of(table, [&](const ConstantEntry& e) { return has_name(e, name); })) {
    return std::unexpected(CompileError(Kind::DuplicateName, fmt::format("constant '{}'", name)));
  }
  table[position].names.push_back(std::move(name));
  return {};
}

CompileResult<std::uint64_t> find_constant(const ConstantTable& table, std::string_view name) {
  const auto found = std::ranges::find_if(table, [&](const ConstantEntry& e) { return has_name(e, name); });
  if (found == table.end()) {
    return std::unexpected(CompileError(Kind::VariableNotFound, fmt::format("constant {} not found", name)));
  }
  return static_cast<std::uint64_t>(found - table.begin());
}

std::map<std::uint64_t, ExportedConstant> export_constants(const ConstantTable& table) {
  std::map<std::uint64_t, ExportedConstant> out;
  for (std::uint64_t i = 0; i < table.size(); ++i) {
    const CodegenConstant& value = table[i].value;
    if (value.kind() == ConstantKind::Context) continue;
    out.emplace(i, ExportedConstant{constant_datatype(value).text(), zunarize_constant(value)});
  }
  return out;
}

diagnostics::LocatedResult<void> declare_constant(ConstantTable& table, const parser::LocatedExpr& name,
                                                  const CodegenConstant& constant, const CodegenType& declared_type) {
  const auto* id = std::get_if<parser::expr::Name>(&name.node);
  if (id == nullptr) {
    const CompileError e(Kind::InvalidType, parser::expr_name(name.node) + " is not a constant name");
    return std::unexpected(diagnostics::errors_from_located_error(diagnostics::make_located_error(e, name.location)));
  }
  const CodegenType own = constant_datatype(constant);
  CodegenConstant value = constant;
  if (own != declared_type) {
    auto converted = convert_constant(constant, declared_type);
    if (!converted) {
      return std::unexpected(diagnostics::errors_from_compile_error(
          CompileError(Kind::InvalidType, fmt::format("constant {} declared as type {}, {} is of type {}", id->id,
                                                      declared_type.text(), constant.text(), own.text()))));
    }
    value = std::move(*converted);
  }
  const std::uint64_t position = constant_index(table, value);
  if (auto named = add_constant_name(table, position, id->id); !named) {
    return std::unexpected(
        diagnostics::errors_from_located_error(diagnostics::make_located_error(named.error(), name.location)));
  }
  return {};
}

}  // namespace codegen
