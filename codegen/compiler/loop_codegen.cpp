/*
 * Turns a `for` over an array into labels, a bounds test and a backward jump, and turns `break`
 * and `continue` into jumps to those labels. codegen_for records both labels in the block it opens
 * and only then compiles the body; codegen_break_continue, reached from inside that body, climbs
 * the block parents until one carries the label it wants. That block record is the link between
 * the two, so the labels must be set before the first body statement is compiled and the block
 * must stay open until the last.
 */
#include "codegen/compiler/loop_codegen.h"

#include <utility>

#include <fmt/format.h>

#include "codegen/compiler/codegen_expr.h"
#include "codegen/compiler/located.h"
#include "codegen/compiler/state.h"
#include "codegen/compiler/stmt.h"
#include "codegen/emit.h"
#include "codegen/lookup.h"
#include "codegen/module_functions.h"
#include "codegen/module_variables.h"
#include "codegen/values.h"
#include "codegen/variable_registers.h"
#include "support/error.h"

namespace codegen::compiler {
namespace {

using Kind = CompileError::Kind;
using diagnostics::LocatedResult;

// A loop variable of the loop's block, refused when its name is seen
// already. `role` names it in the refusal: "Index", "index".
struct Role {
  // The title opens the refusal and the word closes it: "Index variable 'i' is already declared,
  // use some undeclared name for index variable".
  std::string_view title;
  std::string_view word;
};
constexpr Role kIndex{"Index", "index"};
constexpr Role kElement{"Element", "element"};

// The name is tested before the declaration, and codegen_for declares the index before it tests
// the element, so the index is already in place by then. The variable starts from its type's
// default value.
LocatedResult<VariableId> declare_loop_variable(const FunctionContext& ctx, const std::string& name,
                                                const CodegenType& type, Role role) {
  if (is_variable_name(ctx.module, ctx.function, name)) {
    return unplaced(CompileError(Kind::InvalidTarget,
                                 fmt::format("{} variable '{}' is already declared, use some undeclared name for {} "
                                             "variable",
                                             role.title, name, role.word)));
  }
  return declare_block_variable(ctx.module, ctx.function, name, default_value(type));
}

}  // namespace

LocatedResult<void> codegen_for(const FunctionContext& ctx, const std::vector<std::string>& targets,
                                const parser::LocatedExpr& iter, const parser::Block& body) {
  // Stands ahead of the start label, so whatever it emits is outside the repeated code.
  make_return_containers(ctx.module, ctx.function);
  const auto outputs = TRY_EXPECTED(codegen_expr(iter, ctx, std::nullopt, {}));
  const RegisterId value = TRY_EXPECTED(check_single_output(outputs, iter.location));
  const CodegenType type = register_by_id(ctx.module.registers, value).ty;

  const FunctionBuilder builder = ctx.builder();
  // The loop walks a copy: the body may change the array it came from.
  const RegisterId array = create_register(ctx.module, type, std::nullopt);
  emit<InstructionKind::Copy>(builder, array, value);
  // The type is known only once the iterable is compiled. This test comes before the target count,
  // so a non-array with three targets is reported as InvalidType.
  if (!type.is(TypeKind::Array)) {
    return placed(
        CompileError(Kind::InvalidType, fmt::format("For loop is only allowed over arrays, not over {}", type.text())),
        iter.location);
  }
  if (targets.empty() || targets.size() > 2) {
    return placed(CompileError(Kind::InvalidTarget,
                               fmt::format("For loop needs 2 targets: index and element, not {}", targets.size())),
                  iter.location);
  }

  const LabelId start = create_label(ctx.module);
  const LabelId end = create_label(ctx.module);
  const LabelId next = create_label(ctx.module);
  const RegisterId pointer = create_register(ctx.module, CodegenType(TypeKind::Address), std::nullopt);
  Block& loop = block_by_id(ctx.module, open_block(ctx.module, ctx.function));
  loop.continue_label = next;
  loop.break_label = end;

  const CodegenType u64(TypeKind::U64);
  const VariableId index_variable = TRY_EXPECTED(declare_loop_variable(ctx, targets[0], u64, kIndex));
  const RegisterId index = create_register(ctx.module, u64, index_variable);
  emit<InstructionKind::Pmake>(builder, index);
  variable_register(ctx.module, ctx.function, index_variable);

  const RegisterId size = create_register(ctx.module, u64, std::nullopt);
  const RegisterId inside = create_register(ctx.module, CodegenType(TypeKind::Bool), std::nullopt);
  emit<InstructionKind::Sizeof>(builder, size, array);
  emit<InstructionKind::Dest>(builder, start);
  // The jump needs the opposite of "inside", hence the Not. With size 3 the indexes 0, 1 and 2
  // enter the body, and at 3 Lt gives false, Not turns it true and the jump leaves. An empty array
  // leaves at once, since 0 < 0 is false.
  emit<InstructionKind::Lt>(builder, inside, index, size);
  emit<InstructionKind::Not>(builder, inside, inside);
  emit_jumpi(builder, inside, pointer, end);

  std::optional<RegisterId> element;
  if (targets.size() == 2) {
    const CodegenType element_type = type.element_type();
    const VariableId element_variable = TRY_EXPECTED(declare_loop_variable(ctx, targets[1], element_type, kElement));
    element = create_register(ctx.module, element_type, element_variable);
    emit<InstructionKind::Getidx>(builder, *element, array, index);
  }

  // Registers of the variables seen in the body stay live over the whole
  // loop, up to its backward jump.
  const std::vector<RegisterId> live = visible_registers(ctx.module, builder.function());
  TRY_EXPECTED(codegen_statements(body, ctx));

  // `continue` lands here and not at the start label: skipping the increment would repeat the same
  // index without end.
  emit<InstructionKind::Dest>(builder, next);
  emit<InstructionKind::Incr>(builder, index);
  emit_jump(builder, pointer, start);
  close_block(ctx.module, ctx.function);

  emit<InstructionKind::Dest>(builder, end);
  std::vector<RegisterId> kept = {size, array};
  if (element) kept.push_back(*element);
  kept.push_back(index);
  kept.push_back(value);
  kept.insert(kept.end(), live.begin(), live.end());
  // Copying a register onto itself changes no value; it counts as a use placed after the backward
  // jump, which keeps the register from being given up while another pass may still read it.
  for (RegisterId reg : kept) emit<InstructionKind::Copy>(builder, reg, reg);
  return {};
}

LocatedResult<void> codegen_break_continue(const FunctionContext& ctx, bool is_break) {
  const std::string_view word = is_break ? "break" : "continue";
  std::optional<BlockId> at = function_by_id(ctx.module, ctx.function).block_stack.back();
  std::optional<LabelId> label;
  // A block without the wanted label is passed over. On success `at` is left at the loop's block;
  // when the parents run out it is empty, and so is the label.
  while (at) {
    const Block& block = block_by_id(ctx.module, *at);
    label = is_break ? block.break_label : block.continue_label;
    if (label) break;
    at = block.parent;
  }
  if (!label) return unplaced(CompileError(Kind::NotInBlock, std::string(word)));

  // Must come before the jump, as code after it is not reached on this path. `at` marks the loop's
  // block, where the storing back stops.
  TRY_EXPECTED(write_back_open_scopes(ctx, at));
  const RegisterId pointer = create_register(ctx.module, CodegenType(TypeKind::Address), std::nullopt);
  emit_jump(ctx.builder(), pointer, *label);
  return {};
}

}  // namespace codegen::compiler
