#pragma once
// Calls of the module's own functions and of class methods. The arguments
// travel in one CallArgs register (Cargs, then one Setfld per argument, a
// method's receiver in field 0); the callee's outputs land in a second one,
// read back by position.
//
//   f(a: x, b: y)       Cargs A; Setfld A,0,x; Setfld A,1,y;
//                       LoadPtr Q,Routine(f); CallR O,Q,A
//   obj.m(a: x)         Cargs A; Setfld A,0,obj; Setfld A,1,x; CallM O,<code of m>,A
//
// Arguments are matched by name, in the order of the parameters: a bare
// variable passes the parameter of its own name, any other value is
// written `name: value`. A callee with returns is called with as many
// output names, `(a, b)<- f(...)`.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/compiler/function_context.h"
#include "codegen/module.h"
#include "parser/ast_expr.h"

namespace codegen::compiler {

// The function called, its signature, and the CallArgs register that
// receives its outputs (still without slot types: whoever reads the outputs
// adds them).
struct EmittedCall {
  FunctionId callee;
  RegisterId outputs;
  FunctionSignature signature;

  friend bool operator==(const EmittedCall&, const EmittedCall&) = default;
};

// Compiles a call expression. Without a receiver the name is a function of
// the module; with one, a method of the context's class path (whose first
// parameter must be `self`). A builtin's name or special name (`len`,
// `__len__`) calls the class's special method. Errors of the call's shape
// and arguments are placed at the called name, those of an argument value
// at the argument; the function lookup's and the emitters' have no place.
diagnostics::LocatedResult<EmittedCall> codegen_call(const FunctionContext& ctx, const parser::LocatedExpr& call,
                                                     std::optional<RegisterId> receiver);

// A call statement: the call, then output j stored into target j. The
// callee must be local; with outputs the targets are named like the
// callee's returns, in order; without outputs the callee returns nothing
// and there are no targets. These errors are placed at the call; a target
// naming no variable is placed at the target.
diagnostics::LocatedResult<void> codegen_call_stmt(const FunctionContext& ctx,
                                                   const std::vector<parser::LocatedExpr>& targets,
                                                   const std::vector<std::string>& outputs,
                                                   const parser::LocatedExpr& call, std::optional<RegisterId> receiver);

// InvalidFunction "only local functions can be called, 'g' is 'invokable'"
// at the call for a callee of any other kind.
diagnostics::LocatedResult<void> check_local_callee(const CodegenModule& module, FunctionId callee,
                                                    diagnostics::Location at);

}  // namespace codegen::compiler
