/*
 * Keeps the table of builtin functions and answers lookups in it by name. make_table builds the
 * rows through row, builtin_functions holds them in a static, and the finders scan that one table
 * from the front, so the first matching row wins. A name that matches no row gives a null pointer
 * or an empty optional, not an error.
 */
#include "codegen/builtins.h"

#include <algorithm>

#include "volm/opcode/opcode.h"

namespace codegen {
namespace {

using volm::opcode::MethodCode;

// The special name and code come from the VM's own table of special methods.
MethodSignature row(std::string name, MethodCode code, std::vector<std::pair<std::string, CodegenType>> args,
                    TypeKind result) {
  // The enum value serves both as the index into kSpecialMethodNames and as the code stored in the
  // row, so the two cannot disagree within a row.
  const auto c = static_cast<std::uint8_t>(code);
  return MethodSignature{std::move(name), std::string(volm::opcode::kSpecialMethodNames[c]), std::move(args),
                         {CodegenType(result)}, c};
}

std::vector<MethodSignature> make_table() {
  return {
      row("", MethodCode::Throw, {}, TypeKind::String),
      row("join", MethodCode::Join, {{"other", CodegenType(TypeKind::Null)}}, TypeKind::Null),
      row("lt", MethodCode::Lt, {}, TypeKind::Bool),
      row("gt", MethodCode::Gt, {}, TypeKind::Bool),
      row("eq", MethodCode::Eq, {}, TypeKind::Bool),
      row("Bool", MethodCode::Bool, {}, TypeKind::Bool),
      row("String", MethodCode::Str, {}, TypeKind::String),
      row("Address", MethodCode::Addr, {}, TypeKind::Address),
      row("len", MethodCode::Len, {}, TypeKind::U64),
  };
}

}  // namespace

void debug_fmt(diagnostics::debug::Writer& w, const MethodSignature& s) {
  w.record("MethodSignature")
      .field("name", s.name)
      .field("special_name", s.special_name)
      .field("args", s.args)
      .field("returns", s.returns)
      .field("code", s.code);
}

const std::vector<MethodSignature>& builtin_functions() {
  // Initialized on the first call; the vector is const and static, so pointers to its rows stay
  // valid until the program ends.
  static const std::vector<MethodSignature> table = make_table();
  return table;
}

const MethodSignature* find_builtin_function(std::string_view name) {
  const auto& table = builtin_functions();
  const auto found = std::ranges::find_if(
      table, [&](const MethodSignature& s) { return s.name == name || s.special_name == name; });
  // Turns the iterator into a pointer to the table's own row, which the caller must not free.
  return found == table.end() ? nullptr : &*found;
}

std::optional<std::uint8_t> builtin_method_code(std::string_view name) {
  const MethodSignature* s = find_builtin_function(name);
  if (s == nullptr) return std::nullopt;
  return s->code;
}

// Compares special names alone, where find_builtin_function would accept the plain name too.
std::optional<std::uint8_t> special_method_code(std::string_view special_name) {
  const auto& table = builtin_functions();
  const auto found =
      std::ranges::find_if(table, [&](const MethodSignature& s) { return s.special_name == special_name; });
  if (found == table.end()) return std::nullopt;
  return found->code;
}

}  // namespace codegen
