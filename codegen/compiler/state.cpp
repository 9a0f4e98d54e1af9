/*
 * Compiles the statements that move values between state fields and variables. Storing into fields
 * pairs each target with the next value its sources give, while a scope loads fields into variable
 * registers, compiles an optional body and then stores the registers back or binds them. What has
 * to be stored back is a list of field, register and location, and for a mutate body it also sits
 * on the open block. That shared list lets the code for an early exit emit the same stores as the
 * normal end of the body. Errors returned without a place rely on the caller to add one.
 */
#include "codegen/compiler/state.h"

#include <deque>
#include <ranges>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "codegen/binding.h"
#include "codegen/compiler/codegen_expr.h"
#include "codegen/compiler/located.h"
#include "codegen/compiler/stmt.h"
#include "codegen/log_targets.h"
#include "codegen/lookup.h"
#include "codegen/module_functions.h"
#include "codegen/module_variables.h"
#include "codegen/storage.h"
#include "codegen/variable_registers.h"
#include "support/error.h"

namespace codegen::compiler {
namespace {

using Kind = CompileError::Kind;
using diagnostics::LocatedResult;
using parser::Located;
using parser::StateField;

// Only the module's own State fields can be reached. The module error is
// placed at the reference where `place_module_error` says so; the context
// error always is.
LocatedResult<void> check_reference(const CodegenModule& module, const Located<StateField>& reference,
                                    bool place_module_error) {
  const StateField& field = reference.node;
  // The module is compared before the context, so a reference wrong in both respects is reported
  // as InvalidModule.
  if (field.module_name != module.name) {
    state_log().Debug([&] {
      return fmt::format("Reference to module {} from module {} is not supported", field.module_name, module.name);
    });
    const CompileError error(Kind::InvalidModule, field.module_name);
    if (place_module_error) return placed(error, reference.location);
    return unplaced(error);
  }
  if (field.ctx_type != parser::ContextType::State) {
    return placed(CompileError(Kind::InvalidContextType, std::string(parser::context_type_name(field.ctx_type))),
                  reference.location);
  }
  return {};
}

// Each entry's variable stored back into its field, in order.
LocatedResult<void> store_back(const FunctionContext& ctx, const std::vector<StateWriteBack>& entries) {
  // Ends at the first store that fails, so a single error comes back, placed at that entry's field
  // reference.
  for (const StateWriteBack& entry : entries) {
    if (auto stored = store_state_variable(ctx.module, ctx.function, entry.field, entry.reg); !stored) {
      return placed(stored.error(), entry.location);
    }
  }
  return {};
}

// A value for the next state target, and the source that gave it.
struct PendingValue {
  RegisterId reg;
  // Kept beside the register because one source may feed several targets: a mismatch found at a
  // later target still points at the expression that gave the value.
  diagnostics::Location source;
};

// The declared types of the targets' fields, from the first one on up to
// the first that is not a field: a source's values take them in turn (a
// literal its field's type), and a missing field is left to the store.
std::vector<CodegenType> field_types(const CodegenModule& module, std::span<const Located<StateField>> targets) {
  std::vector<CodegenType> types;
  for (const Located<StateField>& target : targets) {
    auto slot = find_storage_slot(module, target.node.field);
    // Stopping here, rather than skipping the field, keeps entry n of the result the type of
    // target n. The list may therefore be shorter than the targets.
    if (!slot) break;
    types.push_back(variable_datatype(variable_by_id(module, *slot)));
  }
  return types;
}

}  // namespace

LocatedResult<void> codegen_mutate_into(const FunctionContext& ctx, const std::vector<Located<StateField>>& targets,
                                        const std::vector<parser::LocatedExpr>& sources) {
  // Values already compiled but not yet taken by a target. With targets a, b, c and sources f(),
  // x, where f() gives two values, a and b take those two and x is compiled only when the loop
  // reaches c.
  std::deque<PendingValue> pending;
  auto next_source = sources.begin();
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const Located<StateField>& target = targets[i];
    // Checked before the source is compiled, so a bad reference is reported ahead of any error in
    // the value meant for it.
    TRY_EXPECTED(check_reference(ctx.module, target, true));
    if (pending.empty()) {
      if (next_source == sources.end()) {
        return unplaced(
            CompileError(Kind::InvalidTarget, fmt::format("Too few values for {} state targets", targets.size())));
      }
      const parser::LocatedExpr& source = *next_source++;
      // Starts at the current target, not the first: when a source is compiled at i = 1 of a, b,
      // c, it is offered the types of b and c.
      const std::vector<CodegenType> expected = field_types(ctx.module, std::span(targets).subspan(i));
      auto values = codegen_expr(source, ctx, std::nullopt, expected);
      if (!values) return std::unexpected(std::move(values.error()));
      // Without this test the front() below would read an empty queue.
      if (values->empty()) {
        return placed(CompileError(Kind::InvalidTarget, fmt::format("no value for state target {}", target.node.field)),
                      source.location);
      }
      // Every value is queued, even when fewer targets remain; the surplus is dropped with the
      // queue when the loop ends.
      for (RegisterId reg : *values) pending.push_back({reg, source.location});
    }
    const PendingValue value = pending.front();
    pending.pop_front();
    // A value of another type would leave the field unreadable for good.
    const std::vector<CodegenType> field = field_types(ctx.module, std::span(&target, 1));
    // Empty means the field was not found. The type check is skipped then, and the store call
    // below gets to report the name.
    if (!field.empty()) {
      if (auto checked = check_passed_type(field.front(), register_by_id(ctx.module.registers, value.reg).ty);
          !checked) {
        return placed(checked.error(), value.source);
      }
    }
    if (auto stored = store_state_variable(ctx.module, ctx.function, target.node.field, value.reg); !stored) {
      return placed(stored.error(), value.source);
    }
  }
  return {};
}

LocatedResult<void> codegen_state_scope(const FunctionContext& ctx, const std::vector<Located<StateField>>& sources,
                                        const std::vector<std::string>& targets, const parser::Block& body,
                                        bool write_back) {
  // The loop below indexes the targets by the position of the source, so equal lengths have to be
  // settled first.
  if (targets.size() != sources.size()) {
    return unplaced(CompileError(
        Kind::InvalidTarget,
        fmt::format("Number of target variables ({}) doesn't match {} state values", targets.size(), sources.size())));
  }
  // The body alone decides whether the targets are new names or existing ones; `write_back` plays
  // no part in that.
  const bool has_body = !body.empty();
  std::optional<BlockId> block;
  if (has_body) {
    // All names are tested before the block is opened, so this error leaves no new block behind.
    for (const std::string& name : targets) {
      if (is_variable_name(ctx.module, ctx.function, name)) {
        return unplaced(CompileError(
            Kind::InvalidTarget,
            fmt::format("Variable '{}' is already declared, use some undeclared name for state variable", name)));
      }
    }
    block = open_block(ctx.module, ctx.function);
  }

  std::vector<StateWriteBack> scope;
  std::vector<VariableId> variables;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const Located<StateField>& source = sources[i];
    TRY_EXPECTED(check_reference(ctx.module, source, false));
    auto slot = find_storage_slot(ctx.module, source.node.field);
    if (!slot) return unplaced(slot.error());
    auto& field = variable_by_id(ctx.module, *slot);

    VariableId variable;
    if (has_body) {
      auto declared = declare_block_variable(ctx.module, ctx.function, targets[i], field.value);
      variable = declared;
    } else {
      auto existing = find_variable(ctx.module, ctx.function, targets[i]);
      if (!existing) return unplaced(existing.error());
      variable = variable_id(**existing);
    }
    // The load writes straight into the variable's register, and the same register is recorded for
    // the store or the binding later on.
    auto reg = variable_register(ctx.module, ctx.function, variable);
    if (auto loaded = load_state_variable(ctx.module, ctx.function, source.node.field, reg); !loaded) {
      return unplaced(loaded.error());
    }
    // `scope` and `variables` grow together, one entry per source, because the binding step below
    // pairs them by index.
    scope.push_back({source.node.field, reg, source.location});
    variables.push_back(variable);
  }

  if (has_body) {
    // Set before the body: a return, break or continue inside it stores the
    // fields back too.
    if (write_back) {
      auto& opened = block_by_id(ctx.module, *block);
      // A copy, since the normal end of the body still stores from `scope` below.
      opened.write_backs = scope;
    }
    for (const parser::LocatedStmt& statement : body) {
      TRY_EXPECTED(codegen_stmt(statement, ctx));
    }
  }
  // A body without write-back falls through both branches: its variables are local to the block
  // and the fields keep their values. Binding is only for existing variables that received a
  // field's value.
  if (write_back) {
    TRY_EXPECTED(store_back(ctx, scope));
  } else if (!has_body) {
    for (std::size_t i = 0; i < scope.size(); ++i) {
      if (auto bound = bind_register_to_variable(ctx.module, ctx.function, variables[i], scope[i].reg); !bound) {
        return unplaced(bound.error());
      }
    }
  }
  if (has_body) {
    close_block(ctx.module, ctx.function);
  }
  return {};
}

// Emits the stores without closing a block or clearing its list, because code after the jump can
// still reach the body's normal end and needs them again.
LocatedResult<void> write_back_open_scopes(const FunctionContext& ctx, std::optional<BlockId> outer) {
  auto& f = function_by_id(ctx.module, ctx.function);
  // Innermost block first, the order in which the scopes would end normally, so when two nested
  // scopes hold the same field the outer one's store comes last. With a stack of A, B, C and
  // `outer` = A, C is stored, then B, and the walk stops.
  for (BlockId id : f.block_stack | std::views::reverse) {
    // An absent `outer` equals no block id, so the walk then covers the whole stack.
    if (id == outer) break;
    auto& block = block_by_id(ctx.module, id);
    // Blocks that are not mutate bodies have an empty list here and add no stores.
    TRY_EXPECTED(store_back(ctx, block.write_backs));
  }
  return {};
}

}  // namespace codegen::compiler
