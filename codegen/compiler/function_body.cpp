/*
 * Turns a module's top-level statements into entries of the CodegenModule and, for functions, into
 * code. declare_function has to run before codegen_function meets the same function, because
 * compile_body finds it by name and fails otherwise. codegen_function chooses the path by the
 * statement's node type. The module is the state that all steps share, and an error does not undo
 * what was entered in it earlier.
 */
#include "codegen/compiler/function_body.h"

#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "codegen/compiler/block_arguments.h"
#include "codegen/compiler/located.h"
#include "codegen/compiler/mutates.h"
#include "codegen/compiler/return_codegen.h"
#include "codegen/compiler/stmt.h"
#include "codegen/dependencies.h"
#include "codegen/lab_limits.h"
#include "codegen/lookup.h"
#include "codegen/module_functions.h"
#include "codegen/module_variables.h"
#include "codegen/storage.h"
#include "diagnostics/debug_text.h"
#include "support/error.h"

namespace codegen::compiler {
namespace {

using Kind = CompileError::Kind;
using diagnostics::LocatedResult;
using parser::LocatedStmt;
namespace s = parser::stmt;

LocatedResult<void> compile_class(const LocatedStmt& statement, const s::ClassDef& def, CodegenModule& module) {
  auto cls = class_by_name(module, def.name);
  if (!cls) return placed(cls.error(), statement.location);
  // The id is copied out, so the loop keeps no hold on the looked-up entry while members are
  // compiled into the same module.
  const ClassId id = (*cls)->id;
  for (const LocatedStmt& member : def.body) {
    TRY_EXPECTED(codegen_class_member(member, module, id));
  }
  return {};
}

// A deployer is judged by its attribute alone and its body is not examined; for other kinds the
// attribute is weighed against what the body does.
CompileResult<void> check_mutability(const LocatedStmt& statement, const s::FunctionDef& def) {
  const bool mutating = def.attr.has_value();
  if (def.qualifier == parser::FunctionKind::Deployer) {
    if (mutating) return {};
    return std::unexpected(
        CompileError(Kind::InvalidFunction, fmt::format("Add trailing ! to deployer '{}'", def.name)));
  }
  return check_mutating_name(def.name, mutating, stmt_mutates_state(statement));
}

LocatedResult<void> compile_body(const LocatedStmt& statement, const s::FunctionDef& def, CodegenModule& module) {
  auto function = find_function(module, def.name, kModuleClassText);
  if (!function) return placed(function.error(), statement.location);
  if (auto rule = check_mutability(statement, def); !rule) return placed(rule.error(), statement.location);

  const FunctionContext ctx{module, *function, kModuleClassText, std::nullopt};
  load_arguments_set_in_blocks(ctx, def.body);
  // The result is held rather than returned at once: the yields below are emitted even after a
  // failed body, and its errors are handed back last.
  auto body = codegen_statements(def.body, ctx);
  // A container returned by name reaches the caller when the body ends.
  yield_composite_returns(ctx, {});
  return body;
}

}  // namespace

CompileResult<FunctionId> declare_function(CodegenModule& module, const std::string& name, parser::FunctionKind kind,
                                           const std::vector<parser::Located<parser::ArgData>>& args,
                                           std::optional<parser::FunctionAttr> attr,
                                           const std::vector<parser::Located<parser::ArgData>>& returns) {
  // Both counts are checked before a variable is created, so a list that is too long leaves the
  // module unchanged.
  TRY_EXPECTED(check_field_count(name, args.size()));
  TRY_EXPECTED(check_field_count(name, returns.size()));
  auto arg_ids = TRY_EXPECTED(create_argument_variable(module, args));
  auto return_ids = TRY_EXPECTED(create_argument_variable(module, returns));
  const bool mutating = attr.has_value();
  auto id = create_function(module, name, mutating, std::string(kModuleClassText), std::move(arg_ids),
                            std::move(return_ids), kind);
  if (!id) return std::unexpected(id.error());
  // The id's value serves as the index into module.functions, so a function's position there must
  // match its id. A deployer gets the dependency even without the attribute; check_mutability
  // refuses that one later.
  if (kind == parser::FunctionKind::Deployer || mutating) add_state_dependency(module.functions[id->value()], 0);
  return *id;
}

// Fields and failure travel together so that the fields before a bad one are kept. With three
// fields and an error in the second, fields holds the first, outcome holds the error, and the
// third is not tried.
DeclaredStateFields declare_state_fields(const s::StateDef& def, CodegenModule& module) {
  DeclaredStateFields out;
  for (const LocatedStmt& field : def.body) {
    auto declared = declare_storage_stmt(field, module);
    if (!declared) {
      out.outcome = std::unexpected(std::move(declared.error()));
      break;
    }
    out.fields.push_back(*declared);
  }
  // Counts the fields as written, and reports an excess only if no field failed, so the earlier,
  // placed error wins. The declared fields stay in the result either way.
  if (auto counted = check_field_count(def.qualifier == parser::StateKind::Persistent ? "State persistent" : "State ephemeral",
                                       def.body.size()); !counted && out.outcome) {
    out.outcome = unplaced(counted.error());
  }
  return out;
}

// The typedefs are entered before the outcome is looked at, so a failed block still adds those of
// its declared fields.
LocatedResult<void> enter_state_fields(const DeclaredStateFields& declared, CodegenModule& module) {
  for (const VariableId field : declared.fields) enter_storage_typedef(module, field);
  return declared.outcome;
}

LocatedResult<void> codegen_function(const LocatedStmt& statement, CodegenModule& module) {
  return std::visit(
      [&]<class Node>(const Node& node) -> LocatedResult<void> {
        if constexpr (std::is_same_v<Node, s::ClassDef>) {
          return compile_class(statement, node, module);
        } else if constexpr (std::is_same_v<Node, s::StateDef>) {
          return enter_state_fields(declare_state_fields(node, module), module);
        } else if constexpr (std::is_same_v<Node, s::FunctionDef>) {
          return compile_body(statement, node, module);
        } else if constexpr (std::is_same_v<Node, s::ConstantDef>) {
          // Constants are declared in the driver's first pass, which leaves nothing to emit here.
          return {};
        } else {
          // Catches every node type not named above, so a new kind of top-level statement is
          // refused here until it gets its own branch.
          return placed(CompileError(Kind::InvalidFunction,
                                     fmt::format("statement {} can't be used at the top level of the module",
                                                 diagnostics::debug::debug_text(statement.node))),
                        statement.location);
        }
      },
      statement.node);
}

}  // namespace codegen::compiler
