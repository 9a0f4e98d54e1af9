#include "codegen/compiler/decode_format.h"

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "codegen/compiler/call_args.h"
#include "codegen/compiler/class.h"
#include "codegen/compiler/expr_parts.h"
#include "codegen/compiler/located.h"
#include "codegen/emit.h"
#include "codegen/lookup.h"
#include "codegen/module_variables.h"
#include "codegen/variable_registers.h"
#include "support/error.h"

namespace codegen::compiler {
namespace {

using Kind = CompileError::Kind;
using diagnostics::LocatedResult;
using parser::LocatedExpr;
namespace e = parser::expr;

// The register that receives the decoded value, made like a fresh value of
// the type: Pmake for a primitive, nothing for a class that resolves, the
// typedef's Make for the others; a class name that only the class table
// knows gets the class's Make.
LocatedResult<RegisterId> decode_target(const e::Dezunarize& node, CodegenModule& module, FunctionId function) {
  auto record = create_variable(module, "", node.var_type);
  if (!record) {
    const auto* name = std::get_if<parser::type::Atomic>(&node.var_type);
    const diagnostics::Location at = node.argument->location;
    if (name == nullptr) {
      return placed(CompileError(Kind::InvalidType,
                                 fmt::format("can't dezunarize to type: {}", parser::format_type_expr(node.var_type))),
                    at);
    }
    auto id = class_id_by_name(module, name->name);
    if (!id) return placed(record.error(), at);
    auto& cls = class_by_id(module, *id);
    const RegisterId r = create_register(module, CodegenType::class_named(cls.name), std::nullopt);
    const RegisterId pointer = pointer_register(module);
    emit_make_class(function_builder(module, function), r, pointer, *id);
    return r;
  }
  const CodegenType type = variable_datatype(*record);
  const RegisterId r = create_register(module, type, std::nullopt);
  if (is_primitive_type(type)) {
    emit<InstructionKind::Pmake>(function_builder(module, function), r);
  } else if (!type.is(TypeKind::Class)) {
    make_empty_container(module, function, r, pointer_register(module), type);
  }
  return r;
}

// The text of a chunk in a register that may be written: the chunk's own
// register when it is a text that no variable holds (converted in place
// when it is no text), else a fresh text register receiving a copy or the
// conversion.
LocatedResult<RegisterId> writable_text(const LocatedExpr& chunk, RegisterId value, CodegenModule& module,
                                        FunctionId function) {
  auto& reg = register_by_id(module.registers, value);
  const bool is_text = reg.ty.is(TypeKind::String);
  const bool holds_variable = std::holds_alternative<e::Name>(chunk.node) || reg.var.has_value();
  if (!holds_variable) {
    if (is_text) return value;
    emit<InstructionKind::Str>(function_builder(module, function), value, value);
    auto& retyped = module_register_by_id(module, value);
    retyped.ty = CodegenType(TypeKind::String);
    return value;
  }
  const RegisterId fresh = create_register(module, CodegenType(TypeKind::String), std::nullopt);
  if (is_text) {
    emit<InstructionKind::Copy>(function_builder(module, function), fresh, value);
  } else {
    emit<InstructionKind::Str>(function_builder(module, function), fresh, value);
  }
  return fresh;
}

}  // namespace

ExprResult codegen_dezunarize(const LocatedExpr& expression, const e::Dezunarize& node, CodegenModule& module,
                              FunctionId function, std::string_view class_path, std::optional<RegisterId> receiver,
                              std::span<const CodegenType> expected_types) {
  const auto target = TRY_EXPECTED(decode_target(node, module, function));
  const LocatedExpr& argument = *node.argument;
  auto bytes = compile_single(argument, module, function, class_path, receiver, expected_types, expression.location);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto type = register_type(module, *bytes);
  if (!type.is(TypeKind::Bytes)) {
    return placed(CompileError(Kind::InvalidType, fmt::format("only Bytes can be dezunarized, not {}", type.text())),
                  argument.location);
  }
  emit<InstructionKind::Deserial>(function_builder(module, function), target, *bytes);
  return std::vector{target};
}

ExprResult codegen_fstr(const LocatedExpr& expression, const e::Fstr& node, CodegenModule& module, FunctionId function,
                        std::string_view class_path, std::optional<RegisterId> receiver,
                        std::span<const CodegenType> expected_types) {
  if (node.chunks.empty()) {
    const RegisterId r = create_register(module, CodegenType(TypeKind::String), std::nullopt);
    emit<InstructionKind::Pmake>(function_builder(module, function), r);
    return std::vector{r};
  }
  std::optional<RegisterId> text;
  for (const LocatedExpr& chunk : node.chunks) {
    // The first chunk's count is reported at the whole string.
    const diagnostics::Location single_at = text ? chunk.location : expression.location;
    const auto value =
        TRY_EXPECTED(compile_single(chunk, module, function, class_path, receiver, expected_types, single_at));
    if (!text) {
      const auto first = TRY_EXPECTED(writable_text(chunk, value, module, function));
      text = first;
      continue;
    }
    // A later text chunk is only read.
    auto type = register_type(module, value);
    RegisterId part = value;
    if (!type.is(TypeKind::String)) {
      const auto converted = TRY_EXPECTED(writable_text(chunk, value, module, function));
      part = converted;
    }
    emit<InstructionKind::Join>(function_builder(module, function), *text, *text, part);
  }
  return std::vector{*text};
}

}  // namespace codegen::compiler
