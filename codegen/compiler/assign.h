#pragma once
// Statements that give variables new values: `a, b = v, w`, `x += v` and
// the other in-place operators, `x++` and `x--`.
//
//   x = x + 1     // Incr x: no store, the value is made where it is kept
//   x = y + 2     // Add r y two; Copy x r
//   x += y        // Add r x y; Copy x r
//
// A return variable is never read, so the in-place forms, which read the
// variable they change, do not apply to it. Errors without a place get the
// statement's from the dispatcher.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/compiler/function_context.h"
#include "codegen/module.h"
#include "parser/ast_expr.h"

namespace codegen::compiler {

// What an assignment knows of one target before any value is compiled.
struct AssignTarget {
  // Absent for an expression target whose register holds no variable.
  std::optional<VariableId> variable;
  // The type a value stored there must have; the values expect it.
  CodegenType ty;
  const parser::LocatedExpr* target = nullptr;
  // Empty for a target without a variable name.
  std::string name;
  // Holds the target's current value; none for a field, whose path is
  // compiled at its store.
  std::optional<RegisterId> reg;
  // The name was unknown and this statement declared it.
  bool declared_here = false;
};

// The type of a value reached through fields, elements and entries of a
// variable or of `self`, known without compiling anything; none where a
// part is anything else or would be refused (compiling it then says why).
std::optional<CodegenType> held_type(const FunctionContext& ctx, const parser::LocatedExpr& expression);
// The same for a field `object.name`; none for anything else.
std::optional<CodegenType> field_target_type(const FunctionContext& ctx, const parser::LocatedExpr& target);

// Resolves the targets, compiles the values (each expecting the types of
// the targets from its own on), and stores each result into its target
// unless it is there already, left to right; a target's path and keys are
// compiled at its store (`k, ys[k] = 1, 5` stores into ys[1]). All values
// are read before the first store (`p, q = q, p` swaps): a class, array or
// map value is copied at its read when a later value may change it (a call
// given what it shares, a level set in its holder), and before the stores
// when a store before its own, or its target's path, may; an element or
// an entry stored alone is the value itself, also when its index calls
// (`xs[(v)<- tick(c: c)] = c` stores c as tick counted it). A value that
// is a call without outputs takes the targets' names as its outputs.
// InvalidTarget "can't assign <values> values to <targets> targets" and,
// for a name unknown before unless the value makes it (Make),
// VariableNotFound: both at the first target.
diagnostics::LocatedResult<void> codegen_assign(const FunctionContext& ctx,
                                                const std::vector<parser::LocatedExpr>& targets,
                                                const std::vector<parser::LocatedExpr>& values);

// `target op= value`: with a literal 1 on a plain name, Incr, Decr, Zero or
// nothing; else the target's path and keys are compiled once and its value
// read, then the value compiled, and the operation's result stored where
// the target was read (`a[i] += v` is `t = i; a[t] = a[t] + v`).
diagnostics::LocatedResult<void> codegen_aug_assign(const FunctionContext& ctx, const parser::LocatedExpr& target,
                                                    parser::BinOperator op, const parser::LocatedExpr& value);

// `x++` (`increment`) or `x--` on the register of a numeric variable; a
// subscript works on its collection, so it is refused. InvalidType "++ can
// only be used on numeric types, not: <type>" (or "--") at the target.
diagnostics::LocatedResult<void> codegen_incr_decr(const FunctionContext& ctx, const parser::LocatedExpr& target,
                                                   bool increment);

}  // namespace codegen::compiler
