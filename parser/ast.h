#pragma once
// The syntax tree of one parsed source file: the grammar builds it, the code
// generator and the compiler driver read it. Plain values throughout: kinds
// are std::variant over node structs, recursion goes through Box (copied
// deeply), and every node prints a one-line debug text
// (diagnostics::debug::debug_text) and has a JSON form (parser/ast_json.h).
//
//   parser::type::*      TypeExpr alternatives          (ast_types.h)
//   parser::constant::*  ConstantValue alternatives     (ast_types.h)
//   parser::expr::*      ExprKind alternatives          (ast_expr.h)
//   parser::stmt::*      StmtKind alternatives          (ast_stmt.h)
#include "parser/ast_base.h"
#include "parser/ast_expr.h"
#include "parser/ast_kinds.h"
#include "parser/ast_stmt.h"
#include "parser/ast_types.h"
