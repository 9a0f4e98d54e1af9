/*
 * Compiles the literals and built-in calls that make new values, each into one result register. A
 * case resolves the written type, creates the register, emits the instruction that makes the value
 * where one is needed, then compiles the parts and stores them one by one. An element, key, map
 * value or field must have exactly the declared type, and a mismatch is reported at that part.
 * Literals also track whether their parts are unshared, and the new value is marked unshared only
 * if each part is.
 */
#include "codegen/compiler/construct.h"

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "codegen/binding.h"
#include "codegen/compiler/call_args.h"
#include "codegen/compiler/class.h"
#include "codegen/compiler/expr_parts.h"
#include "codegen/compiler/held.h"
#include "codegen/compiler/located.h"
#include "codegen/dependencies.h"
#include "codegen/emit.h"
#include "codegen/load_constant.h"
#include "codegen/lookup.h"
#include "codegen/module_variables.h"
#include "codegen/typedefs.h"
#include "codegen/variable_registers.h"
#include "support/error.h"

namespace codegen::compiler {
namespace {

using Kind = CompileError::Kind;
using diagnostics::LocatedResult;
using parser::LocatedExpr;
namespace e = parser::expr;

// The type a type expression denotes, through a variable record that no
// block takes in.
CompileResult<Variable> resolve(const CodegenModule& module, const parser::TypeExpr& type) {
  return create_variable(module, "", type);
}

// A register for the new value, bound to a temporary variable of its type.
RegisterId temporary_register(CodegenModule& module, const Variable& record) {
  const VariableId holder = add_temporary_variable(module, record.value);
  return create_register(module, variable_datatype(record), holder);
}

// LoadPtr p TypeDef(t); Make r p (Vmake r p length with a length).
void make_from_typedef(const FunctionContext& ctx, RegisterId r, TypedefId t,
                       std::optional<RegisterId> length = std::nullopt) {
  const RegisterId pointer = pointer_register(ctx.module);
  const FunctionBuilder builder = ctx.builder();
  if (length) {
    emit_vmake_typedef(builder, r, pointer, *length, t);
  } else {
    emit_make_typedef(builder, r, pointer, t);
  }
}

CompileError invalid_type(std::string text) { return CompileError(Kind::InvalidType, std::move(text)); }

// Both ways answer a single register. The caller chooses single_at, the place handed on for a part
// with another number of results: the whole literal for arrays and classes, the key or value
// itself for maps.
LocatedResult<RegisterId> compile_part(Parts parts, const LocatedExpr& part, const FunctionContext& ctx,
                                       std::optional<RegisterId> receiver, std::span<const CodegenType> expected,
                                       diagnostics::Location single_at) {
  if (parts == Parts::Held) return codegen_shared_value(part, ctx, receiver, expected, single_at);
  return compile_single(part, ctx, receiver, expected, single_at);
}

}  // namespace

// Each element is compiled with the element type as its one expected type, so in []U64{1, 2} the
// literals take U64 from it. The expected types of the whole literal are not used, because its
// type is written in front of it.
ExprResult codegen_array(const LocatedExpr& expression, const e::Array& node, const FunctionContext& ctx,
                         std::optional<RegisterId> receiver, std::span<const CodegenType> /*expected_types*/,
                         Parts parts) {
  if (!node.element_type) {
    return placed(invalid_type("Missing array type before the list of literals"), expression.location);
  }
  const std::uint64_t count = node.elts.size();
  // A declared size of 3 accepts 0 or 3 elements; with 2 elements the error carries both the 3 and
  // the 2.
  if (node.declared_size && count != 0 && count != *node.declared_size) {
    return placed(CompileError::invalid_array_length(*node.declared_size, count), expression.location);
  }
  auto record = resolve(ctx.module, parser::type::Array{node.declared_size, *node.element_type});
  if (!record) return unplaced(record.error());
  const CodegenType array = variable_datatype(*record);
  const CodegenType element = array.element_type();
  const RegisterId r = temporary_register(ctx.module, *record);
  make_empty_container(ctx.module, ctx.function, r, pointer_register(ctx.module), array);
  // An empty literal ends here, so neither an index register nor a Grow is made for it.
  if (count == 0) {
    mark_unshared(ctx.module, r);
    return ExprRegisters{r};
  }

  const RegisterId index = create_register(ctx.module, CodegenType(TypeKind::U64), std::nullopt);
  bool unshared_parts = true;
  // Only an array without a declared size is grown, once and before the first Setidx: for two
  // elements the constant 2 is loaded and Grow takes it as the length.
  if (!node.declared_size) {
    auto length = load_constant(ctx.module, ctx.function, CodegenConstant::u64(count), std::nullopt);
    emit<InstructionKind::Grow>(ctx.builder(), r, length);
  }
  for (std::size_t p = 0; p < count; ++p) {
    // One index register serves the whole literal, so the elements must be stored in order: Pmake
    // starts it at 0 and Incr steps it, giving 0, 1, 2 for three elements. An element that is
    // itself an array literal counts in an index register of its own.
    if (p == 0) {
      emit<InstructionKind::Pmake>(ctx.builder(), index);
    } else {
      emit<InstructionKind::Incr>(ctx.builder(), index);
    }
    const LocatedExpr& elt = node.elts[p];
    const CodegenType place[] = {element};
    const auto value = TRY_EXPECTED(compile_part(parts, elt, ctx, receiver, place, expression.location));
    auto type = register_type(ctx.module, value);
    if (type != element) {
      return placed(invalid_type(fmt::format("can't assign {}-th element of type {} to array of type {}", p,
                                             type.text(), element.text())),
                    elt.location);
    }
    emit<InstructionKind::Setidx>(ctx.builder(), r, index, value);
    // One shared element settles it for the whole array: later elements cannot turn the flag back
    // to true, and the array is then left unmarked.
    unshared_parts = unshared_parts && holds_unshared_value(ctx.module, value);
  }
  if (unshared_parts) mark_unshared(ctx.module, r);
  return ExprRegisters{r};
}

ExprResult codegen_map(const e::Map& node, const FunctionContext& ctx, std::optional<RegisterId> receiver,
                       Parts parts) {
  // The value type is resolved before the key type, so when both are bad the value's error is the
  // one reported.
  auto values = resolve(ctx.module, *node.value_type);
  if (!values) return unplaced(values.error());
  auto keys = resolve(ctx.module, *node.index_type);
  if (!keys) return unplaced(keys.error());
  const CodegenType value_type = variable_datatype(*values);
  const CodegenType key_type = variable_datatype(*keys);
  // The value type comes first in this call, although a pair is written and compiled key first.
  const CodegenType map = CodegenType::map(value_type, key_type);
  const RegisterId r = create_register(ctx.module, map, std::nullopt);
  make_empty_container(ctx.module, ctx.function, r, pointer_register(ctx.module), map);
  bool unshared_parts = true;

  // Each side compiled as the map's type for it, and required to have it.
  const auto side = [&](const LocatedExpr& expr, const CodegenType& type,
                        std::string_view what) -> LocatedResult<RegisterId> {
    const CodegenType expected[] = {type};
    auto reg = compile_part(parts, expr, ctx, receiver, expected, expr.location);
    if (!reg) return reg;
    auto passed = register_type(ctx.module, *reg);
    if (passed != type) {
      // A value of the wrong type is reported as a "key" too.
      return placed(invalid_type(fmt::format("can't use key of type {} for map {} of type {}", passed.text(), what,
                                             type.text())),
                    expr.location);
    }
    return reg;
  };
  // Pairs are stored in written order. Keys are not compared with each other here, so each pair
  // gets its own Setidx.
  for (const auto& [key_expr, value_expr] : node.elts) {
    const auto key = TRY_EXPECTED(side(key_expr, key_type, "index"));
    const auto value = TRY_EXPECTED(side(value_expr, value_type, "value"));
    emit<InstructionKind::Setidx>(ctx.builder(), r, key, value);
    unshared_parts = unshared_parts && holds_unshared_value(ctx.module, key) && holds_unshared_value(ctx.module, value);
  }
  if (unshared_parts) mark_unshared(ctx.module, r);
  return ExprRegisters{r};
}

// The result register is created first and filled according to its type: Pmake for a primitive, no
// instruction for a class, Make or Vmake through the typedef for the rest. The expected types go
// to the argument and play no part in choosing the type that is made.
ExprResult codegen_make(const LocatedExpr& expression, const e::Make& node, const FunctionContext& ctx,
                        std::optional<RegisterId> receiver, std::span<const CodegenType> expected_types) {
  const parser::TypeExpr* var_type = node.written_type();
  if (!var_type) {
    return placed(invalid_type("make function is missing type as the first argument"), expression.location);
  }
  auto record = resolve(ctx.module, *var_type);
  if (!record) return unplaced(record.error());
  const CodegenType type = variable_datatype(*record);
  const RegisterId r = temporary_register(ctx.module, *record);
  // A zero value, or a primitive copied from the argument: nothing else
  // holds it.
  mark_unshared(ctx.module, r);
  const bool one_argument = node.arguments.size() == 1;
  // Compiled only where it is called, so its instructions land after the Pmake of a primitive but
  // before the Vmake of an unsized array.
  const auto argument = [&]() {
    return compile_single(node.arguments.front(), ctx, receiver, expected_types, expression.location);
  };

  if (is_primitive_type(type)) {
    emit<InstructionKind::Pmake>(ctx.builder(), r);
    if (!one_argument) return ExprRegisters{r};
    const auto value = TRY_EXPECTED(argument());
    emit<InstructionKind::Copy>(ctx.builder(), r, value);
    return ExprRegisters{r};
  }
  if (type.is(TypeKind::Class)) return ExprRegisters{r};

  // The typedef enters the table before a length is compiled.
  auto t = typedef_index(ctx.module, type, ctx.function);
  std::optional<RegisterId> length;
  // A length applies only to an array type that has none of its own; a sized array or a map goes
  // on to a plain Make with length left empty.
  if (one_argument && type.is(TypeKind::Array) && !type.array_length()) {
    const auto n = TRY_EXPECTED(argument());
    length = n;
  }
  make_from_typedef(ctx, r, t, length);
  return ExprRegisters{r};
}

// There are two forms. A type found by written_type is resolved, and its register is bound to a
// temporary variable and marked unshared. Otherwise the first argument must be a plain name, which
// is read as a datatype, and its register gets neither the variable nor the mark.
ExprResult codegen_build(const LocatedExpr& expression, const e::Build& node, CodegenModule& module) {
  if (const parser::TypeExpr* var_type = node.written_type()) {
    auto record = resolve(module, *var_type);
    if (!record) return unplaced(record.error());
    const RegisterId r = temporary_register(module, *record);
    mark_unshared(module, r);
    return ExprRegisters{r};
  }
  // Has to come before the call to front() below, which needs at least one argument.
  if (node.arguments.empty()) {
    return placed(invalid_type("build function is missing type as the first argument"), expression.location);
  }
  const auto* name = std::get_if<e::Name>(&node.arguments.front().node);
  if (name == nullptr) {
    return placed(invalid_type(fmt::format("build function has invalid type as the first argument: {}",
                                           parser::expr_name(node.arguments.front().node))),
                  expression.location);
  }
  auto type = parse_datatype(name->id);
  if (!type) return unplaced(type.error());
  return ExprRegisters{create_register(module, *type, std::nullopt)};
}

// The object is made first and its fields are stored into it afterwards. No receiver is passed to
// the field values, so they are compiled as standing outside the method call that the literal may
// be part of.
ExprResult codegen_struct(const LocatedExpr& expression, const e::Struct& node, const FunctionContext& ctx,
                          Parts parts) {
  auto cls = class_by_name(ctx.module, node.name);
  if (!cls) return unplaced(cls.error());
  const ClassId id = (*cls)->id;
  auto& f = function_by_id(ctx.module, ctx.function);
  // Recorded before the fields are compiled, so a literal without fields gives the dependency too.
  add_class_dependency(f, id);

  const RegisterId r = create_register(ctx.module, CodegenType::class_named(node.name), std::nullopt);
  const RegisterId pointer = pointer_register(ctx.module);
  emit_make_class(ctx.builder(), r, pointer, id);
  bool unshared_parts = true;
  for (const parser::NamedValue& field : node.fields) {
    // The slot comes from the class, not from the written position: with x in slot 0 and y in slot
    // 1, Point{y: 2, x: 1} emits Setfld for slot 1 and then for slot 0. A field name the class
    // lookup rejects ends the literal here.
    auto slot = find_class_field(ctx.module, id, field.name);
    if (!slot) return unplaced(slot.error());
    const CodegenType expected[] = {class_field_at(ctx.module, id, *slot)};
    const RegisterId value =
        TRY_EXPECTED(compile_part(parts, field.value, ctx, std::nullopt, expected, expression.location));
    auto type = register_type(ctx.module, value);
    if (type != expected[0]) {
      return placed(invalid_type(fmt::format("Field '{}' is of type '{}', value of type '{}'", field.name,
                                             expected[0].text(), type.text())),
                    field.value.location);
    }
    emit<InstructionKind::Setfld>(ctx.builder(), r, *slot, value);
    unshared_parts = unshared_parts && holds_unshared_value(ctx.module, value);
  }
  if (unshared_parts) mark_unshared(ctx.module, r);
  return ExprRegisters{r};
}

}  // namespace codegen::compiler
