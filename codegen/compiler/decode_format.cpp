#include "codegen/compiler/decode_format.h"

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "codegen/binding.h"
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
// the type: Pmake for a primitive, nothing yet for a class that resolves
// (unmade, see codegen_dezunarize), the typedef's Make for the others; a
// class name that only the class table knows gets the class's Make.
struct DecodeTarget {
  RegisterId reg;
  bool unmade = false;
};

LocatedResult<DecodeTarget> decode_target(const e::Dezunarize& node, const FunctionContext& ctx) {
  auto record = create_variable(ctx.module, "", node.var_type);
  if (!record) {
    const auto* name = std::get_if<parser::type::Atomic>(&node.var_type);
    const diagnostics::Location at = node.argument->location;
    if (name == nullptr) {
      return placed(CompileError(Kind::InvalidType,
                                 fmt::format("can't dezunarize to type: {}", parser::format_type_expr(node.var_type))),
                    at);
    }
    auto id = class_id_by_name(ctx.module, name->name);
    if (!id) return placed(record.error(), at);
    auto& cls = class_by_id(ctx.module, *id);
    const RegisterId r = create_register(ctx.module, CodegenType::class_named(cls.name), std::nullopt);
    const RegisterId pointer = pointer_register(ctx.module);
    emit_make_class(ctx.builder(), r, pointer, *id);
    return DecodeTarget{r};
  }
  const CodegenType type = variable_datatype(*record);
  const RegisterId r = create_register(ctx.module, type, std::nullopt);
  if (is_primitive_type(type)) {
    emit<InstructionKind::Pmake>(ctx.builder(), r);
  } else if (!type.is(TypeKind::Class)) {
    make_empty_container(ctx.module, ctx.function, r, pointer_register(ctx.module), type);
  } else {
    return DecodeTarget{r, true};
  }
  return DecodeTarget{r};
}

// The text of a chunk in a register that may be written: the chunk's own
// register when it is a text that no variable holds (converted in place
// when it is no text), else a fresh text register receiving a copy or the
// conversion.
LocatedResult<RegisterId> writable_text(const LocatedExpr& chunk, RegisterId value, const FunctionContext& ctx) {
  auto& reg = register_by_id(ctx.module.registers, value);
  const bool is_text = reg.ty.is(TypeKind::String);
  const bool holds_variable = std::holds_alternative<e::Name>(chunk.node) || reg.var.has_value();
  if (!holds_variable) {
    if (is_text) return value;
    emit<InstructionKind::Str>(ctx.builder(), value, value);
    auto& retyped = module_register_by_id(ctx.module, value);
    retyped.ty = CodegenType(TypeKind::String);
    return value;
  }
  const RegisterId fresh = create_register(ctx.module, CodegenType(TypeKind::String), std::nullopt);
  if (is_text) {
    emit<InstructionKind::Copy>(ctx.builder(), fresh, value);
  } else {
    emit<InstructionKind::Str>(ctx.builder(), fresh, value);
  }
  return fresh;
}

// An expression part is placed from the start of its own text: its errors
// are given the place of the whole literal in the file.
diagnostics::LocatedErrors placed_at_fstring(diagnostics::LocatedErrors errors, diagnostics::Location fstring) {
  for (diagnostics::LocatedError& error : errors.errors) error.location = fstring;
  return errors;
}

}  // namespace

ExprResult codegen_dezunarize(const LocatedExpr& expression, const e::Dezunarize& node, const FunctionContext& ctx,
                              std::optional<RegisterId> receiver, std::span<const CodegenType> expected_types) {
  const auto target = TRY_EXPECTED(decode_target(node, ctx));
  const LocatedExpr& argument = *node.argument;
  auto bytes = compile_single(argument, ctx, receiver, expected_types, expression.location);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto type = register_type(ctx.module, *bytes);
  if (!type.is(TypeKind::Bytes)) {
    return placed(CompileError(Kind::InvalidType, fmt::format("only Bytes can be dezunarized, not {}", type.text())),
                  argument.location);
  }
  // Deserial decodes into the type its target holds, so the target is
  // written first on every path: a class's target takes the bytes
  // themselves, which a class value's ZUNA does not decode as (TypeError).
  if (target.unmade) emit<InstructionKind::Copy>(ctx.builder(), target.reg, *bytes);
  emit<InstructionKind::Deserial>(ctx.builder(), target.reg, *bytes);
  mark_unshared(ctx.module, target.reg);
  return ExprRegisters{target.reg};
}

ExprResult codegen_fstr(const LocatedExpr& expression, const e::Fstr& node, const FunctionContext& ctx,
                        std::optional<RegisterId> receiver, std::span<const CodegenType> expected_types) {
  if (node.chunks.empty()) {
    const RegisterId r = create_register(ctx.module, CodegenType(TypeKind::String), std::nullopt);
    emit<InstructionKind::Pmake>(ctx.builder(), r);
    return ExprRegisters{r};
  }
  std::optional<RegisterId> text;
  for (const LocatedExpr& chunk : node.chunks) {
    // The first chunk's count is reported at the whole string.
    const diagnostics::Location single_at = text ? chunk.location : expression.location;
    auto compiled = compile_single(chunk, ctx, receiver, expected_types, single_at);
    if (!compiled) return std::unexpected(placed_at_fstring(std::move(compiled.error()), expression.location));
    const RegisterId value = *compiled;
    if (!text) {
      const auto first = TRY_EXPECTED(writable_text(chunk, value, ctx));
      text = first;
      continue;
    }
    // A later text chunk is only read.
    auto type = register_type(ctx.module, value);
    RegisterId part = value;
    if (!type.is(TypeKind::String)) {
      const auto converted = TRY_EXPECTED(writable_text(chunk, value, ctx));
      part = converted;
    }
    emit<InstructionKind::Join>(ctx.builder(), *text, *text, part);
  }
  return ExprRegisters{*text};
}

}  // namespace codegen::compiler
