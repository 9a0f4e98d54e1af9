#include "codegen/compiler/if_codegen.h"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "codegen/compiler/codegen_expr.h"
#include "codegen/compiler/located.h"
#include "codegen/compiler/stmt.h"
#include "codegen/emit.h"
#include "codegen/lookup.h"
#include "codegen/module_functions.h"
#include "codegen/variable_registers.h"
#include "support/error.h"

namespace codegen::compiler {
namespace {

using Kind = CompileError::Kind;
using diagnostics::LocatedResult;

// One branch in the block just opened for it, placed after its label when it
// has one. A failing branch leaves its block open: the compile fails as a
// whole.
LocatedResult<void> codegen_branch(const FunctionContext& ctx, const parser::Block& statements,
                                   std::optional<LabelId> label) {
  if (label) emit<InstructionKind::Dest>(ctx.builder(), *label);
  TRY_EXPECTED(codegen_statements(statements, ctx));
  close_block(ctx.module, ctx.function);
  return {};
}

bool ends_in_jump(const ModuleFunction& f) {
  return !f.instructions.empty() && f.instructions.back().kind() == InstructionKind::Jump;
}

}  // namespace

LocatedResult<void> codegen_if(const FunctionContext& ctx, const parser::LocatedExpr& test, const parser::Block& body,
                               const parser::Block& orelse) {
  make_return_containers(ctx.module, ctx.function);
  const auto outputs = TRY_EXPECTED(codegen_expr(test, ctx, std::nullopt, {}));
  const RegisterId condition = TRY_EXPECTED(check_single_output(outputs, test.location));
  if (const CodegenType& type = register_by_id(ctx.module.registers, condition).ty; !type.is(TypeKind::Bool)) {
    return placed(CompileError(Kind::InvalidType, fmt::format("If condition is not boolean: {}", type.text())),
                  test.location);
  }

  // Variables that hold a register now are live across both branches.
  const std::vector<RegisterId> live = visible_registers(ctx.module, function_by_id(ctx.module, ctx.function));
  const LabelId end = create_label(ctx.module);
  const LabelId otherwise = create_label(ctx.module);
  const RegisterId pointer = create_register(ctx.module, CodegenType(TypeKind::Address), std::nullopt);
  const RegisterId negated = create_register(ctx.module, CodegenType(TypeKind::Bool), std::nullopt);
  const FunctionBuilder builder = ctx.builder();
  emit_jump_if_not(builder, negated, condition, pointer, orelse.empty() ? end : otherwise);

  // No binding has changed since `live` was taken: the body saves it as it
  // is. The body may change bindings, so the other branch takes its own.
  open_block(ctx.module, ctx.function, live);
  TRY_EXPECTED(codegen_branch(ctx, body, std::nullopt));
  if (!orelse.empty()) {
    // A body ending in break or continue has jumped away already.
    if (!ends_in_jump(builder.function())) emit_jump(builder, pointer, end);
    open_block(ctx.module, ctx.function);
    TRY_EXPECTED(codegen_branch(ctx, orelse, otherwise));
  }

  emit<InstructionKind::Dest>(builder, end);
  for (RegisterId reg : live) emit<InstructionKind::Copy>(builder, reg, reg);
  return {};
}

}  // namespace codegen::compiler
