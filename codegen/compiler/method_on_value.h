#pragma once
// A standard method called on a value that is no object
// (`text.HasPrefix(prefix: p)`): the method must exist for the value's
// type, and the call must have as many arguments as it has parameters, each
// named like its parameter. An argument may go unnamed when its value is no
// bare name, or a bare name spelled like the parameter.
//
//   check_argument_names("HasPrefix", {"prefix"}, <(p)>);
//   // InvalidArgument "no argument name provided for argument prefix at position 0"
#include <string>
#include <string_view>
#include <vector>

#include "codegen/compiler/function_context.h"
#include "codegen/compiler/names.h"
#include "codegen/module.h"
#include "parser/ast_expr.h"

namespace codegen::compiler {

// A builtin's special name ("__len__") or a standard method of the type.
bool is_value_method(const CodegenType& type, std::string_view name);

// InvalidArgument "standard function M requires N arguments, called with K";
// else every name complaint, in position order, joined by "; " into one
// InvalidArgument.
CompileResult<void> check_argument_names(std::string_view method, const std::vector<std::string>& parameters,
                                         const std::vector<parser::CallArg>& args);

// The method `name` (is_value_method) called on `object` of type `type`:
// its arguments checked (errors placed at `at`), then the call compiled;
// the call's results.
ExprResult call_value_method(const FunctionContext& ctx, RegisterId object, const CodegenType& type,
                             std::string_view name, const std::vector<parser::CallArg>& args, diagnostics::Location at);

}  // namespace codegen::compiler
