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

namespace codegen::compiler {
namespace {

using Kind = CompileError::Kind;
using diagnostics::LocatedResult;

// One branch in a block of its own, placed after its label when it has one.
// A failing branch leaves its block open: the compile fails as a whole.
LocatedResult<void> codegen_branch(CodegenModule& module, FunctionId function, std::string_view class_path,
                                   std::optional<ClassId> cls, const parser::Block& statements,
                                   std::optional<LabelId> label) {
  if (auto opened = open_block(module, function); !opened) return unplaced(opened.error());
  if (label) {
    FunctionBuilder builder = function_builder(module, function);
    emit_dest(builder, *label);
  }
  if (auto done = codegen_statements(statements, module, function, class_path, cls); !done) return done;
  if (auto closed = close_block(module, function); !closed) return unplaced(closed.error());
  return {};
}

bool ends_in_jump(const ModuleFunction& f) {
  return !f.instructions.empty() && f.instructions.back().kind() == InstructionKind::Jump;
}

}  // namespace

LocatedResult<void> codegen_if(CodegenModule& module, FunctionId function, std::string_view class_path,
                               std::optional<ClassId> cls, const parser::LocatedExpr& test, const parser::Block& body,
                               const parser::Block& orelse) {
  if (auto made = make_return_containers(module, function); !made) return unplaced(made.error());
  auto outputs = codegen_expr(test, module, function, class_path, std::nullopt, {});
  if (!outputs) return std::unexpected(std::move(outputs.error()));
  auto condition = check_single_output(*outputs, test.location);
  if (!condition) return std::unexpected(std::move(condition.error()));
  auto condition_reg = register_by_id(module.registers, *condition);
  if (!condition_reg) return unplaced(condition_reg.error());
  if (const CodegenType& type = (*condition_reg)->ty; !type.is(TypeKind::Bool)) {
    return placed(CompileError(Kind::InvalidType, fmt::format("If condition is not boolean: {}", type.text())),
                  test.location);
  }
  auto f = function_by_id(module, function);
  if (!f) return unplaced(f.error());

  // Variables that hold a register now are live across both branches.
  const std::vector<RegisterId> live = visible_registers(module, **f);
  const LabelId end = create_label(module);
  const LabelId otherwise = create_label(module);
  const RegisterId pointer = create_register(module, CodegenType(TypeKind::Address), std::nullopt);
  const RegisterId negated = create_register(module, CodegenType(TypeKind::Bool), std::nullopt);
  {
    FunctionBuilder builder = function_builder(module, function);
    const LabelId skip = orelse.empty() ? end : otherwise;
    emit_jump_if_not(builder, negated, *condition, pointer, skip);
  }

  if (auto done = codegen_branch(module, function, class_path, cls, body, std::nullopt); !done) return done;
  if (!orelse.empty()) {
    // A body ending in break or continue has jumped away already.
    if (!ends_in_jump(module.functions[function.value()])) {
      FunctionBuilder builder = function_builder(module, function);
      emit_jump(builder, pointer, end);
    }
    if (auto done = codegen_branch(module, function, class_path, cls, orelse, otherwise); !done) return done;
  }

  FunctionBuilder builder = function_builder(module, function);
  emit_dest(builder, end);
  for (RegisterId reg : live) {
    emit_copy(builder, reg, reg);
  }
  return {};
}

}  // namespace codegen::compiler
