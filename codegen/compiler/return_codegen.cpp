#include "codegen/compiler/return_codegen.h"

#include <algorithm>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "codegen/binding.h"
#include "codegen/compiler/call_args.h"
#include "codegen/compiler/codegen_expr.h"
#include "codegen/compiler/located.h"
#include "codegen/compiler/state.h"
#include "codegen/emit.h"
#include "codegen/log_targets.h"
#include "codegen/lookup.h"
#include "codegen/typedefs.h"
#include "codegen/types.h"
#include "codegen/variable_registers.h"
#include "diagnostics/debug_text.h"
#include "support/error.h"

namespace codegen::compiler {
namespace {

using Kind = CompileError::Kind;
using diagnostics::LocatedResult;
using parser::LocatedExpr;

// What a statement needs of a return variable it names.
struct ReturnTarget {
  VariableId id;
  CodegenType type;
};

// The variable of the name, when it is one of the function's returns;
// `refusal` gives the error for any other variable.
template <class Refusal>
LocatedResult<ReturnTarget> return_target(const CodegenModule& module, FunctionId function, std::string_view name,
                                          Refusal&& refusal) {
  auto variable = find_variable(module, function, name);
  if (!variable) return unplaced(variable.error());
  if (!is_return_variable(module, function, **variable)) return std::unexpected(refusal());
  return ReturnTarget{variable_id(**variable), variable_datatype(**variable)};
}

// The one register of a value compiled with the given expected types.
LocatedResult<RegisterId> single_value(const FunctionContext& ctx, const LocatedExpr& value,
                                       std::span<const CodegenType> expected_types) {
  const auto outputs = TRY_EXPECTED(codegen_expr(value, ctx, std::nullopt, expected_types));
  return check_single_output(outputs, value.location);
}

// Appends one instruction of the value's register: Emit or Throw.
template <class Emitter>
LocatedResult<void> hand_out(const FunctionContext& ctx, const LocatedExpr& value, const Emitter& emit) {
  const auto reg = TRY_EXPECTED(single_value(ctx, value, {}));
  emit(ctx.builder(), reg);
  return {};
}

}  // namespace

LocatedResult<void> codegen_yield(const FunctionContext& ctx, std::string_view target, const LocatedExpr& value) {
  auto variable = return_target(ctx.module, ctx.function, target, [&] {
    return diagnostics::errors_from_located_error(diagnostics::make_located_error(
        CompileError(Kind::InvalidTarget, fmt::format("Yield can only set value of a return variable, not {}", target)),
        value.location));
  });
  if (!variable) return std::unexpected(std::move(variable.error()));
  const CodegenType expected[] = {variable->type};
  const auto reg = TRY_EXPECTED(single_value(ctx, value, expected));
  if (auto bound = bind_register_to_variable(ctx.module, ctx.function, variable->id, reg); !bound) {
    return placed(bound.error(), value.location);
  }
  return {};
}

LocatedResult<void> codegen_return(const FunctionContext& ctx, const std::vector<parser::TargetValue>& targets) {
  std::vector<std::uint64_t> yielded;
  for (const auto& [name, value] : targets) {
    auto variable = return_target(ctx.module, ctx.function, name, [&] {
      return diagnostics::errors_from_compile_error(CompileError(
          Kind::InvalidTarget, fmt::format("Return can only set values of return variables, not {}", name)));
    });
    if (!variable) return std::unexpected(std::move(variable.error()));
    // `return (r: r)`: the value is where it has to be already.
    if (const auto* same = std::get_if<parser::expr::Name>(&value.node); same != nullptr && same->id == name) continue;

    const std::optional<Symbol> position = return_variable_position(ctx.module, ctx.function, variable->id);
    if (!position) return unplaced(CompileError(Kind::FunctionNotFound, std::to_string(ctx.function.value())));
    // Typed as the return variable, as a yield would: a literal takes its
    // type, and a value of another type is refused here, not by the VM.
    const CodegenType expected[] = {variable->type};
    const auto reg = TRY_EXPECTED(single_value(ctx, value, expected));
    auto type = register_type(ctx.module, reg);
    if (auto checked = check_passed_type(variable->type, type); !checked) {
      return placed(checked.error(), value.location);
    }
    const RegisterId handed = yielded_register(ctx.module, ctx.function, reg);
    FunctionBuilder builder = ctx.builder();
    emit<InstructionKind::Yield>(builder, handed, *position);
    yielded.push_back(position->value());
  }

  yield_composite_returns(ctx, yielded);
  // Leaving open mutate bodies: their changes reach the state first.
  TRY_EXPECTED(write_back_open_scopes(ctx, std::nullopt));
  FunctionBuilder builder = ctx.builder();
  builder.function().instructions.emplace_back(InstructionKind::Term, std::vector<Operand>{});
  return {};
}

LocatedResult<void> codegen_emit(const FunctionContext& ctx, const LocatedExpr& value) {
  return hand_out(ctx, value, emit<InstructionKind::Emit>);
}

LocatedResult<void> codegen_throw(const FunctionContext& ctx, const LocatedExpr& value) {
  return hand_out(ctx, value, emit<InstructionKind::Throw>);
}

void yield_composite_returns(const FunctionContext& ctx, const std::vector<std::uint64_t>& skip) {
  const ModuleFunction& f = function_by_id(ctx.module, ctx.function);
  const std::vector<VariableId> returns = f.returns;
  const std::string name = f.name;
  for (std::uint64_t position = 0; position < returns.size(); ++position) {
    const Variable& variable = variable_by_id(ctx.module, returns[position]);
    // Any other return variable is handed over at each value it gets: a
    // register bound to it need not hold that value, nor anything.
    if (!is_container_type(variable_datatype(variable))) continue;
    if (std::ranges::find(skip, position) != skip.end()) continue;
    const std::optional<RegisterId> reg = bound_register(ctx.module, returns[position]);
    if (!reg) continue;
    compiler_log().Debug([&] {
      return fmt::format("Function {}:{}: Generating yield for variable {}", ctx.function, name,
                         diagnostics::debug::debug_text(variable));
    });
    emit<InstructionKind::Yield>(ctx.builder(), *reg, Symbol::address(position));
  }
}

}  // namespace codegen::compiler
