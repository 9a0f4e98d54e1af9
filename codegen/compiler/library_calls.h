#pragma once
// The cryptographic library functions: written like calls of the module's
// own functions, executed by the VM's builtin library, which CallB reaches
// by the function's library pointer.
//
//   sha256(data: d)   // Cargs A; Setfld A,0,d; LoadPtr P,Constant(0);
//                     // CallB O,P,A; Getfld h,O,0           -> [h: U256]
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codegen/compiler/function_context.h"
#include "codegen/compiler/names.h"
#include "codegen/module.h"
#include "parser/ast_expr.h"

namespace codegen::compiler {

struct LibraryFunction {
  std::string name;
  std::vector<std::pair<std::string, CodegenType>> parameters;
  std::vector<std::pair<std::string, CodegenType>> returns;
  // The builtin's address in the VM's library.
  std::uint64_t library_pointer = 0;

  friend bool operator==(const LibraryFunction&, const LibraryFunction&) = default;
};

// The four rows, in order: sha256, keccak, blake2b, sigverify.
const std::vector<LibraryFunction>& library_functions();

// The row of that exact name (case-sensitive, whole text), if any.
const LibraryFunction* crypto_builtin_functions(std::string_view name);
bool is_crypto_builtin(std::string_view name);
// The row's parameter names in order; InvalidFunction "<name> is not a
// builtin function" without a place.
diagnostics::LocatedResult<std::vector<std::string>> find_crypto_builtin(std::string_view name);

// Compiles a call of a library function. The argument expressions come in
// the order written, without their names, as many as the function has
// parameters (the caller checks names and count). Each argument must give
// one register of its parameter's type ("expected type 'bytes' for argument
// 'data', called with type 'u64'" at the argument); the results are one
// register per return, in order.
ExprResult codegen_builtin_call(const FunctionContext& ctx, std::string_view name,
                                const std::vector<parser::LocatedExpr>& arguments);

}  // namespace codegen::compiler
