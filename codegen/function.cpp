/*
 * Builds function paths; class text "/" yields the leading "//".
 */
#include "codegen/function.h"

namespace codegen {

std::string function_path(const ModuleFunction& function) { return function.class_name + "/" + function.name; }

}  // namespace codegen
