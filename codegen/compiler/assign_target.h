#pragma once
// Storing one value into one assignment target: a variable, a field of an
// object, or an element of a map or array variable reached through one or
// more subscripts. Assignments store each value here, and calls each
// output they hand to a target; `t op= v` reads its target first and
// stores where it read.
//
//   x = v            Copy x v (x takes v's type when it had none)
//   p.f = v          Copy t v; Setfld p, slot of f, t
//   p.q.f = v        Getfld r p q; Copy t v; Setfld r, slot of f, t; Setfld p q r
//   a[i][j] = v      Getidx r a i; Setidx r j v; Setidx a i r
//   m[k1][k2] = v    Getidx r m k1; Setidx r k2 v; Setidx m k1 r
//
// The subscripts are compiled from the outermost in, each just before the
// instruction that uses it, a map's keys expecting its key type. Every
// level read on the way is written back into its holder after the store,
// the innermost first: a level never set reads as a fresh value that
// nothing else holds. A subscript on a value that is neither a map nor an
// array is refused at that subscript; a field takes only a value of its
// own type.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "codegen/compiler/access.h"
#include "codegen/compiler/function_context.h"
#include "codegen/module.h"
#include "diagnostics/debug_text.h"
#include "parser/ast_expr.h"

namespace codegen::compiler {

// Where a stored value comes from: a register, or output `position` of a
// call's result list.
struct SlotOrRegister {
  RegisterId reg;
  std::optional<std::uint8_t> position;

  static SlotOrRegister of_register(RegisterId reg) { return {reg, std::nullopt}; }
  static SlotOrRegister of_slot(RegisterId outputs, std::uint8_t position) { return {outputs, position}; }
  bool is_slot() const { return position.has_value(); }

  friend bool operator==(const SlotOrRegister&, const SlotOrRegister&) = default;
};

// `Register(RegisterId(3))`, `Slot(RegisterId(4), 1)`.
void debug_fmt(diagnostics::debug::Writer& w, const SlotOrRegister& source);

// Stores the source into the target. `variable` is the variable a Name or
// Subscript target names; none for a field target, whose object expression
// is compiled expecting `value_type`. Errors of the target's shape and
// types are placed at the target, the object or the subscript they concern;
// errors of the lookups, the binding and the emitters have no place; those
// of the expressions come as compiled.
diagnostics::LocatedResult<void> codegen_assign_target(const FunctionContext& ctx, const parser::LocatedExpr& target,
                                                       std::optional<VariableId> variable, const SlotOrRegister& source,
                                                       const CodegenType& value_type);

// A target read before a value is stored into it (`t op= v`): its path
// (objects, keys, middle levels) compiled once, and its current value.
struct ReadTarget {
  const parser::LocatedExpr* target = nullptr;
  // The variable a Name or Subscript target names.
  std::optional<VariableId> variable;
  RegisterId current;
  // The levels read, outermost first, the last one the target's own; none
  // for a name, nor for a target that a store compiles again (a slice).
  std::vector<ReadLevel> levels;
  // The last level is a field.
  bool field = false;
};

// Reads the target as an expression does, keeping the levels read.
diagnostics::LocatedResult<ReadTarget> codegen_read_target(const FunctionContext& ctx,
                                                           const parser::LocatedExpr& target,
                                                           std::optional<VariableId> variable);

// Stores `value` where the read found the target's value, with the checks
// of codegen_assign_target, and writes each level back. With `walk_again`
// (a call ran since the read, which may have given a level a new value)
// the levels are read again with the same keys first, so the store lands
// in what the path reaches now and leaves the callee's value in place.
diagnostics::LocatedResult<void> codegen_store_read_target(const FunctionContext& ctx, const ReadTarget& read,
                                                           RegisterId value, const CodegenType& value_type,
                                                           bool walk_again = false);

}  // namespace codegen::compiler
