/*
 * Compiles a call of a cryptographic function from a fixed table that gives its parameters,
 * returns and library pointer. The arguments are compiled in the order written, then checked for
 * number and type and stored into the fields of an argument register. After CallB the returns are
 * read out of a result register field by field. Both registers have their slot types pushed
 * alongside the field instructions, so field numbers and slots stay in the same order. An unknown
 * name gives an InvalidFunction error without a place.
 */
#include "codegen/compiler/library_calls.h"

#include <algorithm>

#include <fmt/format.h>

#include "codegen/compiler/call_args.h"
#include "codegen/compiler/codegen_expr.h"
#include "codegen/compiler/located.h"
#include "codegen/emit.h"

namespace codegen::compiler {
namespace {

using Kind = CompileError::Kind;

// A row reads name, parameters, returns, library pointer. The pointer is written out, not taken
// from the row's position, so moving a row leaves the emitted call unchanged, while changing the
// number makes CallB reach another function.
std::vector<LibraryFunction> make_table() {
  const CodegenType bytes(TypeKind::Bytes);
  const CodegenType u256(TypeKind::U256);
  return {
      {"sha256", {{"data", bytes}}, {{"hash", u256}}, 0},
      {"keccak", {{"data", bytes}}, {{"hash", u256}}, 1},
      {"blake2b", {{"data", bytes}}, {{"hash", u256}}, 2},
      {"sigverify",
       {{"data", bytes}, {"signature", bytes}, {"pubkey", bytes}},
       {{"ok", CodegenType(TypeKind::Bool)}},
       3},
  };
}

CompileError not_a_builtin(std::string_view name) {
  return CompileError(Kind::InvalidFunction, fmt::format("{} is not a builtin function", name));
}

}  // namespace

const std::vector<LibraryFunction>& library_functions() {
  // Built on the first call and not changed afterwards, so the row pointers handed out by
  // crypto_builtin_functions stay valid for the rest of the program.
  static const std::vector<LibraryFunction> table = make_table();
  return table;
}

const LibraryFunction* crypto_builtin_functions(std::string_view name) {
  const auto& table = library_functions();
  const auto found = std::ranges::find(table, name, &LibraryFunction::name);
  return found == table.end() ? nullptr : &*found;
}

bool is_crypto_builtin(std::string_view name) { return crypto_builtin_functions(name) != nullptr; }

diagnostics::LocatedResult<std::vector<std::string>> find_crypto_builtin(std::string_view name) {
  const LibraryFunction* f = crypto_builtin_functions(name);
  if (f == nullptr) return unplaced(not_a_builtin(name));
  std::vector<std::string> names;
  for (const auto& parameter : f->parameters) names.push_back(parameter.first);
  return names;
}

ExprResult codegen_builtin_call(const FunctionContext& ctx, std::string_view name,
                                const std::vector<parser::LocatedExpr>& arguments) {
  const LibraryFunction* f = crypto_builtin_functions(name);
  if (f == nullptr) return unplaced(not_a_builtin(name));

  // Made before the arguments are compiled, so a library call nested in an argument builds its own
  // argument register and leaves this one alone.
  const RegisterId args = create_register(ctx.module, CodegenType::callargs(), std::nullopt);
  emit<InstructionKind::Cargs>(ctx.builder(), args);

  std::vector<CodegenType> expected;
  // Each argument is given the whole list of parameter types, not just its own entry. In this
  // table the parameters are all Bytes, so the entries agree.
  for (const auto& parameter : f->parameters) expected.push_back(parameter.second);
  // The registers of all arguments, with the argument each came from.
  std::vector<std::pair<RegisterId, const parser::LocatedExpr*>> values;
  for (const parser::LocatedExpr& argument : arguments) {
    auto outputs = codegen_expr(argument, ctx, std::nullopt, expected);
    if (!outputs) return std::unexpected(std::move(outputs.error()));
    for (RegisterId r : *outputs) values.emplace_back(r, &argument);
  }
  // Counts registers, not written arguments: an argument that gives two registers fills two
  // parameters. With no arguments there is no location to point at, so the error goes out
  // unplaced; otherwise it is put at the first argument.
  if (values.size() != f->parameters.size()) {
    const CompileError error(Kind::InvalidArgument, fmt::format("builtin function {} expects {} arguments, {} given",
                                                                f->name, f->parameters.size(), values.size()));
    if (arguments.empty()) return unplaced(error);
    return placed(error, arguments.front().location);
  }

  for (std::size_t i = 0; i < values.size(); ++i) {
    // Register i belongs to parameter i by position. The argument stored beside it puts a type
    // error at the expression the register came from.
    const auto& [value, argument] = values[i];
    const auto& [parameter, parameter_type] = f->parameters[i];
    auto type = register_type(ctx.module, value);
    if (!(type == parameter_type)) {
      return placed(
          CompileError(Kind::InvalidArgument, fmt::format("expected type '{}' for argument '{}', called with type '{}'",
                                                          parameter_type, parameter, type)),
          argument->location);
    }
    // A field number has to fit in eight bits; the longest row has three parameters, so i ends at
    // 2.
    const auto field = static_cast<std::uint8_t>(i);
    emit<InstructionKind::Setfld>(ctx.builder(), args, field, value);
    // Pushed once per Setfld and in the same order, so slot i describes field i.
    push_register_slot(ctx.module, args, type);
  }

  // The returns share one result register, even for a function with a single return such as
  // sha256, whose hash is then read from field 0.
  const RegisterId results = create_register(ctx.module, CodegenType::callargs(), std::nullopt);
  const RegisterId pointer = create_register(ctx.module, CodegenType(TypeKind::Ptr), std::nullopt);
  {
    FunctionBuilder builder = ctx.builder();
    // The VM finds a library function by the pointer value itself.
    emit_loadptr(builder, pointer, f->library_pointer);
    emit<InstructionKind::CallB>(builder, results, pointer, args);
  }

  std::vector<RegisterId> outputs;
  for (std::size_t j = 0; j < f->returns.size(); ++j) {
    const CodegenType& type = f->returns[j].second;
    const RegisterId r = create_register(ctx.module, type, std::nullopt);
    const auto field = static_cast<std::uint8_t>(j);
    // Has to follow CallB, which fills `results`. The new register takes its type from the row,
    // not from anything read back.
    emit<InstructionKind::Getfld>(ctx.builder(), r, results, field);
    push_register_slot(ctx.module, results, type);
    outputs.push_back(r);
  }
  return outputs;
}

}  // namespace codegen::compiler
