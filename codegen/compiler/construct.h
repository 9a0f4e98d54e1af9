#pragma once
// Making values of composite types: array and map literals, `make` (a zero
// value, or an array of a run-time length), `build` (a typed register with
// nothing emitted) and class literals. Composite values come from a type
// descriptor (a typedef or a class) by LoadPtr and Make or Vmake; primitive
// ones by Pmake.
//
//   []U64{1, 2}        LoadPtr p TypeDef(t); Make r p; <2> c; Grow r c;
//                      Pmake i; <1> e; Setidx r i e; Incr i; <2> f; Setidx r i f
//   make([]U64, n)     LoadPtr p TypeDef(t); Vmake r p n
//   Point{x: 1}        LoadPtr p Class(Point); Make r p; <1> v; Setfld r 0 v
//
// Every case takes its node (with its place) and the expression frame, and
// answers the one register that holds the new value.
#include <optional>
#include <span>
#include <string_view>

#include "codegen/compiler/function_context.h"
#include "codegen/compiler/names.h"
#include "codegen/module.h"
#include "parser/ast_expr.h"

namespace codegen::compiler {

// Whether the parts of a new value are compiled as they read, or as values
// handed on (codegen_shared_value): the new value is itself handed on, so
// it shares its parts with their holders.
enum class Parts { Read, Held };

// Elements take the literal's own expected types and must have the element
// type; a sized literal has as many elements as its size, or none.
ExprResult codegen_array(const parser::LocatedExpr& expression, const parser::expr::Array& node,
                         const FunctionContext& ctx, std::optional<RegisterId> receiver,
                         std::span<const CodegenType> expected_types, Parts parts = Parts::Read);
// Keys and values compiled as, and required to be, the map's types.
ExprResult codegen_map(const parser::expr::Map& node, const FunctionContext& ctx, std::optional<RegisterId> receiver,
                       Parts parts = Parts::Read);
// A primitive value takes its one argument as is, whatever its type; a class
// object is not made; an unsized array takes its one argument as length.
ExprResult codegen_make(const parser::LocatedExpr& expression, const parser::expr::Make& node,
                        const FunctionContext& ctx, std::optional<RegisterId> receiver,
                        std::span<const CodegenType> expected_types);
// The type written, or named by the first argument.
ExprResult codegen_build(const parser::LocatedExpr& expression, const parser::expr::Build& node, CodegenModule& module);
// The fields set in written order, each value of its field's type; the
// function depends on the class.
ExprResult codegen_struct(const parser::LocatedExpr& expression, const parser::expr::Struct& node,
                          const FunctionContext& ctx, Parts parts = Parts::Read);

}  // namespace codegen::compiler
