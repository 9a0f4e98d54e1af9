/*
 * Compiles a standard method call on a value that is no object. call_value_method looks up the
 * parameter names, holds the written arguments against them and only then hands the call on, so a
 * badly named call is refused before any argument is compiled.
 */
#include "codegen/compiler/method_on_value.h"

#include <variant>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "codegen/builtins.h"
#include "codegen/compiler/located.h"
#include "codegen/compiler/standard_call.h"
#include "codegen/compiler/standard_methods.h"

namespace codegen::compiler {

bool is_value_method(const CodegenType& type, std::string_view name) {
  return special_method_code(name).has_value() || is_standard_method(type, name);
}

CompileResult<void> check_argument_names(std::string_view method, const std::vector<std::string>& parameters,
                                         const std::vector<parser::CallArg>& args) {
  using Kind = CompileError::Kind;
  // Comes first because the loop below indexes the parameters by argument position.
  if (args.size() != parameters.size()) {
    return std::unexpected(
        CompileError(Kind::InvalidArgument, fmt::format("standard function {} requires {} arguments, called with {}",
                                                        method, parameters.size(), args.size())));
  }
  std::vector<std::string> complaints;
  // Arguments are matched by position and never reordered: for parameters a, b the call (b: 1, a:
  // 2) gives two complaints, one for each position.
  for (std::size_t p = 0; p < args.size(); ++p) {
    const auto& [name, value] = args[p];
    const std::string& parameter = parameters[p];
    if (name) {
      if (*name != parameter) {
        complaints.push_back(
            fmt::format("expected argument name {} at position {}, called with {}", parameter, p, *name));
      }
    } else if (const auto* bare = std::get_if<parser::expr::Name>(&value.node); bare && bare->id != parameter) {
      complaints.push_back(fmt::format("no argument name provided for argument {} at position {}", parameter, p));
    }
  }
  if (complaints.empty()) return {};
  return std::unexpected(CompileError(Kind::InvalidArgument, fmt::format("{}", fmt::join(complaints, "; "))));
}

ExprResult call_value_method(const FunctionContext& ctx, RegisterId object, const CodegenType& type,
                             std::string_view name, const std::vector<parser::CallArg>& args,
                             diagnostics::Location at) {
  auto parameters = method_arguments(type, name);
  // A failed lookup goes back without a place, unlike the argument errors, which are placed at the
  // call.
  if (!parameters) return unplaced(parameters.error());
  if (auto checked = check_argument_names(name, *parameters, args); !checked) return placed(checked.error(), at);
  // The names have done their work once checked; from here position alone ties a value to its
  // parameter.
  const std::vector<parser::LocatedExpr> values = parser::call_arg_exprs(args);
  return codegen_standard_call(ctx, object, name, values);
}

}  // namespace codegen::compiler
