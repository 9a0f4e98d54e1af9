#include "codegen/compiler/type_ahead.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "codegen/builtins.h"
#include "codegen/compiler/assign.h"
#include "codegen/compiler/expr_parts.h"
#include "codegen/compiler/intrinsics.h"
#include "codegen/compiler/library_calls.h"
#include "codegen/compiler/literal_place.h"
#include "codegen/compiler/standard_conversions.h"
#include "codegen/lookup.h"
#include "codegen/module_functions.h"
#include "codegen/variable_registers.h"
#include "support/log.h"

namespace codegen::compiler {
namespace {

namespace e = parser::expr;

// No log record while it lives: the records of code that is thrown away
// would tell of work that never happened.
class QuietLogs {
 public:
  QuietLogs() : before_(support::logging::MaxLevel()) { support::logging::SetMaxLevel(support::logging::Level::Off); }
  ~QuietLogs() { support::logging::SetMaxLevel(before_); }
  QuietLogs(const QuietLogs&) = delete;
  QuietLogs& operator=(const QuietLogs&) = delete;

 private:
  support::logging::Level before_;
};

// A scratch copy of the module. An expression's compile only appends to a
// function's code, so the copy goes without the code written so far.
CodegenModule scratch_copy(CodegenModule& module) {
  std::vector<std::vector<CodegenInstruction>> code;
  code.reserve(module.functions.size());
  for (ModuleFunction& f : module.functions) code.push_back(std::exchange(f.instructions, {}));
  CodegenModule copy = module;
  for (std::size_t i = 0; i < code.size(); ++i) module.functions[i].instructions = std::move(code[i]);
  copy.scratch = true;
  return copy;
}

// The one output's type of a call of a module function; none for the calls
// of builtins, conversions and intrinsics.
std::optional<CodegenType> plain_call_type(const e::Call& call, const FunctionContext& ctx) {
  const auto* called = std::get_if<e::Name>(&call.func->node);
  if (called == nullptr) return std::nullopt;
  const std::string& name = called->id;
  if (builtin_method_code(name) || find_builtin_function(name) != nullptr || is_crypto_builtin(name) ||
      is_conversion_function(name) || is_intrinsic(name)) {
    return std::nullopt;
  }
  const auto callee = find_function(ctx.module, name, kModuleClassText);
  if (!callee) return std::nullopt;
  FunctionSignature signature = function_signature(ctx.module, *callee);
  if (signature.returns.size() != 1) return std::nullopt;
  return std::move(signature.returns.front().second);
}

// The type of the variable a name denotes; none for any other name.
std::optional<CodegenType> variable_type(const std::string& name, const FunctionContext& ctx) {
  if (name == ctx.module.name || find_constant(ctx.module.constants, name)) return std::nullopt;
  const auto variable = find_variable(ctx.module, ctx.function, name);
  if (!variable || is_return_variable(ctx.module, ctx.function, **variable)) return std::nullopt;
  if (const auto bound = bound_register(ctx.module, variable_id(**variable))) {
    return register_by_id(ctx.module.registers, *bound).ty;
  }
  return variable_datatype(**variable);
}

// The type of the value of a variable, a field, an element, a call, an
// operator or a comparison, read from the module without compiling
// anything; none for the other forms and where the answer is not plain.
// When the expression compiles, it gives this type: the caller checks that.
std::optional<CodegenType> plain_type(const parser::LocatedExpr& expression, const FunctionContext& ctx,
                                      std::span<const CodegenType> expected_types) {
  if (const auto* name = std::get_if<e::Name>(&expression.node)) return variable_type(name->id, ctx);
  if (std::holds_alternative<e::Subscript>(expression.node) || std::holds_alternative<e::Attribute>(expression.node)) {
    return held_type(ctx, expression);
  }
  if (const auto* call = std::get_if<e::Call>(&expression.node)) return plain_call_type(*call, ctx);
  if (std::holds_alternative<e::Compare>(expression.node) || std::holds_alternative<e::BoolOp>(expression.node)) {
    return CodegenType(TypeKind::Bool);
  }
  if (const auto* u = std::get_if<e::UnaryOp>(&expression.node)) {
    if (u->op == parser::UnaryOperator::Not) return CodegenType(TypeKind::Bool);
    // Negating or inverting a value that is no literal keeps its type.
    if (is_number_literal(*u->operand)) return std::nullopt;
    return plain_type(*u->operand, ctx, expected_types);
  }
  if (const auto* b = std::get_if<e::BinOp>(&expression.node)) {
    // The left operand's type; a literal there that takes the right
    // operand's type, when the operator compiles, has it.
    if (!is_number_literal(*b->left)) return plain_type(*b->left, ctx, expected_types);
    const bool number_place = !expected_types.empty() && is_number_type(expected_types.front());
    if (number_place || is_number_literal(*b->right)) return std::nullopt;
    return plain_type(*b->right, ctx, expected_types);
  }
  return std::nullopt;
}

}  // namespace

std::optional<CodegenType> type_ahead(const parser::LocatedExpr& expression, const FunctionContext& ctx,
                                      std::span<const CodegenType> expected_types) {
  if (auto plain = plain_type(expression, ctx, expected_types)) return plain;
  const QuietLogs quiet;
  CodegenModule scratch = scratch_copy(ctx.module);
  const FunctionContext in_scratch{scratch, ctx.function, ctx.class_path, ctx.cls};
  const auto r = compile_single(expression, in_scratch, std::nullopt, expected_types, expression.location);
  if (!r) return std::nullopt;
  return register_by_id(scratch.registers, *r).ty;
}

}  // namespace codegen::compiler
