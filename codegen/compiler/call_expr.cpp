#include "codegen/compiler/call_expr.h"

#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "codegen/binding.h"
#include "codegen/builtins.h"
#include "codegen/compiler/call.h"
#include "codegen/compiler/intrinsics.h"
#include "codegen/compiler/library_calls.h"
#include "codegen/compiler/located.h"
#include "codegen/compiler/standard_call.h"
#include "codegen/compiler/standard_conversions.h"
#include "codegen/emit.h"
#include "codegen/lookup.h"
#include "diagnostics/debug_text.h"
#include "support/error.h"

namespace codegen::compiler {
namespace {

using Kind = CompileError::Kind;
using parser::LocatedExpr;
namespace e = parser::expr;

std::unexpected<diagnostics::LocatedErrors> invalid_argument(std::string detail, diagnostics::Location at) {
  return placed(CompileError(Kind::InvalidArgument, std::move(detail)), at);
}

ExprResult library_call(const LocatedExpr& expression, const e::Call& node, std::string_view name,
                        const FunctionContext& ctx) {
  auto parameters = find_crypto_builtin(name);
  if (!parameters) return std::unexpected(std::move(parameters.error()));
  if (node.args.size() != parameters->size()) {
    return invalid_argument(fmt::format("builtin function {} requires {} arguments, called with {}", name,
                                        parameters->size(), node.args.size()),
                            expression.location);
  }
  std::vector<std::string> complaints;
  for (std::size_t i = 0; i < parameters->size(); ++i) {
    const std::string& parameter = (*parameters)[i];
    const auto& [argument_name, value] = node.args[i];
    if (argument_name) {
      if (*argument_name != parameter) {
        complaints.push_back(
            fmt::format("expected argument name {} at position {}, called with {}", parameter, i, *argument_name));
      }
    } else if (const auto* variable = std::get_if<e::Name>(&value.node); variable && variable->id != parameter) {
      complaints.push_back(fmt::format("no argument name provided for argument {} at position {}", parameter, i));
    }
  }
  if (!complaints.empty()) {
    std::string joined = complaints.front();
    for (std::size_t i = 1; i < complaints.size(); ++i) joined += "; " + complaints[i];
    return invalid_argument(std::move(joined), expression.location);
  }
  return codegen_builtin_call(ctx, name, parser::call_arg_exprs(node.args));
}

// The listed outputs name the callee's returns in order.
diagnostics::LocatedResult<void> check_outputs(const e::Call& node, std::string_view name,
                                               const FunctionSignature& callee, diagnostics::Location name_at) {
  if (node.outputs.empty()) return {};
  if (node.outputs.size() != callee.returns.size()) {
    return invalid_argument(fmt::format("function {} returns {} values, called with {} return names", name,
                                        callee.returns.size(), node.outputs.size()),
                            name_at);
  }
  for (std::size_t i = 0; i < node.outputs.size(); ++i) {
    const LocatedExpr& output = node.outputs[i];
    const auto* output_name = std::get_if<e::Name>(&output.node);
    if (output_name == nullptr) {
      return invalid_argument(fmt::format("output of function at position {} is not a name", i), output.location);
    }
    const std::string& returned = callee.returns[i].first;
    if (output_name->id != returned) {
      return invalid_argument(fmt::format("function '{}' returns value named '{}' at position {}, used output '{}'",
                                          name, returned, i, output_name->id),
                              output.location);
    }
  }
  return {};
}

ExprResult user_call(const LocatedExpr& expression, const e::Call& node, std::string_view name,
                     const FunctionContext& ctx, std::optional<RegisterId> receiver) {
  auto emitted = codegen_call(ctx, expression, receiver);
  if (!emitted) return std::unexpected(std::move(emitted.error()));
  // From here on the call's instructions stay in the function whatever fails.
  if (auto local = check_local_callee(ctx.module, emitted->callee, expression.location); !local) {
    return std::unexpected(std::move(local.error()));
  }
  const FunctionSignature& callee = emitted->signature;
  if (auto named = check_outputs(node, name, callee, node.func->location); !named) {
    return std::unexpected(std::move(named.error()));
  }
  std::vector<RegisterId> results;
  std::vector<CodegenType> slots;
  slots.reserve(callee.returns.size());
  for (std::size_t i = 0; i < callee.returns.size(); ++i) {
    const CodegenType& type = callee.returns[i].second;
    slots.push_back(type);
    const RegisterId r = create_register(ctx.module, type, std::nullopt);
    const auto field = static_cast<std::uint8_t>(i);
    emit<InstructionKind::Getfld>(ctx.builder(), r, emitted->outputs, field);
    // Taken as the caller's own value, though a callee may hand back what
    // its arguments reach: arguments share.
    mark_unshared(ctx.module, r);
    results.push_back(r);
  }
  // The output list is typed once, by all the slots read.
  module_register_by_id(ctx.module, emitted->outputs).ty = CodegenType::callargs(std::move(slots));
  return results;
}

}  // namespace

ExprResult codegen_call_expr(const LocatedExpr& expression, const e::Call& node, const FunctionContext& ctx,
                             std::optional<RegisterId> receiver, std::span<const CodegenType> expected_types) {
  const auto* called = std::get_if<e::Name>(&node.func->node);
  if (called == nullptr) {
    return placed(CompileError(Kind::InvalidFunction,
                               fmt::format("invalid function name: {}", diagnostics::debug::debug_text(*node.func))),
                  expression.location);
  }
  const std::string& name = called->id;
  const bool standard = receiver ? special_method_code(name).has_value() : builtin_method_code(name).has_value();
  if (standard) {
    auto results = codegen_standard_call(ctx, receiver, name, parser::call_arg_exprs(node.args));
    if (!results) return std::unexpected(diagnostics::fill_locations(results.error(), expression.location));
    return results;
  }
  if (is_crypto_builtin(name)) return library_call(expression, node, name, ctx);
  if (is_conversion_function(name)) {
    if (node.args.size() != 1) {
      return invalid_argument(fmt::format("type conversion functions take 1 argument, {} given", node.args.size()),
                              expression.location);
    }
    const auto converted = TRY_EXPECTED(codegen_conversion_call(ctx, name, node.args.front().second));
    return ExprRegisters{converted};
  }
  if (is_intrinsic(name)) {
    return codegen_intrinsic(expression, node, ctx, receiver, expected_types);
  }
  return user_call(expression, node, name, ctx, receiver);
}

}  // namespace codegen::compiler
