/*
 * Compiles reads through dots and brackets: fields, method calls on a value, subscripts, slices
 * and the ? test for a key. A field or element read goes into a new register and, if the caller
 * passes a list, appends a ReadLevel naming the holder and the key or slot used. The list runs
 * from the outermost holder inwards, and each level's holder is the register that the level before
 * it read. codegen_held_value builds such lists; hold_levels stores the read parts back from the
 * outside in before a class method runs, and write_back_levels stores a part from the inside out.
 */
#include "codegen/compiler/access.h"

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "codegen/binding.h"
#include "codegen/compiler/call_args.h"
#include "codegen/compiler/class.h"
#include "codegen/compiler/codegen_expr.h"
#include "codegen/compiler/expr_parts.h"
#include "codegen/compiler/located.h"
#include "codegen/compiler/method_on_value.h"
#include "codegen/compiler/standard_methods.h"
#include "codegen/emit.h"
#include "codegen/load_constant.h"
#include "codegen/lookup.h"
#include "codegen/module_functions.h"
#include "codegen/variable_registers.h"
#include "diagnostics/debug_text.h"
#include "support/error.h"

namespace codegen::compiler {

// A type that is neither a map nor an array comes back unchanged. codegen_subscript relies on
// this: it asks for the element type before it knows whether the index is a slice, and a String
// may be sliced.
CodegenType element_of(const CodegenType& type) {
  if (type.is(TypeKind::Map)) return type.value_type();
  if (type.is(TypeKind::Array)) return type.element_type();
  return type;
}

namespace {

using Kind = CompileError::Kind;
using diagnostics::LocatedResult;
using parser::LocatedExpr;
namespace e = parser::expr;

// Resolves the class by name and the field to its slot while compiling, so the emitted Getfld
// carries only the slot. The new register takes the field's declared type. Lookup errors leave
// here without a source location.
ExprResult field_read(const FunctionContext& ctx, const std::string& class_name, const std::string& field,
                      RegisterId object, std::vector<ReadLevel>* levels) {
  auto cls = class_id_by_name(ctx.module, class_name);
  if (!cls) return unplaced(cls.error());
  auto slot = find_class_field(ctx.module, *cls, field);
  if (!slot) return unplaced(slot.error());
  const RegisterId r = create_register(ctx.module, class_field_at(ctx.module, *cls, *slot), std::nullopt);
  emit<InstructionKind::Getfld>(ctx.builder(), r, object, *slot);
  // The absent key marks this level as a field read: the functions that store levels back then
  // choose Setfld with the slot instead of Setidx.
  if (levels != nullptr) levels->push_back({object, std::nullopt, *slot});
  return ExprRegisters{r};
}

// The bounds of a slice: a missing lower one is 0, a missing upper one the
// length of what is sliced.
LocatedResult<RegisterId> slice_bound(const std::optional<parser::Box<LocatedExpr>>& bound, bool upper,
                                      const LocatedExpr& at, const FunctionContext& ctx,
                                      std::optional<RegisterId> receiver, const CodegenType& sliced,
                                      RegisterId container) {
  // A bound that is written out is compiled as an ordinary expression, with no expected type
  // passed along.
  if (bound) return compile_single(**bound, ctx, receiver, {}, at.location);
  const RegisterId r = create_register(ctx.module, CodegenType(TypeKind::U64), std::nullopt);
  const FunctionBuilder builder = ctx.builder();
  if (!upper) {
    emit<InstructionKind::Pmake>(builder, r);
  } else if (sliced.is(TypeKind::String)) {
    // slice_level has already refused everything but String and Array, so the last branch below
    // deals with arrays only.
    emit<InstructionKind::Len>(builder, r, container);
  } else {
    emit<InstructionKind::Sizeof>(builder, r, container);
  }
  return r;
}

// Checks the sliced type before it makes any register, then compiles the lower bound ahead of the
// upper one. An array is sliced by a single Slice instruction, a text by a method call whose
// output is moved into the result register.
LocatedResult<RegisterId> slice_level(const LocatedExpr& expression, const e::Subscript& node, const e::Slice& slice,
                                      const FunctionContext& ctx, std::optional<RegisterId> receiver,
                                      const CodegenType& sliced, RegisterId container) {
  if (!sliced.is(TypeKind::String) && !sliced.is(TypeKind::Array)) {
    return placed(CompileError(Kind::InvalidType,
                               fmt::format("slices are only implemented for v/array and string types, variable {} "
                                           "is of type {}",
                                           node.map, sliced.text())),
                  expression.location);
  }
  // A slice of any array is a variable array, as the VM makes it.
  const CodegenType type =
      sliced.is(TypeKind::Array) ? CodegenType::array(std::nullopt, sliced.element_type()) : sliced;
  const RegisterId r = create_register(ctx.module, type, std::nullopt);
  auto lo = slice_bound(slice.lower, false, expression, ctx, receiver, sliced, container);
  if (!lo) return lo;
  auto hi = slice_bound(slice.upper, true, expression, ctx, receiver, sliced, container);
  if (!hi) return hi;
  // The outer array is new, but its elements are the container's. For an array of U64 the result
  // is therefore marked unshared; for an array of classes it is not, and binding it to a variable
  // keeps the copy.
  if (sliced.is(TypeKind::Array)) {
    emit<InstructionKind::Slice>(ctx.builder(), r, container, *lo, *hi);
    // A new array holding the container's elements.
    if (!changes_in_place(sliced.element_type())) mark_unshared(ctx.module, r);
    return r;
  }
  // A text is sliced by its method Slice: (text, lo, hi) in, the slice out.
  const std::uint8_t method = find_standard_method(CodegenType(TypeKind::String), "Slice")->code;
  const CodegenType text_args = CodegenType::callargs({CodegenType(TypeKind::String)});
  const RegisterId results = create_register(ctx.module, text_args, std::nullopt);
  const RegisterId args = create_register(ctx.module, text_args, std::nullopt);
  const FunctionBuilder builder = ctx.builder();
  // Cargs has to come first, since the stores below fill the slots of the register it makes: 0 the
  // text, 1 the lower bound, 2 the upper.
  emit<InstructionKind::Cargs>(builder, args);
  emit<InstructionKind::Setfld>(builder, args, 0, container);
  emit<InstructionKind::Setfld>(builder, args, 1, *lo);
  emit<InstructionKind::Setfld>(builder, args, 2, *hi);
  emit<InstructionKind::CallM>(builder, results, method, args);
  // The call leaves its outputs together in one register; the slice is output 0.
  emit<InstructionKind::Getfld>(builder, r, results, 0);
  return r;
}

CompileError not_subscriptable(const CodegenType& type) {
  return CompileError(Kind::InvalidType, fmt::format("only maps and arrays can have subscripts, not: {}", type.text()));
}

}  // namespace

// Compiles an expression and also tells where its value was read from. For a.b.c it recurses down
// to a, which has no levels, then adds (a, slot of b) and (register of b, slot of c) on the way
// back. Anything other than a field read or a subscript is compiled plainly and gets an empty
// list, so storing it back emits nothing.
LocatedResult<HeldValue> codegen_held_value(const LocatedExpr& expression, const FunctionContext& ctx,
                                            std::optional<RegisterId> receiver,
                                            std::span<const CodegenType> expected_types,
                                            diagnostics::Location single_at) {
  const auto* attribute = std::get_if<e::Attribute>(&expression.node);
  if (attribute != nullptr && std::holds_alternative<e::Name>(attribute->attr->node)) {
    auto holder =
        TRY_EXPECTED(codegen_held_value(*attribute->value, ctx, receiver, expected_types, expression.location));
    // Handing over the holder's own list makes the field read append its level after those of the
    // holder, which keeps the order from outermost to innermost.
    const auto field =
        TRY_EXPECTED(codegen_attribute_of(expression, *attribute, ctx, holder.reg, expected_types, &holder.levels));
    return HeldValue{TRY_EXPECTED(check_single_output(field, single_at)), std::move(holder.levels)};
  }
  if (const auto* subscript = std::get_if<e::Subscript>(&expression.node)) {
    HeldValue out;
    const auto element = TRY_EXPECTED(codegen_subscript(expression, *subscript, ctx, receiver, &out.levels));
    out.reg = TRY_EXPECTED(check_single_output(element, single_at));
    return out;
  }
  return HeldValue{TRY_EXPECTED(compile_single(expression, ctx, receiver, expected_types, single_at)), {}};
}

// Stores a changed part into its holder, then that holder into the one around it, up to the
// outermost. For m[k].f, with t the register read from m[k], it emits Setfld t f part and then
// Setidx m k t. The inner store must come first, so that the outer one stores a holder that
// already has the change.
void write_back_levels(const FunctionContext& ctx, const std::vector<ReadLevel>& levels, RegisterId part) {
  const FunctionBuilder builder = ctx.builder();
  for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
    if (level->key) {
      emit<InstructionKind::Setidx>(builder, level->holder, *level->key, part);
    } else {
      emit<InstructionKind::Setfld>(builder, level->holder, level->slot, part);
    }
    part = level->holder;
  }
}

// Tells by syntax alone whether codegen_held_value takes the expression apart into levels. A
// method call after the dot does not count. A subscript ending in a slice does, although its list
// of levels turns out empty.
bool is_level_read(const LocatedExpr& expression) {
  if (const auto* attribute = std::get_if<e::Attribute>(&expression.node)) {
    return std::holds_alternative<e::Name>(attribute->attr->node);
  }
  return std::holds_alternative<e::Subscript>(expression.node);
}

// Puts each part that was read back where it came from, outermost first, so that holder and
// register share one value and a change made through the register shows in the holder. The
// registers are not changed, and an empty list emits nothing.
void hold_levels(const FunctionContext& ctx, const HeldValue& held) {
  const FunctionBuilder builder = ctx.builder();
  for (std::size_t i = 0; i < held.levels.size(); ++i) {
    const ReadLevel& level = held.levels[i];
    // What level i read is the holder of level i + 1; what the last level read is the held value
    // itself.
    const RegisterId part = i + 1 < held.levels.size() ? held.levels[i + 1].holder : held.reg;
    if (level.key) {
      emit<InstructionKind::Setidx>(builder, level.holder, *level.key, part);
    } else {
      emit<InstructionKind::Setfld>(builder, level.holder, level.slot, part);
    }
  }
}

// The part after the dot decides the path. A call needs to know where its object is held, because
// the method may change it; any other attribute needs just the object's value.
ExprResult codegen_attribute(const LocatedExpr& expression, const e::Attribute& node, const FunctionContext& ctx,
                             std::optional<RegisterId> receiver, std::span<const CodegenType> expected_types) {
  if (!std::holds_alternative<e::Call>(node.attr->node)) {
    auto object = compile_single(*node.value, ctx, receiver, expected_types, expression.location);
    if (!object) return std::unexpected(std::move(object.error()));
    return codegen_attribute_of(expression, node, ctx, *object, expected_types);
  }
  // A method may change its object: one read out of another value is
  // the value its holder holds.
  const auto object = TRY_EXPECTED(codegen_held_value(*node.value, ctx, receiver, expected_types, expression.location));
  // For xs[0].bump() on an array of classes this gives Getidx t xs i, then Setidx xs i t, and only
  // then the call on t. The stores must precede the call for its changes to reach xs. Receivers of
  // other types get no such stores here.
  if (register_type(ctx.module, object.reg).is(TypeKind::Class)) hold_levels(ctx, object);
  return codegen_attribute_of(expression, node, ctx, object.reg, expected_types);
}

// Takes an object that is already in a register, so codegen_attribute and codegen_held_value can
// share it without compiling the object twice. On a class it reads a field or compiles a method;
// on any other type it accepts only a call, by plain name, of a method defined for that type. The
// levels list is extended by a field read alone.
ExprResult codegen_attribute_of(const LocatedExpr& expression, const e::Attribute& node, const FunctionContext& ctx,
                                RegisterId object, std::span<const CodegenType> expected_types,
                                std::vector<ReadLevel>* levels) {
  auto type = register_type(ctx.module, object);
  const LocatedExpr& attr = *node.attr;
  if (type.is(TypeKind::Class)) {
    const std::string class_name = type.class_name();
    if (const auto* field = std::get_if<e::Name>(&attr.node)) {
      return field_read(ctx, class_name, field->id, object, levels);
    }
    // A method of the object's class, the object its receiver.
    return codegen_expr(attr, ctx.in_class(class_name), object, expected_types);
  }

  const auto class_error = [&](std::string text) {
    return placed(CompileError(Kind::ClassError, std::move(text)), expression.location);
  };
  const auto* call = std::get_if<e::Call>(&attr.node);
  if (call == nullptr) {
    return class_error(
        fmt::format("attribute {} not implemented for type {}", parser::expr_name(attr.node), type.text()));
  }
  const auto* method = std::get_if<e::Name>(&call->func->node);
  if (method == nullptr) {
    return class_error(fmt::format("only calls to standard functions are implemented for type {}", type.text()));
  }
  // Tested before the call is compiled, so an unknown method is reported before any code for its
  // arguments is emitted.
  if (!is_value_method(type, method->id)) {
    return class_error(fmt::format("{} is not defined for type {}", method->id, type.text()));
  }
  return call_value_method(ctx, object, type, method->id, call->args, expression.location);
}

// Walks the indexes from left to right, each level reading from the register the previous one
// filled. For m[a][b] it emits Getidx r1 m a and Getidx r2 r1 b, records the levels (m, a) and
// (r1, b), and returns r2.
ExprResult codegen_subscript(const LocatedExpr& expression, const e::Subscript& node, const FunctionContext& ctx,
                             std::optional<RegisterId> receiver, std::vector<ReadLevel>* levels) {
  if (node.index.empty()) return placed(CompileError(Kind::MissingIndex, ""), expression.location);
  // Looks at every index but the last, so m[k][1:3] passes and xs[1:3][0] is refused before any
  // code is emitted. Writing i + 1 on the left keeps the unsigned comparison from wrapping.
  for (std::size_t i = 0; i + 1 < node.index.size(); ++i) {
    if (std::holds_alternative<e::Slice>(node.index[i].node)) {
      return placed(CompileError(Kind::InvalidType, fmt::format("a slice must be the last subscript of {}", node.map)),
                    expression.location);
    }
  }
  auto variable = find_variable(ctx.module, ctx.function, node.map);
  if (!variable) return unplaced(variable.error());
  // The type each level indexes: the variable's own, then one level deeper
  // per subscript.
  CodegenType indexed = variable_datatype(**variable);
  auto container = variable_register(ctx.module, ctx.function, variable_id(**variable));

  RegisterId result = container;
  for (const LocatedExpr& index : node.index) {
    const CodegenType element = element_of(indexed);
    const VariableId level = add_temporary_variable(ctx.module, default_value(element));
    if (const auto* slice = std::get_if<e::Slice>(&index.node)) {
      const auto sliced = TRY_EXPECTED(slice_level(expression, node, *slice, ctx, receiver, indexed, result));
      result = sliced;
      // A slice is a value of its own and not a part of the container, so the levels read on the
      // way to it must not be used to store it back.
      if (levels != nullptr) levels->clear();
      break;
    }
    // Arrays are indexed by U64, maps by their declared index type.
    CodegenType key_type(TypeKind::U64);
    if (indexed.is(TypeKind::Map)) {
      key_type = indexed.index_type();
    } else if (!indexed.is(TypeKind::Array)) {
      // Reached at a deeper level too: with xs an array of U64, xs[0][1] fails at the second
      // index, because the first already gave a U64.
      return placed(not_subscriptable(indexed), index.location);
    }
    const CodegenType expected[] = {key_type};
    const auto key = TRY_EXPECTED(compile_single(index, ctx, receiver, expected, index.location));
    auto passed = register_type(ctx.module, key);
    // The expected type passed above is only handed to the expression compiler; this comparison
    // enforces it. A map keyed by String refuses a U64 key here.
    if (passed != key_type) {
      return placed(
          CompileError(Kind::TypeMismatch, fmt::format("expected type {}, passed {}", key_type.text(), passed.text())),
          index.location);
    }
    const RegisterId r = create_register(ctx.module, element, level);
    emit<InstructionKind::Getidx>(ctx.builder(), r, result, key);
    // Recorded before result moves on: the holder is the register that was read from, not the one
    // just filled.
    if (levels != nullptr) levels->push_back({result, key});
    result = r;
    indexed = element;
  }
  return ExprRegisters{result};
}

// codegen_subscript handles a slice index itself and does not compile it as an expression, so a
// slice that arrives here is always an error.
ExprResult codegen_slice(const LocatedExpr& expression) {
  return placed(CompileError(Kind::InvalidType, "slice can't be used as expression outside of [index]"),
                expression.location);
}

// Tests the levels one after another and leaves a Bool. Each level that lacks its key jumps to one
// shared label, so later indexes are not evaluated once a level has failed. The last level is
// tested but not read.
ExprResult codegen_haskey(const LocatedExpr& expression, const e::Haskey& node, const FunctionContext& ctx,
                          std::optional<RegisterId> receiver) {
  const auto* subscript = std::get_if<e::Subscript>(&node.value->node);
  if (subscript == nullptr) {
    return placed(CompileError(Kind::InvalidType,
                               fmt::format("inclusivity operator ? can only be used on maps and v/arrays, not on '{}'",
                                           diagnostics::debug::debug_text(node.value->node))),
                  expression.location);
  }
  if (subscript->index.empty()) {
    return placed(CompileError(Kind::MissingIndex,
                               fmt::format("inclusivity operator ? needs an index on collection '{}'", subscript->map)),
                  expression.location);
  }
  auto variable = find_variable(ctx.module, ctx.function, subscript->map);
  if (!variable) return unplaced(variable.error());
  auto own = variable_register(ctx.module, ctx.function, variable_id(**variable));
  auto own_type = register_type(ctx.module, own);

  // One register serves every level and the final answer. Its meaning flips on the way: after each
  // level's Not it is true when the key is missing.
  const RegisterId present = create_register(ctx.module, CodegenType(TypeKind::Bool), std::nullopt);
  const LabelId missing = create_label(ctx.module);
  const LabelId end = create_label(ctx.module);
  const RegisterId jump = create_register(ctx.module, CodegenType(TypeKind::Address), std::nullopt);

  RegisterId container = own;
  CodegenType type = own_type;
  for (std::size_t i = 0; i < subscript->index.size(); ++i) {
    const LocatedExpr& index = subscript->index[i];
    // The levels after the first may be skipped: a variable register they
    // make must not stay bound past the test, where it may hold nothing.
    if (i == 1) open_block(ctx.module, ctx.function);
    // `present` first holds whether this level misses its key.
    LocatedResult<RegisterId> key;
    if (type.is(TypeKind::Map)) {
      const CodegenType expected[] = {type.index_type()};
      key = compile_single(index, ctx, receiver, expected, expression.location);
      if (!key) return std::unexpected(std::move(key.error()));
      // Asks for the key without reading the element, so a missing key becomes an answer instead
      // of a read.
      emit<InstructionKind::Haskey>(ctx.builder(), present, container, *key);
    } else if (type.is(TypeKind::Array)) {
      const RegisterId length = create_register(ctx.module, CodegenType(TypeKind::U64), std::nullopt);
      // A declared length is known while compiling and loaded as a constant; only an array without
      // one is measured at run time.
      if (auto declared = type.array_length()) {
        load_constant(ctx.module, ctx.function, CodegenConstant::u64(*declared), length);
      } else {
        emit<InstructionKind::Sizeof>(ctx.builder(), length, container);
      }
      key = compile_single(index, ctx, receiver, {}, expression.location);
      if (!key) return std::unexpected(std::move(key.error()));
      // An index is present when it is below the length: with length 3, index 2 is present and
      // index 3 is missing.
      emit<InstructionKind::Lt>(ctx.builder(), present, *key, length);
    } else {
      return placed(CompileError(Kind::InvalidType,
                                 fmt::format("inclusivity operator ? can only be used on maps and v/arrays, not on "
                                             "type '{}'",
                                             type.text())),
                    expression.location);
    }
    // The conditional jump is taken on true, so the answer is turned into "missing" first.
    emit<InstructionKind::Not>(ctx.builder(), present, present);
    emit_jumpi(ctx.builder(), present, jump, missing);

    // Runs only past the jump, when the key is known to be there, so this Getidx does not meet a
    // missing key. The element then becomes the container for the next index.
    if (i + 1 < subscript->index.size()) {
      const CodegenType element = element_of(type);
      const RegisterId inner = create_register(ctx.module, element, std::nullopt);
      emit<InstructionKind::Getidx>(ctx.builder(), inner, container, *key);
      container = inner;
      type = element;
    }
  }
  // The same condition under which the loop reached its second index and opened the block, so
  // opening and closing stay paired.
  if (subscript->index.size() > 1) {
    close_block(ctx.module, ctx.function);
  }
  const FunctionBuilder builder = ctx.builder();
  // Falling through means no level was missing: present is false here and this Not makes it true.
  // The jump then skips the second Not, which would undo it.
  emit<InstructionKind::Not>(builder, present, present);
  emit_jump(builder, jump, end);
  emit<InstructionKind::Dest>(builder, missing);
  // Control gets here only from a level's jump, with present true for "missing"; this turns it
  // into the answer false. Both paths meet at end with the result in the same register.
  emit<InstructionKind::Not>(builder, present, present);
  emit<InstructionKind::Dest>(builder, end);
  return ExprRegisters{present};
}

}  // namespace codegen::compiler
