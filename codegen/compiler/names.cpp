/*
 * Compiles the expressions that have no parts: names, literals, context keywords and `self`. Each
 * entry point first unwraps its node, then settles what the value is and which type it has, and
 * ends with a register in the function. Names and literals share one shortcut: a value that a
 * short run of instructions can build from nothing is made in place, and other constants are
 * loaded. The type has to be settled before that choice, because the new register takes its type
 * from the constant.
 */
#include "codegen/compiler/names.h"

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "codegen/compiler/literal_place.h"
#include "codegen/compiler/located.h"
#include "codegen/emit.h"
#include "codegen/load_constant.h"
#include "codegen/log_targets.h"
#include "codegen/lookup.h"
#include "codegen/variable_registers.h"
#include "support/invariant.h"

namespace codegen::compiler {
namespace {

using Kind = CompileError::Kind;

// A node of another kind means the compiler sent it to the wrong case, not that the source program
// is wrong, so this aborts instead of returning an error.
template <class Node>
const Node& node_of(const parser::LocatedExpr& expression) {
  const Node* node = std::get_if<Node>(&expression.node);
  if (node == nullptr) {
    support::Abort(fmt::format("{} case given {}", Node::kName, parser::expr_name(expression.node)));
  }
  return *node;
}

// What follows `Pmake r` for a value made in place.
enum class Tail : std::uint8_t { None, Incr, Not };

// Zero, one, true and false are made in place; other values are not.
std::optional<Tail> in_place_form(const CodegenConstant& c) {
  // Pmake alone leaves zero or false, so 0 needs no tail, 1 needs an Incr and true needs a Not. A
  // number such as 7 gets no form and has to be loaded.
  if (is_zero(c)) return Tail::None;
  if (is_one(c)) return Tail::Incr;
  if (c.kind() == ConstantKind::Bool) return c.as_bool() ? Tail::Not : Tail::None;
  return std::nullopt;
}

ExprResult made_in_place(const FunctionContext& ctx, const CodegenType& type, Tail tail) {
  const RegisterId r = create_register(ctx.module, type, std::nullopt);
  FunctionBuilder builder = ctx.builder();
  emit<InstructionKind::Pmake>(builder, r);
  if (tail == Tail::Incr) emit<InstructionKind::Incr>(builder, r);
  if (tail == Tail::Not) emit<InstructionKind::Not>(builder, r, r);
  return ExprRegisters{r};
}

// One register of the type, written by one instruction that reads nothing.
template <class Emitter>
ExprResult made_by(const FunctionContext& ctx, TypeKind type, const Emitter& emit) {
  const RegisterId r = create_register(ctx.module, CodegenType(type), std::nullopt);
  FunctionBuilder builder = ctx.builder();
  // `emit` is the parameter here and hides the emitter template of the same name.
  emit(builder, r);
  return ExprRegisters{r};
}

// A module constant read by its name keeps its declared type; one that is
// not made in place is read through its pointer, which adds no dependency.
ExprResult named_constant(const FunctionContext& ctx, std::uint64_t index) {
  const CodegenConstant c = ctx.module.constants[index].value;
  if (auto tail = in_place_form(c)) return made_in_place(ctx, constant_datatype(c), *tail);
  const RegisterId r = create_register(ctx.module, constant_datatype(c), std::nullopt);
  const RegisterId p = create_register(ctx.module, CodegenType(TypeKind::Ptr), std::nullopt);
  FunctionBuilder builder = ctx.builder();
  emit_const(builder, r, p, index);
  return ExprRegisters{r};
}

// Sender, interaction and environment each have an instruction that yields them. The receiver and
// a named logic are refused at the node, with different error kinds.
ExprResult context_value(const parser::LocatedExpr& at, const FunctionContext& ctx, const ConstantContext& context) {
  switch (context.kind()) {
    case ConstantContext::Kind::Sender: return made_by(ctx, TypeKind::Participant, emit<InstructionKind::Sender>);
    case ConstantContext::Kind::Interaction: return made_by(ctx, TypeKind::Interaction, emit<InstructionKind::Ixn>);
    case ConstantContext::Kind::Environment: return made_by(ctx, TypeKind::Environment, emit<InstructionKind::Env>);
    case ConstantContext::Kind::Receiver:
      return placed(CompileError(Kind::NotImplemented, fmt::format("Receiver {} can't be used here", context.text())),
                    at.location);
    case ConstantContext::Kind::Named:
      return placed(CompileError(Kind::InvalidType, fmt::format("Logic {} can't be used here", context.text())),
                    at.location);
  }
  // Each kind returns above, so only a value outside the enumeration gets here.
  support::Abort("context kind out of range");
}

}  // namespace

// The match is exact and no conversion is considered; an empty list gives false.
bool expects_constant_type(std::span<const CodegenType> expected_types, ConstantKind kind) {
  const CodegenType own = constant_kind_datatype(kind);
  for (const CodegenType& t : expected_types) {
    if (t == own) return true;
  }
  return false;
}

// The error carries no place; codegen_name adds that of the name being read.
CompileError reading_return_variable(std::string_view name) {
  return CompileError(Kind::VariableMismatch, fmt::format("reading return variable '{}' is not allowed", name));
}

ExprResult codegen_name(const parser::LocatedExpr& expression, const FunctionContext& ctx,
                        std::span<const CodegenType> /*expected_types*/) {
  const std::string& id = node_of<parser::expr::Name>(expression).id;
  // The first match returns, so the module's own name wins over a constant, and a constant wins
  // over a variable of the same name.
  if (id == ctx.module.name) return made_by(ctx, TypeKind::Logic, emit<InstructionKind::Logic>);
  if (auto index = find_constant(ctx.module.constants, id)) return named_constant(ctx, *index);

  auto variable = find_variable(ctx.module, ctx.function, id);
  if (!variable) {
    const diagnostics::LocatedError error = diagnostics::make_located_error(variable.error(), expression.location);
    compiler_log().Debug([&] { return diagnostics::shown_located_error_text(error); });
    return std::unexpected(diagnostics::errors_from_located_error(error));
  }
  const Variable& v = **variable;
  // Tested only after the lookup has succeeded, so an unknown name gets the lookup's error and not
  // this one.
  if (is_return_variable(ctx.module, ctx.function, v))
    return placed(reading_return_variable(v.name), expression.location);
  // Hands back the register that stands for the variable and makes no copy here. A caller that
  // needs the value to outlast later changes copies it, as codegen_for does with its array.
  return ExprRegisters{variable_register(ctx.module, ctx.function, variable_id(v))};
}

ExprResult codegen_constant(const parser::LocatedExpr& expression, const FunctionContext& ctx,
                            std::span<const CodegenType> expected_types) {
  auto parsed = parse_constant(node_of<parser::expr::Constant>(expression).value);
  if (!parsed) return unplaced(parsed.error());
  CodegenConstant c = std::move(*parsed);
  // true and false are made in place whatever the caller expects.
  if (c.kind() == ConstantKind::Bool) {
    // The optional can be opened unchecked because in_place_form has an answer for both Bool
    // values.
    return made_in_place(ctx, CodegenType(TypeKind::Bool), *in_place_form(c));
  }
  // A context keyword is produced by an instruction and not stored as a constant, so it leaves
  // before the literal is fitted to its place.
  if (c.kind() == ConstantKind::Context) return context_value(expression, ctx, c.as_context());

  auto in_place = literal_in_place(std::move(c), expected_types);
  if (!in_place) return placed(in_place.error(), expression.location);
  c = std::move(*in_place);
  // Looks at the constant after it took its place's type: a 1 where an I256 is expected becomes
  // Pmake and Incr on an I256 register, while a 7 goes on to the load below.
  if (auto tail = in_place_form(c)) return made_in_place(ctx, constant_datatype(c), *tail);
  return ExprRegisters{load_constant(ctx.module, ctx.function, c, std::nullopt)};
}

ExprResult codegen_self(const parser::LocatedExpr& expression, const FunctionContext& ctx,
                        std::span<const CodegenType> /*expected_types*/) {
  // Called for its check alone; the node holds nothing that is needed here.
  node_of<parser::expr::SelfObj>(expression);
  // The method's own class, not the class path: inside the arguments of a
  // call on another object, the path is that object's class.
  const std::string own_class = function_by_id(ctx.module, ctx.function).class_name;
  // Both tests are needed. In a module function, `self` inside the arguments of a call on an
  // object has that object's class as its path, so only the function's own class shows that there
  // is no `self`.
  if (ctx.class_path == kModuleClassText || own_class == kModuleClassText) {
    return placed(CompileError(Kind::ClassError, "'self' used outside of class method"), expression.location);
  }
  const RegisterId r = create_register(ctx.module, CodegenType::class_named(own_class), std::nullopt);
  emit<InstructionKind::Obtain>(ctx.builder(), r, Symbol::address(0));
  return ExprRegisters{r};
}

}  // namespace codegen::compiler
