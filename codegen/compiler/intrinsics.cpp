/*
 * Turns a call of a built-in name into instructions placed directly in the current function.
 * codegen_intrinsic packs its arguments into one Call and picks the handler by name; a handler
 * checks the argument count, compiles the arguments, checks types where the operation has demands,
 * makes the result register and emits last. The order matters: argument code has to precede the
 * instruction that reads its register. The handlers that build arrays also decide whether the
 * result may be marked unshared, which later code can ask about through holds_unshared_value.
 */
#include "codegen/compiler/intrinsics.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "codegen/binding.h"
#include "codegen/compiler/access.h"
#include "codegen/compiler/call_args.h"
#include "codegen/compiler/codegen_expr.h"
#include "codegen/compiler/located.h"
#include "codegen/emit.h"
#include "codegen/log_targets.h"
#include "codegen/lookup.h"
#include "codegen/typedefs.h"
#include "diagnostics/debug_text.h"
#include "support/error.h"
#include "support/invariant.h"

namespace codegen::compiler {
namespace {

using Kind = CompileError::Kind;
using diagnostics::Location;
using parser::LocatedExpr;
using OneRegister = diagnostics::LocatedResult<RegisterId>;
namespace e = parser::expr;

constexpr std::array<std::string_view, 6> kNames{"fuel", "merge", "range", "typeof", "append", "zunarize"};

// The frame of one intrinsic call.
struct Call {
  // These references and the span borrow from codegen_intrinsic's parameters, so a Call must not
  // outlive that one invocation. It is filled by position there: a new member has to keep the
  // order in step.
  const LocatedExpr& expression;
  const e::Call& node;
  const FunctionContext& ctx;
  std::optional<RegisterId> receiver;
  std::span<const CodegenType> expected_types;
  // Read by `append` alone; the other handlers ignore it.
  bool held_value = false;

  Location at() const { return expression.location; }
  const LocatedExpr& arg(std::size_t i) const { return node.args[i].second; }

  // Argument i as one register; a result of another size is reported at
  // `single_at`.
  OneRegister compile(std::size_t i, std::span<const CodegenType> expected, Location single_at) const {
    // An expression can give several registers or none, so the count is checked before the result
    // is used as one operand.
    const auto outputs = TRY_EXPECTED(codegen_expr(arg(i), ctx, receiver, expected));
    return check_single_output(outputs, single_at);
  }
  // The short form hands down the expected types of the whole call and reports a wrong register
  // count at the call, not at the argument.
  OneRegister compile(std::size_t i) const { return compile(i, expected_types, at()); }

  CompileResult<CodegenType> type_of(RegisterId id) const { return register_type(ctx.module, id); }

  RegisterId fresh(const CodegenType& type) const { return create_register(ctx.module, type, std::nullopt); }

  // Runs emitters with one builder; the result is the given register.
  template <class Emit>
  ExprResult emitted(RegisterId result, Emit&& emit) const {
    // What the emitter returns is dropped; the result is the register named by the caller, which
    // must exist before the emitter runs.
    emit(ctx.builder());
    return ExprRegisters{result};
  }
};

std::unexpected<diagnostics::LocatedErrors> invalid_argument(std::string text, Location at) {
  return placed(CompileError(Kind::InvalidArgument, std::move(text)), at);
}

std::unexpected<diagnostics::LocatedErrors> invalid_type(std::string text, Location at) {
  return placed(CompileError(Kind::InvalidType, std::move(text)), at);
}

// An array type with a fixed length fails this test, so `merge` refuses one as its first argument
// and `append` as its target.
bool is_variable_array(const CodegenType& type) { return type.is(TypeKind::Array) && !type.array_length(); }

ExprResult fuel(const Call& c) {
  if (!c.node.args.empty()) return invalid_argument("fuel() doesn't accept any arguments", c.at());
  const RegisterId r = c.fresh(CodegenType(TypeKind::U256));
  return c.emitted(r, [&](const FunctionBuilder& b) { return emit<InstructionKind::Fuel>(b, r); });
}

ExprResult merge(const Call& c) {
  if (c.node.args.size() != 2) return invalid_argument("merge takes 2 arguments", c.at());
  const auto a = TRY_EXPECTED(c.compile(0));
  auto first = c.type_of(a);
  if (!first) return unplaced(first.error());
  if (!is_variable_array(*first)) {
    return invalid_type(fmt::format("the first argument of merge needs to be array, not '{}'", first->text()), c.at());
  }
  const LocatedExpr& other = c.arg(1);
  const auto b = TRY_EXPECTED(c.compile(1, c.expected_types, other.location));
  auto second = c.type_of(b);
  if (!second) return unplaced(second.error());
  // Any array will do on this side, fixed length included, since its elements are only read into
  // the result.
  if (!second->is(TypeKind::Array)) {
    return invalid_type(fmt::format("can't merge type '{}' to array '{}'", second->text(), first->text()),
                        other.location);
  }
  // An empty literal's elements are Null: it merges into any array.
  const CodegenType& element = second->element_type();
  if (!element.is(TypeKind::Null) && element != first->element_type()) {
    return invalid_type(fmt::format("can't merge array of type '{}' to array of type '{}'", element.text(),
                                    first->element_type().text()),
                        other.location);
  }
  // The result takes the first array's type, so merging an empty literal into an array of u64
  // still gives an array of u64. When the elements change in place, the result counts as unshared
  // only if the second array's register holds an unshared value.
  const RegisterId r = c.fresh(*first);
  // A copy of the first array holding the second one's elements.
  if (!changes_in_place(first->element_type()) || holds_unshared_value(c.ctx.module, b)) mark_unshared(c.ctx.module, r);
  return c.emitted(r, [&](const FunctionBuilder& bld) { return emit<InstructionKind::Merge>(bld, r, a, b); });
}

// The loop counts down a copy of n, so a variable n keeps its value and
// its register.
ExprResult range(const Call& c) {
  if (c.node.args.size() != 1) return invalid_argument("range takes 1 argument", c.at());
  // Traced for range(2): left is 2 and counter 0; the first pass appends 0 and leaves counter 1,
  // left 1; the second appends 1 and leaves left 0; the test at the top then jumps to end with [0,
  // 1]. For range(0) the first test already jumps, and the array stays empty.
  const auto n = TRY_EXPECTED(c.compile(0));
  auto type = c.type_of(n);
  if (!type) return unplaced(type.error());
  if (!type->is(TypeKind::U64)) {
    return invalid_type(fmt::format("range accepts only U64 arguments, got {}", type->text()), c.arg(0).location);
  }

  const CodegenType numbers = CodegenType::array(std::nullopt, CodegenType(TypeKind::U64));
  const RegisterId array = c.fresh(numbers);
  // The array is made here and holds only numbers, so nothing else can reach it or its elements.
  mark_unshared(c.ctx.module, array);
  auto typedef_id = typedef_index(c.ctx.module, numbers, c.ctx.function);
  const RegisterId array_pointer = c.fresh(CodegenType(TypeKind::Ptr));
  {
    FunctionBuilder b = c.ctx.builder();
    // Runs before the loop label, so the array is made once and each pass appends to the same one.
    emit_make_typedef(b, array, array_pointer, typedef_id);
  }
  const RegisterId counter = c.fresh(CodegenType(TypeKind::U64));
  {
    FunctionBuilder b = c.ctx.builder();
    emit<InstructionKind::Pmake>(b, counter);
  }
  const LabelId top = create_label(c.ctx.module);
  const LabelId end = create_label(c.ctx.module);
  const RegisterId pointer = c.fresh(CodegenType(TypeKind::Address));
  const RegisterId done_flag = c.fresh(CodegenType(TypeKind::Bool));
  const RegisterId zero = c.fresh(CodegenType(TypeKind::U64));
  const RegisterId left = c.fresh(CodegenType(TypeKind::U64));

  return c.emitted(array, [&](const FunctionBuilder& b) {
    emit<InstructionKind::Copy>(b, left, n);
    // All counting down happens in `left`. Decr on n itself would change the caller's variable
    // whenever the argument is one.
    emit<InstructionKind::Copy>(b, zero, left);
    emit<InstructionKind::Zero>(b, zero);
    emit<InstructionKind::Dest>(b, top);
    // The test stands before the body, so Decr never runs on a `left` that is already zero.
    emit<InstructionKind::Eq>(b, done_flag, left, zero);
    emit_jumpi(b, done_flag, pointer, end);
    emit<InstructionKind::Append>(b, array, counter);
    emit<InstructionKind::Incr>(b, counter);
    emit<InstructionKind::Decr>(b, left);
    emit_jump(b, pointer, top);
    emit<InstructionKind::Dest>(b, end);
    // Each loop register read once more after the loop.
    emit<InstructionKind::Copy>(b, zero, zero);
    emit<InstructionKind::Copy>(b, counter, counter);
    return emit<InstructionKind::Copy>(b, left, left);
  });
}

ExprResult type_of_value(const Call& c) {
  if (c.node.args.size() != 1) return invalid_argument("typeof takes 1 argument", c.at());
  const LocatedExpr& x = c.arg(0);
  // Both refusals look at the outermost node and come before the argument is compiled, so a
  // refused call emits nothing. A call deeper inside, as in `f() + 1`, is not caught by them.
  if (std::holds_alternative<e::Call>(x.node)) {
    return invalid_type(
        fmt::format("typeof can't be called with function as an argument: {}", parser::expr_name(x.node)), c.at());
  }
  if (const auto* attribute = std::get_if<e::Attribute>(&x.node);
      attribute != nullptr && std::holds_alternative<e::Call>(attribute->attr->node)) {
    return invalid_type(
        fmt::format("typeof can't be called with method as an argument: {}", parser::expr_name(x.node)), c.at());
  }
  // The argument is compiled in full, not just inspected for its type, so its instructions run as
  // part of the typeof.
  const auto v = TRY_EXPECTED(c.compile(0));
  const RegisterId r = c.fresh(CodegenType(TypeKind::String));
  return c.emitted(r, [&](const FunctionBuilder& b) { return emit<InstructionKind::Typeof>(b, r, v); });
}

ExprResult append(const Call& c) {
  if (c.node.args.size() != 2) return invalid_argument("append takes 2 arguments", c.at());
  // No expected types are passed for the array: its own type alone settles the result's type and
  // what the appended value is checked against.
  const auto a = TRY_EXPECTED(c.compile(0, {}, c.at()));
  auto array_type = c.type_of(a);
  if (!array_type) return unplaced(array_type.error());
  // The copy takes the value; the argument's array stays as it was. The
  // Copy is kept when something else may hold that array (a variable, an
  // element, an argument): folded away, the append would change it.
  const RegisterId r = c.fresh(*array_type);
  emit_own_copy(c.ctx.module, c.ctx.function, r, a);
  if (!is_variable_array(*array_type)) {
    return invalid_type(fmt::format("can't append to variable of type: {}", array_type->text()), c.at());
  }
  const CodegenType element = array_type->element_type();

  const auto& [value_name, value] = c.node.args[1];
  // The value is compiled for the element type, not for the type expected of the whole call:
  // appending to an array of u256 asks for a u256.
  const CodegenType expected[] = {element};
  // Handed on, the value appended is the value its holder holds (an
  // array's elements are copied).
  const auto held = TRY_EXPECTED(codegen_held_value(value, c.ctx, c.receiver, expected, value.location));
  const RegisterId x = held.reg;
  compiler_log().Trace([&] {
    return fmt::format("Appending expression '{}':'{}', register {}", diagnostics::debug::debug_text(value_name),
                       diagnostics::debug::debug_text(value),
                       diagnostics::debug::debug_text(register_by_id(c.ctx.module.registers, x)));
  });
  auto value_type = c.type_of(x);
  if (!value_type) return unplaced(value_type.error());
  // An array value must equal the element type exactly, unless its own elements are Null, as in an
  // empty literal. With elements of type array of u64, a value of type array of u64 passes and an
  // array of u256 is refused.
  if (!value_type->is(TypeKind::Array)) {
    if (*value_type != element) {
      return invalid_type(
          fmt::format("can't append type '{}' to array of type '{}'", value_type->text(), element.text()),
          value.location);
    }
  } else if (!value_type->element_type().is(TypeKind::Null) && *value_type != element) {
    return invalid_type(
        fmt::format("can't append array of type '{}' to array of type '{}'", value_type->text(), element.text()),
        value.location);
  }
  // Levels are held only when the new array is itself handed on and the element is a value that
  // changes in place. The type test keeps out an array of Null, which passed the check above
  // without having the element type.
  if (c.held_value && changes_in_place(element) && *value_type == element) hold_levels(c.ctx, held);
  // A copy of the array holding the value, or the elements, appended.
  if (!changes_in_place(element) || holds_unshared_value(c.ctx.module, x)) mark_unshared(c.ctx.module, r);
  // As in merge, elements that change in place leave the result unshared only if the appended
  // register holds an unshared value. Append writes into r, the copy made earlier, never into the
  // argument's register.
  return c.emitted(r, [&](const FunctionBuilder& b) { return emit<InstructionKind::Append>(b, r, x); });
}

ExprResult zunarize(const Call& c) {
  if (c.node.args.size() != 1) return invalid_argument("zunarize takes 1 argument", c.at());
  // No type is refused here: whatever single register the argument gives goes to Serial.
  const auto v = TRY_EXPECTED(c.compile(0));
  const RegisterId r = c.fresh(CodegenType(TypeKind::Bytes));
  return c.emitted(r, [&](const FunctionBuilder& b) { return emit<InstructionKind::Serial>(b, r, v); });
}

}  // namespace

bool is_intrinsic(std::string_view name) { return std::ranges::find(kNames, name) != kNames.end(); }

ExprResult codegen_intrinsic(const LocatedExpr& expression, const e::Call& node, const FunctionContext& ctx,
                             std::optional<RegisterId> receiver, std::span<const CodegenType> expected_types,
                             bool held_value) {
  const auto* called = std::get_if<e::Name>(&node.func->node);
  // Callers have to ask is_intrinsic first. A name outside the list is a broken invariant of the
  // compiler, not an error reported to the user.
  support::Check(called != nullptr && is_intrinsic(called->id), "an intrinsic call names one of the intrinsics");
  const Call c{expression, node, ctx, receiver, expected_types, held_value};
  const std::string& name = called->id;
  if (name == "fuel") return fuel(c);
  if (name == "merge") return merge(c);
  if (name == "range") return range(c);
  if (name == "typeof") return type_of_value(c);
  if (name == "append") return append(c);
  // Reached by elimination, relying on the check above. A name added to kNames without its own
  // branch would be compiled as zunarize.
  return zunarize(c);
}

}  // namespace codegen::compiler
