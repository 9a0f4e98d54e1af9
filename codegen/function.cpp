#include "codegen/function.h"

#include "support/invariant.h"

namespace codegen {

namespace detail {
void register_never_made(const RegisterTable& registers, RegisterId id) {
  (void)registers.get(id);  // aborts, naming the id as the table does
  support::Abort("register_never_made: the register was made");
}
}  // namespace detail

std::string function_path(const ModuleFunction& function) { return function.class_name + "/" + function.name; }

}  // namespace codegen
