/*
 * Hands each statement to the compiler of its kind and gives errors that come back without a place
 * the statement's own. Function bodies and branches go through a loop that gathers errors, class
 * bodies through a narrower entry that admits only methods and fields, and both share one path for
 * compiling a method. The compilers of nested bodies can call the dispatcher again, as the state
 * scope does, with the same context carrying module, function and class. State block fields are
 * handled apart, in two steps: the slot first, then the type's entry in the typedef table.
 */
#include "codegen/compiler/stmt.h"

#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "codegen/compiler/assign.h"
#include "codegen/compiler/call.h"
#include "codegen/compiler/class_members.h"
#include "codegen/compiler/codegen_expr.h"
#include "codegen/compiler/expr_stmt.h"
#include "codegen/compiler/if_codegen.h"
#include "codegen/compiler/located.h"
#include "codegen/compiler/loop_codegen.h"
#include "codegen/compiler/mutates.h"
#include "codegen/compiler/node_kinds.h"
#include "codegen/compiler/return_codegen.h"
#include "codegen/compiler/state.h"
#include "codegen/compiler/var.h"
#include "codegen/emit.h"
#include "codegen/log_targets.h"
#include "codegen/lookup.h"
#include "codegen/storage.h"
#include "diagnostics/debug_text.h"
#include "support/error.h"

namespace codegen::compiler {
namespace {

using Kind = CompileError::Kind;
using diagnostics::LocatedResult;
using parser::LocatedStmt;
namespace s = parser::stmt;

// The statement's place for every error that has none.
LocatedResult<void> placed_at(LocatedResult<void> result, const LocatedStmt& statement) {
  // Only errors lacking a location are filled in, so one already placed at an inner expression
  // keeps its more exact position.
  if (result) return result;
  return std::unexpected(diagnostics::fill_locations(result.error(), statement.location));
}

// For compilers whose errors carry no location at all: here the statement's place is the only one
// available, so it is attached unconditionally.
LocatedResult<void> placed_at(const CompileResult<void>& result, const LocatedStmt& statement) {
  if (result) return {};
  return placed(result.error(), statement.location);
}

// The two kinds that may stand directly in a class, which the check for functions without code
// therefore lets through.
bool is_member(const LocatedStmt& statement) {
  return std::holds_alternative<s::Method>(statement.node) || std::holds_alternative<s::Field>(statement.node);
}

LocatedResult<void> compile_method(const LocatedStmt& statement, const s::Method& node, CodegenModule& module,
                                   std::optional<ClassId> cls) {
  // The name rule compares the method's name and attribute with whether its statements mutate
  // state. It runs first, so a method that breaks the rule gives that one error and its body is
  // not compiled.
  if (auto rule = check_mutating_name(node.name, node.attr.has_value(), stmt_mutates_state(statement)); !rule) {
    return placed_at(rule, statement);
  }
  return placed_at(codegen_method(module, cls, node.name, node.body), statement);
}

}  // namespace

LocatedResult<void> codegen_stmt(const LocatedStmt& statement, const FunctionContext& ctx) {
  // Functions of the module itself are exempt through their class path. Because this precedes the
  // dispatch, a `try` in a class function without code is reported as a ClassError and not as
  // NotImplemented.
  if (ctx.class_path != kModuleClassText && !is_member(statement) &&
      !function_by_id(ctx.module, ctx.function).has_code) {
    return placed(CompileError(Kind::ClassError, "statement can't be used in class"), statement.location);
  }
  // The branch is picked at compile time for each node type. A kind added to the variant without a
  // branch lands in the last `else`, where the assertion stops the build instead of letting it be
  // treated as a state scope.
  return std::visit(
      [&]<class Node>(const Node& node) -> LocatedResult<void> {
        // Declarations are refused inside a body; the error quotes the statement's debug text, so
        // the reader sees which one was meant.
        if constexpr (is_one_of<Node, s::ClassDef, s::StateDef, s::FunctionDef, s::StateVarDef, s::ConstantDef>) {
          return placed(
              CompileError(Kind::NotImplemented, fmt::format("statement can't be used inside function body: {}",
                                                             diagnostics::debug::debug_text(statement))),
              statement.location);
        } else if constexpr (std::is_same_v<Node, s::Method>) {
          // The class comes from the context and may be absent, whereas a class member passes its
          // class id directly.
          return compile_method(statement, node, ctx.module, ctx.cls);
        } else if constexpr (is_one_of<Node, s::Field, s::Pass>) {
          // Succeeds without emitting an instruction.
          return {};
        } else if constexpr (std::is_same_v<Node, s::Throw>) {
          return placed_at(codegen_throw(ctx, node.exception), statement);
        } else if constexpr (std::is_same_v<Node, s::Revert>) {
          return placed_at(codegen_revert(ctx, node.exception), statement);
        } else if constexpr (std::is_same_v<Node, s::Try>) {
          return placed(CompileError(Kind::NotImplemented, fmt::format("try is not implemented yet: {}",
                                                                       diagnostics::debug::debug_text(statement))),
                        statement.location);
        } else if constexpr (std::is_same_v<Node, s::Emit>) {
          return placed_at(codegen_emit(ctx, node.value), statement);
        } else if constexpr (std::is_same_v<Node, s::Var>) {
          return placed_at(codegen_var(ctx, node.name, std::nullopt), statement);
        } else if constexpr (std::is_same_v<Node, s::VarDef>) {
          return placed_at(codegen_var_def(ctx, node.names, node.name_starts, node.var_type), statement);
        } else if constexpr (std::is_same_v<Node, s::VarAssign>) {
          return placed_at(codegen_var_assign(ctx, node.names, node.name_starts, node.var_type, node.value), statement);
        } else if constexpr (std::is_same_v<Node, s::Call>) {
          return placed_at(codegen_call_stmt(ctx, node.targets, node.outputs, node.call_expr, std::nullopt), statement);
        } else if constexpr (std::is_same_v<Node, s::Return>) {
          return placed_at(codegen_return(ctx, node.targetvalues), statement);
        } else if constexpr (std::is_same_v<Node, s::Expr>) {
          return placed_at(codegen_expr_stmt(ctx, node.value), statement);
        } else if constexpr (std::is_same_v<Node, s::Yield>) {
          return placed_at(codegen_yield(ctx, node.target, node.value), statement);
        } else if constexpr (std::is_same_v<Node, s::Assign>) {
          return placed_at(codegen_assign(ctx, node.targets, node.values), statement);
        } else if constexpr (std::is_same_v<Node, s::AugAssign>) {
          return placed_at(codegen_aug_assign(ctx, node.target, node.op, node.value), statement);
        } else if constexpr (is_one_of<Node, s::Incr, s::Decr>) {
          // Both kinds share one compiler; the flag is true for an increment and false for a
          // decrement.
          return placed_at(codegen_incr_decr(ctx, node.target, std::is_same_v<Node, s::Incr>), statement);
        } else if constexpr (std::is_same_v<Node, s::If>) {
          return placed_at(codegen_if(ctx, node.test, node.body, node.orelse), statement);
        } else if constexpr (std::is_same_v<Node, s::For>) {
          return placed_at(codegen_for(ctx, node.targets, node.iter, node.body), statement);
        } else if constexpr (is_one_of<Node, s::Break, s::Continue>) {
          // The flag tells the two jumps apart: true for break, false for continue.
          return placed_at(codegen_break_continue(ctx, std::is_same_v<Node, s::Break>), statement);
        } else if constexpr (std::is_same_v<Node, s::MutateInto>) {
          return placed_at(codegen_mutate_into(ctx, node.state_targets, node.sources), statement);
        } else {
          static_assert(is_one_of<Node, s::MutateOpen, s::Observe>, "every statement kind has its case");
          // One function serves both kinds, and the flag is the whole difference: a MutateOpen
          // stores its variables back into the fields, an Observe does not.
          return placed_at(codegen_state_scope(ctx, node.state_sources, node.targets, node.body,
                                               std::is_same_v<Node, s::MutateOpen>),
                           statement);
        }
      },
      statement.node);
}

// Needs no function context, since a member stands outside any function; the module and class id
// are enough for the shared method path.
LocatedResult<void> codegen_class_member(const LocatedStmt& member, CodegenModule& module, ClassId cls) {
  if (const auto* method = std::get_if<s::Method>(&member.node)) return compile_method(member, *method, module, cls);
  if (std::holds_alternative<s::Field>(member.node)) return {};
  return placed(CompileError(Kind::ClassError, "invalid statement in class"), member.location);
}

LocatedResult<void> codegen_statements(const parser::Block& statements, const FunctionContext& ctx) {
  diagnostics::LocatedErrors errors;
  for (const LocatedStmt& statement : statements) {
    auto done = codegen_stmt(statement, ctx);
    // Appended rather than returned, so if the first and third of three statements fail, the
    // caller gets both errors in that order. A state scope's body differs: it ends at its first
    // failing statement.
    if (!done) errors.errors.insert(errors.errors.end(), done.error().errors.begin(), done.error().errors.end());
  }
  if (!errors.errors.empty()) return std::unexpected(std::move(errors));
  return {};
}

LocatedResult<void> codegen_revert(const FunctionContext& ctx, const parser::LocatedExpr& exception) {
  // No expected types are passed, because a revert has no target whose type a literal could take.
  const auto outputs = TRY_EXPECTED(codegen_expr(exception, ctx, std::nullopt, {}));
  // Must come before the emit, which takes exactly one register: an expression giving none or
  // several values is refused at its own location.
  const auto reg = TRY_EXPECTED(check_single_output(outputs, exception.location));
  FunctionBuilder builder = ctx.builder();
  emit<InstructionKind::Revert>(builder, reg);
  return {};
}

LocatedResult<void> codegen_storage_stmt(const LocatedStmt& statement, CodegenModule& module) {
  // A failed declaration returns here, before the typedef table is touched.
  const VariableId field = TRY_EXPECTED(declare_storage_stmt(statement, module));
  enter_storage_typedef(module, field);
  return {};
}

LocatedResult<VariableId> declare_storage_stmt(const LocatedStmt& statement, CodegenModule& module) {
  const auto* field = std::get_if<s::StateVarDef>(&statement.node);
  // The text is built once, for both the log line and the error, and only on this failing path.
  if (field == nullptr) {
    const std::string text = diagnostics::debug::debug_text(statement);
    compiler_log().Error("Storage StmtKind not implemented {}", text);
    return placed(CompileError(Kind::NotImplemented, "Storage " + text), statement.location);
  }
  // The declaration's error has no location, so it gets that of the whole field statement.
  auto declared = declare_storage_variable(module, field->name, field->var_type);
  if (!declared) return placed(declared.error(), statement.location);
  return *declared;
}

}  // namespace codegen::compiler
