#include "codegen/compiler/class_members.h"

#include <utility>
#include <variant>

#include <fmt/format.h>

#include "codegen/compiler/block_arguments.h"
#include "codegen/compiler/class.h"
#include "codegen/compiler/located.h"
#include "codegen/compiler/return_codegen.h"
#include "codegen/compiler/stmt.h"
#include "codegen/dependencies.h"
#include "codegen/lab_limits.h"
#include "codegen/log_targets.h"
#include "codegen/lookup.h"
#include "codegen/module_functions.h"
#include "codegen/module_variables.h"
#include "support/error.h"

namespace codegen::compiler {
namespace {

using Kind = CompileError::Kind;
using diagnostics::LocatedResult;
using Args = std::vector<parser::Located<parser::ArgData>>;

CompileError outside(std::string_view member) {
  return CompileError(Kind::ClassError, fmt::format("{} statement outside of class definition", member));
}

bool is_self(const parser::Located<parser::ArgData>& arg) {
  return std::holds_alternative<parser::type::SelfObj>(arg.node.arg_type);
}

// Where `self` stands in the argument list, if it breaks the rules.
LocatedResult<void> check_self(const Args& args) {
  if (args.empty()) return unplaced(CompileError(Kind::InvalidArgument, "method needs at least 'self' argument"));
  if (!is_self(args.front())) {
    return placed(CompileError(Kind::InvalidArgument, "the first argument in a method must be 'self'"),
                  args.front().location);
  }
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (is_self(args[i])) {
      return placed(CompileError(Kind::InvalidArgument, "'self' can only be the first argument in a method"),
                    args[i].location);
    }
  }
  return {};
}

}  // namespace

CompileResult<void> declare_class_field(CodegenModule& module, std::optional<ClassId> cls, std::string name,
                                        const parser::TypeExpr& type) {
  if (!cls) return std::unexpected(outside("field"));
  class_log().Trace([&] { return fmt::format("Field {}, type {}", name, parser::format_type_expr(type)); });

  if (auto ok = check_declared_type(name, type); !ok) return std::unexpected(ok.error());
  CodegenType field_type;
  if (auto variable = create_variable(module, name, type)) {
    field_type = variable_datatype(*variable);
  } else if (const auto* atomic = std::get_if<parser::type::Atomic>(&type)) {
    TRY_EXPECTED(class_by_name(module, atomic->name));  // the class must exist
    field_type = CodegenType::class_named(atomic->name);
  } else {
    return std::unexpected(variable.error());
  }

  auto& owner = class_by_id(module, *cls);
  return add_field(owner, std::move(name), field_type);
}

LocatedResult<void> declare_class_method(CodegenModule& module, std::optional<ClassId> cls, const std::string& name,
                                         bool has_attribute, const Args& args, const Args& returns) {
  if (!cls) return unplaced(outside("method"));
  auto& owner = class_by_id(module, *cls);
  const std::string class_name = owner.name;
  class_log().Trace([&] { return fmt::format("Method {}/{}", class_name, name); });
  TRY_EXPECTED(check_self(args));
  if (auto counted = check_field_count(name, args.size()); !counted) return unplaced(counted.error());
  if (auto counted = check_field_count(name, returns.size()); !counted) return unplaced(counted.error());

  const VariableId self = add_variable(module, "self", default_value(CodegenType::class_named(class_name)));
  auto others = create_argument_variable(module, Args(args.begin() + 1, args.end()));
  if (!others) return unplaced(others.error());
  auto results = create_argument_variable(module, returns);
  if (!results) return unplaced(results.error());

  std::vector<VariableId> arg_ids{self};
  arg_ids.insert(arg_ids.end(), others->begin(), others->end());
  auto function = create_function(module, name, has_attribute, class_name, std::move(arg_ids), std::move(*results),
                                  parser::FunctionKind::Local);
  if (!function) return unplaced(function.error());

  ModuleFunction& method = module.functions[function->value()];
  if (method.mutating && method.states.empty()) add_state_dependency(method, 0);
  add_class_dependency(method, *cls);
  auto& root = block_by_id(module, method.block_stack.front());
  root.declare("self", self);
  add_class_method(module, *cls, name, method.code);
  return {};
}

LocatedResult<void> codegen_method(CodegenModule& module, std::optional<ClassId> cls, std::string_view name,
                                   const parser::Block& body) {
  if (!cls) return unplaced(outside("method"));
  auto& owner = class_by_id(module, *cls);
  const std::string class_name = owner.name;
  auto function = find_function(module, name, class_name);
  if (!function) return unplaced(function.error());

  const FunctionContext ctx{module, *function, class_name, cls};
  load_arguments_set_in_blocks(ctx, body);
  auto compiled = codegen_statements(body, ctx);
  // As a function's: a container returned by name reaches the caller when
  // the body ends.
  yield_composite_returns(ctx, {});
  return compiled;
}

}  // namespace codegen::compiler
