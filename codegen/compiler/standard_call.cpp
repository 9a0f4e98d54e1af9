/*
 * Turns a call by name into instructions. The name is looked up among the builtins, then among the
 * methods of the receiver's type, and the signature found decides the path: four special names
 * become at most a few instructions on one operand, while the rest pack their values into a
 * call-argument object, run CallM and unpack a second object. Instructions are emitted as the
 * arguments compile, so the order of steps here is the order of the code.
 */
#include "codegen/compiler/standard_call.h"

#include <cstdint>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "codegen/binding.h"
#include "codegen/builtins.h"
#include "codegen/compiler/call_args.h"
#include "codegen/compiler/codegen_expr.h"
#include "codegen/compiler/located.h"
#include "codegen/compiler/standard_conversions.h"
#include "codegen/compiler/standard_methods.h"
#include "codegen/emit.h"
#include "codegen/lookup.h"
#include "support/error.h"

namespace codegen::compiler {
namespace {

using Kind = CompileError::Kind;
using parser::LocatedExpr;

// A call-argument object's type is completed once all its fields are set.
CompileResult<void> retype(CodegenModule& module, RegisterId id, CodegenType type) {
  auto& reg = module_register_by_id(module, id);
  reg.ty = std::move(type);
  return {};
}

// Looks at the outermost node only: `5` gives its number, while a variable holding 5 or a sum
// gives null. The pointer leads into the syntax tree and lives as long as the expression does.
const parser::constant::Number* number_literal(const LocatedExpr& expression) {
  const auto* constant = std::get_if<parser::expr::Constant>(&expression.node);
  if (constant == nullptr) return nullptr;
  return std::get_if<parser::constant::Number>(&constant->value);
}

// The receiver of a builtin conversion: the object it is called on, else
// its one argument (the first register of it).
diagnostics::LocatedResult<RegisterId> conversion_operand(const FunctionContext& ctx,
                                                          std::optional<RegisterId> receiver,
                                                          const MethodSignature& signature,
                                                          std::span<const LocatedExpr> arguments) {
  if (receiver) {
    if (!arguments.empty()) {
      return unplaced(CompileError(
          Kind::InvalidArgument, fmt::format("'{}' has no arguments when called on object itself", signature.special_name)));
    }
    return *receiver;
  }
  if (arguments.size() != 1) {
    return unplaced(
        CompileError(Kind::InvalidArgument, fmt::format("'{}' expects exactly one argument", signature.special_name)));
  }
  std::span<const CodegenType> expected;
  // The hint is a view of the signature's first parameter type, not a copy; a signature without
  // parameters gives no hint.
  if (!signature.args.empty()) expected = {&signature.args.front().second, 1};
  auto outputs = codegen_expr(arguments.front(), ctx, std::nullopt, expected);
  if (!outputs) return std::unexpected(std::move(outputs.error()));
  // Only an argument that gives no register fails here, with the error check_single_output makes
  // for it. One that gives several passes, and its first register is used.
  if (outputs->empty()) return check_single_output(*outputs, arguments.front().location);
  return outputs->front();
}

// Bool, String, Address and len: one instruction from the operand, or none
// when it already has the type asked for.
ExprResult builtin_conversion(const FunctionContext& ctx, std::optional<RegisterId> receiver,
                              const MethodSignature& signature, std::span<const LocatedExpr> arguments) {
  const std::string& special = signature.special_name;
  const bool addr = special == "__addr__";
  const parser::constant::Number* literal = arguments.empty() ? nullptr : number_literal(arguments.front());
  // The zero address needs no value: its register's own zero is it.
  if (addr && literal != nullptr && literal->text == "0") {
    const RegisterId a = create_register(ctx.module, CodegenType(TypeKind::Address), std::nullopt);
    emit<InstructionKind::Pmake>(ctx.builder(), a);
    return ExprRegisters{a};
  }

  const auto operand = TRY_EXPECTED(conversion_operand(ctx, receiver, signature, arguments));
  RegisterId v = operand;
  auto type = register_type(ctx.module, v);
  // The operand's own register is the result, so nothing is emitted and the caller shares it with
  // the operand. len is not in this test and goes on to emit an instruction.
  if ((addr && type.is(TypeKind::Address)) || (special == "__bool__" && type.is(TypeKind::Bool)) ||
      (special == "__str__" && type.is(TypeKind::String))) {
    return ExprRegisters{v};
  }

  if (addr) {
    // Whether the source held a literal matters, not just the type: a U64 variable is refused, yet
    // a literal that compiled to a U64 is accepted and widened below. A U256 variable is not on
    // the refused list and goes straight to Addr.
    if (literal == nullptr) {
      using enum TypeKind;
      if (type.is(Bool) || type.is(U64) || type.is(I64) || type.is(I256)) {
        const CompileError error(Kind::InvalidFunction,
                                 fmt::format("{} is not implemented for type '{}'", special, type.text()));
        // With a receiver there is no argument whose place the error could name, and arguments is
        // empty, so front() must not be reached.
        if (receiver) return unplaced(error);
        return placed(error, arguments.front().location);
      }
    } else if (!type.is(TypeKind::U256)) {
      // A literal's value becomes an address through its 256-bit form.
      const auto wide = TRY_EXPECTED(codegen_conversion(ctx, "U256", v));
      v = wide;
      type = CodegenType(TypeKind::U256);
    }
  }

  const RegisterId r = create_register(ctx.module, signature.returns.front(), std::nullopt);
  FunctionBuilder builder = ctx.builder();
  CompileResult<void> done;
  if (addr) {
    emit<InstructionKind::Addr>(builder, r, v);
  } else if (special == "__bool__") {
    emit<InstructionKind::Bool>(builder, r, v);
  } else if (special == "__str__") {
    emit<InstructionKind::Str>(builder, r, v);
  } else if (is_primitive_type(type)) {
    emit<InstructionKind::Len>(builder, r, v);
  } else {
    emit<InstructionKind::Sizeof>(builder, r, v);
  }
  if (!done) return unplaced(done.error());
  return ExprRegisters{r};
}

// Receiver and arguments into field 0, 1, ... of one call-argument object,
// CallM, then each result out of the other.
ExprResult method_call(const FunctionContext& ctx, std::optional<RegisterId> receiver, std::string_view name,
                       const MethodSignature& signature, std::span<const LocatedExpr> arguments) {
  // The object gets an empty type for now: its register must exist before the first Setfld, but
  // its field types are known only when every value has been compiled and checked.
  const RegisterId inputs = create_register(ctx.module, CodegenType::callargs(), std::nullopt);
  emit<InstructionKind::Cargs>(ctx.builder(), inputs);

  // Each value with the argument that gave it (none for the receiver).
  std::vector<std::pair<RegisterId, const LocatedExpr*>> values;
  values.reserve(arguments.size() + 1);
  if (receiver) values.emplace_back(*receiver, nullptr);
  const auto& params = signature.args;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // Without a receiver the first argument stands in for it.
    std::span<const CodegenType> expected;
    // With a receiver, argument 0 expects parameter 0. Without one, argument 0 has no expected
    // type and argument 1 expects parameter 0. Surplus arguments are compiled without a hint and
    // reported by the count check below.
    if (receiver || i > 0) {
      const std::size_t param = receiver ? i : i - 1;
      if (param < params.size()) expected = {&params[param].second, 1};
    }
    auto outputs = codegen_expr(arguments[i], ctx, std::nullopt, expected);
    if (!outputs) return std::unexpected(std::move(outputs.error()));
    // One argument may give several registers, and each fills a parameter of its own, so the
    // checks below count registers rather than written arguments.
    for (RegisterId out : *outputs) values.emplace_back(out, &arguments[i]);
  }
  // The receiver is among the values, hence the one added. As the sum is at least 1, passing this
  // check also guarantees that values.front() exists. The count is signed because no values at all
  // gives -1.
  if (values.size() != params.size() + 1) {
    const auto given = static_cast<long long>(values.size()) - 1;
    return unplaced(CompileError(
        Kind::InvalidArgument,
        fmt::format("standard function {} expects {} arguments, {} given", name, params.size(), given)));
  }

  auto self_type = register_type(ctx.module, values.front().first);
  std::vector<CodegenType> input_types;
  input_types.reserve(values.size());
  for (std::size_t j = 0; j < values.size(); ++j) {
    const auto [value, argument] = values[j];
    auto type = register_type(ctx.module, value);
    if (j > 0) {
      const auto& [param_name, param_type] = params[j - 1];
      // A parameter typed Null takes the type of value 0: with a U64 there, the argument must be a
      // U64 too.
      const CodegenType& wanted = param_type.is(TypeKind::Null) ? self_type : param_type;
      if (type != wanted) {
        return placed(CompileError(Kind::InvalidType, fmt::format("argument {} {} should be of type {}, called with {}",
                                                                  j, param_name, wanted.text(), type.text())),
                      argument->location);
      }
    }
    const auto field = static_cast<std::uint8_t>(j);
    emit<InstructionKind::Setfld>(ctx.builder(), inputs, field, value);
    // Types are collected in field order, so s.HasPrefix(p) ends with an input object typed
    // String, String.
    input_types.push_back(std::move(type));
  }
  if (auto done = retype(ctx.module, inputs, CodegenType::callargs(std::move(input_types))); !done) {
    return unplaced(done.error());
  }

  const RegisterId outputs = create_register(ctx.module, CodegenType::callargs(), std::nullopt);
  emit<InstructionKind::Cargs>(ctx.builder(), outputs);
  emit<InstructionKind::CallM>(ctx.builder(), outputs, signature.code, inputs);
  std::vector<RegisterId> results;
  results.reserve(signature.returns.size());
  for (std::size_t k = 0; k < signature.returns.size(); ++k) {
    const CodegenType& declared = signature.returns[k];
    // A result typed Null likewise gets the type of value 0; other results keep the declared type.
    const RegisterId r = create_register(ctx.module, declared.is(TypeKind::Null) ? self_type : declared, std::nullopt);
    const auto field = static_cast<std::uint8_t>(k);
    emit<InstructionKind::Getfld>(ctx.builder(), r, outputs, field);
    // A method's output is the caller's own, as a call's is.
    mark_unshared(ctx.module, r);
    results.push_back(r);
  }
  {
    // Every Getfld is emitted before the first Copy. A method without results still gets the Copy
    // of the output object.
    FunctionBuilder builder = ctx.builder();
    emit<InstructionKind::Copy>(builder, outputs, outputs);
    for (RegisterId r : results) {
      emit<InstructionKind::Copy>(builder, r, r);
    }
  }
  if (auto done = retype(ctx.module, outputs, CodegenType::callargs(signature.returns)); !done) {
    return unplaced(done.error());
  }
  return results;
}

}  // namespace

CompileResult<std::vector<std::string>> method_arguments(const std::optional<CodegenType>& receiver,
                                                         std::string_view name) {
  // A builtin wins over a method of the same name, the same order codegen_standard_call uses; the
  // two must agree, or names would be matched to the wrong signature. Slice on a String gives x
  // and y, without the receiver.
  const MethodSignature* signature = find_builtin_function(name);
  if (signature == nullptr && receiver) signature = find_standard_method(*receiver, name);
  if (signature == nullptr) {
    return std::unexpected(CompileError(Kind::InvalidFunction, fmt::format("{} is not a builtin function", name)));
  }
  std::vector<std::string> names;
  for (const auto& arg : signature->args) names.push_back(arg.first);
  return names;
}

ExprResult codegen_standard_call(const FunctionContext& ctx, std::optional<RegisterId> receiver, std::string_view name,
                                 std::span<const LocatedExpr> arguments) {
  const MethodSignature* signature = find_builtin_function(name);
  // Methods are found through the receiver's type alone, so without a receiver only builtins can
  // match, even if the first argument's type has such a method.
  if (signature == nullptr && receiver) {
    signature = find_standard_method(register_by_id(ctx.module.registers, *receiver).ty, name);
  }
  if (signature == nullptr) {
    return unplaced(CompileError(Kind::InvalidFunction, fmt::format("{} is not a standard function", name)));
  }
  const std::string& special = signature->special_name;
  // The methods in standard_methods.cpp carry an empty special name, so they go to method_call
  // whatever they are called.
  if (special == "__addr__" || special == "__bool__" || special == "__str__" || special == "__len__") {
    return builtin_conversion(ctx, receiver, *signature, arguments);
  }
  return method_call(ctx, receiver, name, *signature, arguments);
}

}  // namespace codegen::compiler
