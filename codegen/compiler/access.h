#pragma once
// Reading parts of values: a field of an object or a method called on a
// value (`p.x`, `t.HasPrefix(prefix: q)`), an element of a map or array
// variable at any depth or a slice of a text or array (`m[k]`, `n[1]["x"]`,
// `s[1:3]`), and whether every key of a subscript chain is present (`m[k]?`).
//
//   p.x        Getfld r p 0                       r of the field's type
//   m["a"]     Getidx r m k                       k compiled as the map's key type
//   xs[2:]     Sizeof hi xs; Slice r xs lo hi
//   m["a"]?    Haskey a m k; Not a a; LoadPtr j Label(miss); Jumpi j a;
//              Not a a; LoadPtr j Label(end); Jump j; Dest miss; Not a a; Dest end
//
// Every case takes its node (with its place) and the expression frame. The
// variable's own register is only read.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "codegen/compiler/function_context.h"
#include "codegen/compiler/names.h"
#include "codegen/module.h"
#include "parser/ast_expr.h"

namespace codegen::compiler {

// What one subscript of a map or array reaches; any other type stays.
CodegenType element_of(const CodegenType& type);

// Where a part of a value was read from: the element at `key`, or without a
// key the field at `slot`, of `holder`. A store into the part writes it back
// there, since a part never set reads as a fresh value that nothing holds.
struct ReadLevel {
  RegisterId holder;
  std::optional<RegisterId> key;
  std::uint8_t slot = 0;
};

// A value and the levels it was read through, outermost first: none for a
// value that is no field, element or entry of another.
struct HeldValue {
  RegisterId reg;
  std::vector<ReadLevel> levels;
};

// Compiles a value that a statement may change or store into: a field of
// a field, an element or entry at any depth, or any other expression (then
// without levels). A result of other than one register is refused at
// `single_at`.
//
//   m.leaf      Getfld r m 0                       levels {m, slot 0}
//   xs[i].leaf  Getidx t xs i; Getfld r t 0        levels {xs, key i}, {t, slot 0}
diagnostics::LocatedResult<HeldValue> codegen_held_value(const parser::LocatedExpr& expression,
                                                         const FunctionContext& ctx, std::optional<RegisterId> receiver,
                                                         std::span<const CodegenType> expected_types,
                                                         diagnostics::Location single_at);

// Writes `part` into the innermost level's holder, then each holder into
// the one that holds it: a store through levels lands also where a level
// was never set, which reads as a fresh value that nothing holds.
void write_back_levels(const FunctionContext& ctx, const std::vector<ReadLevel>& levels, RegisterId part);

// Sets each level read into its holder, the outermost first: a level never
// set is held from now on (an entry is in its map), so the value handed on
// is the one its holder holds and a change made to it through any path is
// seen through every other. A level already set is set to itself.
//
//   xs[i].leaf  Getidx t xs i; Getfld r t 0; Setidx xs i t; Setfld t 0 r
void hold_levels(const FunctionContext& ctx, const HeldValue& held);

// A field of a value or an element or entry of a variable: a read that
// may reach a part of another value (a slice never does).
bool is_level_read(const parser::LocatedExpr& expression);

// A field of a class object, a class method (compiled as a call of the
// object's class with the object as receiver, the levels it was read
// through held first), or a standard method of the
// value's type after its arguments' count and names are checked.
ExprResult codegen_attribute(const parser::LocatedExpr& expression, const parser::expr::Attribute& node,
                             const FunctionContext& ctx, std::optional<RegisterId> receiver,
                             std::span<const CodegenType> expected_types);

// codegen_attribute once its object is compiled into `object`; a field read
// adds its level to `levels` when given.
ExprResult codegen_attribute_of(const parser::LocatedExpr& expression, const parser::expr::Attribute& node,
                                const FunctionContext& ctx, RegisterId object,
                                std::span<const CodegenType> expected_types, std::vector<ReadLevel>* levels = nullptr);

// Each level's key has the key type of the map (U64 for an array) and the
// result of a level is bound to a temporary variable; a slice (a text of a
// text, a []T of any array of T) must be the last level. `levels`, when
// given, receives the levels read, outermost first; none for a chain that
// ends in a slice, which is a value of its own.
ExprResult codegen_subscript(const parser::LocatedExpr& expression, const parser::expr::Subscript& node,
                             const FunctionContext& ctx, std::optional<RegisterId> receiver,
                             std::vector<ReadLevel>* levels = nullptr);

// A slice is only meaningful inside brackets: always refused here.
ExprResult codegen_slice(const parser::LocatedExpr& expression);

// True exactly when every map level holds its key and every array level's
// index is below the array's length; the first missing level jumps out.
ExprResult codegen_haskey(const parser::LocatedExpr& expression, const parser::expr::Haskey& node,
                          const FunctionContext& ctx, std::optional<RegisterId> receiver);

}  // namespace codegen::compiler
