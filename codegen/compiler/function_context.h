#pragma once
// Where the statement and expression compilers write: one value passed down
// from the function body to every leaf instead of its four parts.
//
//   FunctionContext ctx{module, method, "Token", token};  // a method of Token
//   codegen_stmt(statement, ctx);
//   codegen_expr(value, ctx.in_class("Wallet"), wallet, {});  // wallet.get()
#include <optional>
#include <string_view>

#include "codegen/module.h"

namespace codegen::compiler {

struct FunctionContext {
  CodegenModule& module;
  // The function whose code is written.
  FunctionId function;
  // The class whose methods a call with a receiver names: the function's
  // own class in its body, the object's class in an expression on an
  // object; "/" outside any class.
  std::string_view class_path;
  // The class the function is a method of; none for a function of the module.
  std::optional<ClassId> cls;

  // The same function, calls resolved in another class.
  FunctionContext in_class(std::string_view path) const { return {module, function, path, cls}; }
  FunctionBuilder builder() const { return function_builder(module, function); }
};

}  // namespace codegen::compiler
