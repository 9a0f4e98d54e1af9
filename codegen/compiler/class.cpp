#include "codegen/compiler/class.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "codegen/lookup.h"
#include "diagnostics/debug_text.h"
#include "support/error.h"
#include "support/invariant.h"

namespace codegen::compiler {
namespace {

using Kind = CompileError::Kind;

}  // namespace

CompileResult<void> add_field(Class& cls, std::string name, const CodegenType& type) {
  if (field_slot(cls, name)) {
    return std::unexpected(CompileError(Kind::DuplicateName, fmt::format("field {} defined twice", name)));
  }
  if (cls.fields.size() >= kMaxClassFields) return std::unexpected(CompileError(Kind::ClassError, "too many fields"));
  cls.fields.push_back(Field{std::move(name), type});
  return {};
}

CompileResult<std::uint8_t> field_slot(const Class& cls, std::string_view name) {
  auto it = std::find_if(cls.fields.begin(), cls.fields.end(), [&](const Field& f) { return f.name == name; });
  if (it == cls.fields.end()) {
    return std::unexpected(CompileError(Kind::VariableNotFound, fmt::format("field {} not found", name)));
  }
  return static_cast<std::uint8_t>(it - cls.fields.begin());
}

CompileResult<ClassId> class_id_by_name(const CodegenModule& module, std::string_view name) {
  const auto cls = TRY_EXPECTED(class_by_name(module, name));
  return cls->id;
}

CompileResult<std::uint8_t> find_class_field(const CodegenModule& module, ClassId id, std::string_view name) {
  return field_slot(class_by_id(module, id), name);
}

const CodegenType& class_field_at(const CodegenModule& module, ClassId id, std::uint8_t slot) {
  const Class& c = class_by_id(module, id);
  if (slot >= c.fields.size()) {
    support::Abort(fmt::format("class {} field slot {} out of range", diagnostics::debug::debug_text(c), slot));
  }
  return c.fields[slot].ty;
}

}  // namespace codegen::compiler
