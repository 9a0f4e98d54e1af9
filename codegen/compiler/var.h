#pragma once
// Variable declarations inside a function body: each declared name becomes
// a variable of the current block, held in a register of its own.
//
//   var m Map[String]U64     // codegen_var_def: LoadPtr p TypeDef(k); Make m p
//   var t U64 = a * 3        // codegen_var_assign: Mul r a three; Copy t r
//   x = 5                    // (x undeclared) codegen_var binds x to a register
//
// A name never shadows: a variable the function already sees under the
// name, or a module constant of it, refuses the declaration ("variable 'x'
// is already declared"; the two statements that declare with a type say
// "aslready"; "constant 'X' is already defined"). Nothing is undone after
// an error: names declared before it stay, with their code. A name that
// may not be declared is refused at its own place, each such name once; the
// line's other names are still declared, so that later lines using them are
// not refused as well.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/compiler/function_context.h"
#include "codegen/module.h"
#include "parser/ast_expr.h"
#include "parser/ast_types.h"

namespace codegen::compiler {

// A variable without type. With a register, the variable is bound to it;
// without, a register is made for it. Nothing is emitted.
CompileResult<void> codegen_var(const FunctionContext& ctx, std::string_view name, std::optional<RegisterId> reg);

// Variables of a declared type, each given its zero value: an empty map or
// array (a variable-length one made with a zero U64 length), a new object
// of a class, or a primitive's zero. `name_starts` holds where each name
// starts (none: the refusals of names have no place). Stops at the first
// error that is not a refused name.
diagnostics::LocatedResult<void> codegen_var_def(const FunctionContext& ctx, const std::vector<std::string>& names,
                                                 std::span<const diagnostics::Location> name_starts,
                                                 const parser::TypeExpr& type);

// Variables given a value: the one result of the value goes to every name,
// or the i-th of several to the i-th name; a call without outputs is
// compiled with the names as its outputs. With a declared type the value
// must have it, or be Null (the variable takes the declared type), or be an
// integer constant of a type no wider (the variable keeps the constant's
// type). A refused name is placed where it starts (at the value when
// `name_starts` is empty), the value still compiled for the other names;
// type errors are placed at the value; those of the lookups and emitters
// have no place.
diagnostics::LocatedResult<void> codegen_var_assign(const FunctionContext& ctx, const std::vector<std::string>& names,
                                                    std::span<const diagnostics::Location> name_starts,
                                                    const std::optional<parser::TypeExpr>& type,
                                                    const parser::LocatedExpr& value);

}  // namespace codegen::compiler
