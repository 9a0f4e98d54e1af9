#pragma once
// The members of a class: fields and methods declared in the declaration
// pass, method bodies compiled with the function bodies. A method is a
// function of the module whose class text is the class's name and whose
// first argument, `self`, receives the object it is called on.
//
//   class Token:
//       field supply U64             // declare_class_field: slot 0
//       method get(self) -> (v U64): // declare_class_method: Token/get, code 16
//           ...                      // codegen_method: the body
//
// Each takes the class the member stands in; without one the member is
// outside of any class, which is an error.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/module.h"
#include "parser/ast_stmt.h"
#include "parser/ast_types.h"

namespace codegen::compiler {

// Appends the field to the class. ClassError "field statement outside of
// class definition"; a type that names neither a type nor a class of the
// module fails with the class lookup's error; add_field's errors.
CompileResult<void> declare_class_field(CodegenModule& module, std::optional<ClassId> cls, std::string name,
                                        const parser::TypeExpr& type);

// Declares the method: its `self` and other argument variables, its return
// variables, the function (mutating when it has an attribute) and its entry
// in the class's method list. A mutating method depends on the persistent
// state, every method on its class. InvalidArgument when `self` is missing
// ("method needs at least 'self' argument", without place), not first ("the
// first argument in a method must be 'self'", at the first argument) or
// repeated ("'self' can only be the first argument in a method", at the
// repetition); create_function's errors ("method 'get' in class 'Token'").
diagnostics::LocatedResult<void> declare_class_method(CodegenModule& module, std::optional<ClassId> cls,
                                                      const std::string& name, bool has_attribute,
                                                      const std::vector<parser::Located<parser::ArgData>>& args,
                                                      const std::vector<parser::Located<parser::ArgData>>& returns);

// Compiles every statement of the method's body, also after one failed;
// the errors of all of them, in order.
diagnostics::LocatedResult<void> codegen_method(CodegenModule& module, std::optional<ClassId> cls,
                                                std::string_view name, const parser::Block& body);

}  // namespace codegen::compiler
