/*
 * Compiles a call in two stages: codegen_call resolves the callee, checks the written arguments
 * against its signature, packs the values into one argument register and emits the call
 * instruction; codegen_call_stmt then stores the outputs into the statement's targets. The stages
 * share the EmittedCall, which holds the callee, the output register and the signature. The output
 * register starts with no slot types, and the statement adds one per target just before that
 * target's store.
 */
#include "codegen/compiler/call.h"

#include <utility>

#include <fmt/format.h>

#include "codegen/builtins.h"
#include "codegen/compiler/assign_target.h"
#include "codegen/compiler/call_args.h"
#include "codegen/compiler/codegen_expr.h"
#include "codegen/compiler/held.h"
#include "codegen/compiler/located.h"
#include "codegen/dependencies.h"
#include "codegen/emit.h"
#include "codegen/log_targets.h"
#include "codegen/lookup.h"
#include "codegen/module_functions.h"
#include "codegen/variable_registers.h"
#include "support/error.h"

namespace codegen::compiler {
namespace {

using Kind = CompileError::Kind;
using diagnostics::LocatedResult;
using parser::LocatedExpr;
namespace e = parser::expr;

std::unexpected<diagnostics::LocatedErrors> invalid_argument(std::string detail, diagnostics::Location at) {
  return placed(CompileError(Kind::InvalidArgument, std::move(detail)), at);
}

// The callee of a name, and how many arguments the receiver stands for.
struct Resolved {
  FunctionId callee;
  std::size_t receiver_args = 0;
  // The name was a builtin's. codegen_call then doesn't compare the number of return names with
  // the signature.
  bool special = false;
};

// Builtin names are tried first, so a function of the same name is not reached by a call. Other
// names are looked up in the class at `class_path` when there is a receiver, and among the
// module's own functions when there is none.
CompileResult<Resolved> resolve(const CodegenModule& module, std::string_view name, std::string_view class_path,
                                bool has_receiver) {
  const std::size_t r = has_receiver ? 1 : 0;
  if (const MethodSignature* builtin = find_builtin_function(name)) {
    // A builtin's name on a class means its special method; a receiver
    // stands for that method's `self`.
    auto callee = find_function(module, builtin->special_name, class_path);
    if (!callee) return std::unexpected(callee.error());
    return Resolved{*callee, r, true};
  }
  const auto callee = TRY_EXPECTED(find_function(module, name, has_receiver ? class_path : kModuleClassText));
  return Resolved{callee, r, false};
}

// The argument value matched with a parameter, and the parameter's type.
struct Matched {
  const LocatedExpr* value;
  CodegenType type;
};

// Pairs parameters with written arguments by position and checks that the names agree. The caller
// must already have checked that the signature has exactly `r` more parameters than the call has
// arguments, or `call.args[i - r]` could run past the end. For the signature (self, a, b) with a
// receiver, r is 1: a takes args[0] and b takes args[1].
LocatedResult<std::vector<Matched>> match_arguments(const e::Call& call, std::string_view name,
                                                    const FunctionSignature& signature, std::size_t r,
                                                    diagnostics::Location at) {
  std::vector<Matched> matched;
  for (std::size_t i = 0; i < signature.args.size(); ++i) {
    const auto& [parameter, type] = signature.args[i];
    // With a receiver, self is parameter 0, and skipping it also keeps `i - r` from wrapping below
    // zero.
    if (parameter == "self") continue;
    const auto& [argument_name, value] = call.args[i - r];
    if (argument_name) {
      if (*argument_name != parameter) {
        return invalid_argument(
            fmt::format("function {} expects argument {}, called with {}", name, parameter, *argument_name), at);
      }
    } else {
      // An argument without a name passes only if it is a variable called like the parameter: for
      // a parameter `amount`, `f(amount)` is accepted, while `f(x)` and `f(1)` are refused.
      const auto* variable = std::get_if<e::Name>(&value.node);
      const std::size_t position = i - r + 1;
      if (variable == nullptr) {
        return invalid_argument(
            fmt::format("function {} expects explicit name for argument {} at position {}", name, parameter, position),
            at);
      }
      if (variable->id != parameter) {
        return invalid_argument(fmt::format("function {} expects explicit name for argument {} at position {}, "
                                            "variable {} doesn't match",
                                            name, parameter, position, variable->id),
                                at);
      }
    }
    // Holds a pointer into the call's syntax tree, so the call node has to outlive the matched
    // list.
    matched.push_back({&value, type});
  }
  return matched;
}

// Cargs A, the receiver into field 0, each argument into the next field;
// A typed by what went in, once all of it is in (nothing reads A's type
// before). A class, array or map argument read through levels is the
// value its holder holds: the callee's changes reach it there, whatever
// other path it takes.
LocatedResult<RegisterId> build_arguments(const FunctionContext& ctx, std::optional<RegisterId> receiver,
                                          const std::vector<Matched>& matched) {
  const RegisterId args = create_register(ctx.module, CodegenType::callargs(), std::nullopt);
  emit<InstructionKind::Cargs>(ctx.builder(), args);
  std::vector<CodegenType> slots;
  slots.reserve(matched.size() + 1);
  auto store = [&](RegisterId value) {
    // The next free field is the number of values stored so far: with a receiver and two arguments
    // the fields are 0, 1 and 2.
    const auto field = static_cast<std::uint8_t>(slots.size());
    emit<InstructionKind::Setfld>(ctx.builder(), args, field, value);
    // Records the type of the register passed, not the parameter's declared type, which serves
    // only as the expected type when the argument is compiled.
    slots.push_back(register_type(ctx.module, value));
  };
  if (receiver) store(*receiver);
  for (const Matched& argument : matched) {
    // Compiled without the receiver: a call written as an argument is an
    // ordinary call, never a method of the receiver's class.
    store(TRY_EXPECTED(
        codegen_shared_value(*argument.value, ctx, std::nullopt, {&argument.type, 1}, argument.value->location)));
  }
  module_register_by_id(ctx.module, args).ty = CodegenType::callargs(std::move(slots));
  return args;
}

}  // namespace

// The shape, name and count checks all come before build_arguments, so a call refused by them has
// emitted no instruction. Errors from the callee lookup carry no place; those about the arguments
// are placed at the function's name.
LocatedResult<EmittedCall> codegen_call(const FunctionContext& ctx, const LocatedExpr& call,
                                        std::optional<RegisterId> receiver) {
  const auto* node = std::get_if<e::Call>(&call.node);
  if (node == nullptr) {
    return placed(
        CompileError(Kind::InvalidFunction, fmt::format("{} is not a function", parser::expr_name(call.node))),
        call.location);
  }
  const LocatedExpr& func = *node->func;
  const auto* called = std::get_if<e::Name>(&func.node);
  if (called == nullptr) {
    return placed(
        CompileError(Kind::InvalidFunction, fmt::format("{} is not a function name", parser::expr_name(func.node))),
        func.location);
  }
  const std::string& name = called->id;
  const diagnostics::Location at = func.location;

  auto resolved = resolve(ctx.module, name, ctx.class_path, receiver.has_value());
  if (!resolved) return unplaced(resolved.error());
  auto signature = function_signature(ctx.module, resolved->callee);
  const std::size_t r = resolved->receiver_args;

  // Testing for an empty list first keeps `front()` valid. Past this check a receiver always has a
  // leading self to fill, which match_arguments relies on.
  if (receiver && (signature.args.empty() || signature.args.front().first != "self")) {
    return placed(CompileError(Kind::InvalidFunction, fmt::format("{} is not a method", name)), at);
  }
  if (!resolved->special && signature.returns.size() != node->outputs.size()) {
    return invalid_argument(fmt::format("function {} returns {} values, called with {} return names", name,
                                        signature.returns.size(), node->outputs.size()),
                            at);
  }
  // The receiver counts as one argument: (self, a, b) called as a method needs two written
  // arguments, 3 == 2 + 1.
  if (signature.args.size() != node->args.size() + r) {
    return invalid_argument(fmt::format("function {} has {} arguments, called with {} arguments", name,
                                        signature.args.size(), node->args.size()),
                            at);
  }
  const auto matched = TRY_EXPECTED(match_arguments(*node, name, signature, r, at));

  const auto args = TRY_EXPECTED(build_arguments(ctx, receiver, matched));

  const RegisterId outputs = create_register(ctx.module, CodegenType::callargs(), std::nullopt);
  // A method call names its callee by the one-byte code of the function and records no dependency.
  // A plain call goes through an address register and adds the callee to the caller's
  // dependencies.
  if (receiver) {
    auto& callee = function_by_id(ctx.module, resolved->callee);
    const std::uint8_t code = callee.code;
    emit<InstructionKind::CallM>(ctx.builder(), outputs, code, args);
  } else {
    const RegisterId pointer = create_register(ctx.module, CodegenType(TypeKind::Address), std::nullopt);
    emit_callr(ctx.builder(), outputs, pointer, resolved->callee, args);
    auto& caller = function_by_id(ctx.module, ctx.function);
    add_function_dependency(caller, resolved->callee);
  }
  return EmittedCall{resolved->callee, outputs, std::move(signature)};
}

// codegen_call accepts a callee of any kind; the limit to local functions is applied here, on the
// function the name resolved to.
LocatedResult<void> check_local_callee(const CodegenModule& module, FunctionId callee, diagnostics::Location at) {
  auto& f = function_by_id(module, callee);
  if (f.kind == parser::FunctionKind::Local) return {};
  return placed(CompileError(Kind::InvalidFunction, fmt::format("only local functions can be called, '{}' is '{}'",
                                                                f.name, parser::function_kind_name(f.kind))),
                at);
}

// The call is emitted before its outputs are checked, because the signature comes back with it.
// `outputs` are the return names written in the call, `targets` the expressions that receive the
// values.
LocatedResult<void> codegen_call_stmt(const FunctionContext& ctx, const std::vector<LocatedExpr>& targets,
                                      const std::vector<std::string>& outputs, const LocatedExpr& call,
                                      std::optional<RegisterId> receiver) {
  auto emitted = codegen_call(ctx, call, receiver);
  if (!emitted) return std::unexpected(std::move(emitted.error()));
  TRY_EXPECTED(check_local_callee(ctx.module, emitted->callee, call.location));
  const FunctionSignature& signature = emitted->signature;
  const std::string& name = signature.name;
  const std::size_t returns = signature.returns.size();

  if (outputs.empty() && returns != 0) {
    return invalid_argument(fmt::format("function {} returns {} values, called with 0 outputs", name, returns),
                            call.location);
  }
  // Without outputs too: a target would read a field the callee never fills.
  if (returns != targets.size()) {
    return invalid_argument(
        fmt::format("function {} returns {} values, called with {} targets", name, returns, targets.size()),
        call.location);
  }
  // Targets must repeat the return names in order: a function returning (r, s) takes `r, s` and
  // refuses `s, r`. A target that isn't a plain name is compared as empty text. All targets are
  // checked before the first store is emitted.
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const auto* target = std::get_if<e::Name>(&targets[i].node);
    const std::string target_name = target == nullptr ? std::string() : target->id;
    const std::string& returned = signature.returns[i].first;
    if (returned != target_name) {
      return invalid_argument(fmt::format("function {} returns output {}, called with {}", name, returned, target_name),
                              call.location);
    }
  }

  for (std::size_t j = 0; j < targets.size(); ++j) {
    const LocatedExpr& target = targets[j];
    auto variable_name = target_variable_name(target.node);
    if (!variable_name) return unplaced(variable_name.error());
    auto variable = find_variable(ctx.module, ctx.function, *variable_name);
    if (!variable) {
      // The lookup error has no place of its own, so it is given the target's before being logged
      // and returned.
      diagnostics::LocatedError error = diagnostics::make_located_error(variable.error(), target.location);
      call_log().Debug([&] { return diagnostics::shown_located_error_text(error); });
      return std::unexpected(diagnostics::errors_from_located_error(std::move(error)));
    }
    const VariableId id = variable_id(**variable);
    const CodegenType type = variable_datatype(**variable);
    // Slot j must exist before the store, which looks up the type at that position in the output
    // register. Each pass adds one slot, so the index of the newest equals `position`.
    push_register_slot(ctx.module, emitted->outputs, type);
    const auto position = static_cast<std::uint8_t>(j);
    if (auto stored = codegen_assign_target(ctx, target, id, SlotOrRegister::of_slot(emitted->outputs, position), type);
        !stored) {
      return stored;
    }
  }
  return {};
}

}  // namespace codegen::compiler
