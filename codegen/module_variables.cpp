/*
 * Turns declared types into typed values and variables, and resolves names from inside a function
 * body. A type expression is walked recursively: parts of maps and arrays are reduced to their
 * types first, then the enclosing value is built from them, and the first error ends the walk.
 * Creating a variable leaves the module unchanged; it gets its id only when it is inserted, and a
 * block sees it only once it is bound there. Lookups go through arguments, returns and then the
 * chain of open blocks, so binding and listing need the function to have a block open.
 */
#include "codegen/module_variables.h"

#include <algorithm>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "codegen/lab_limits.h"
#include "codegen/log_targets.h"
#include "codegen/lookup.h"
#include "support/error.h"
#include "support/invariant.h"

namespace codegen {
namespace {

using Kind = CompileError::Kind;

// Declared ahead because it and part_type call each other: an array of maps goes from value_of to
// part_type and back for the map.
CompileResult<VariableValue> value_of(const CodegenModule& module, const parser::TypeExpr& type);

// The VM has no declared form for Ptr and Null values: a manifest type that
// names one does not load.
const parser::type::Atomic* undeclarable(const parser::TypeExpr& type) {
  const auto* atomic = std::get_if<parser::type::Atomic>(&type);
  if (atomic == nullptr || (atomic->name != "Ptr" && atomic->name != "Null")) return nullptr;
  return atomic;
}

// The error names the type directly around the part, not the outermost one: for an array of
// map[u64]ptr the text is about the map.
CompileResult<void> check_part(const parser::TypeExpr& whole, const parser::TypeExpr& part) {
  if (const auto* atomic = undeclarable(part)) {
    return std::unexpected(
        CompileError(Kind::InvalidType, fmt::format("{} can't hold {}", parser::format_type_expr(whole), atomic->name)));
  }
  return {};
}

// The type a declared type stands for, as a part of a bigger type.
CompileResult<CodegenType> part_type(const CodegenModule& module, const parser::TypeExpr& whole,
                                     const parser::TypeExpr& type) {
  if (std::holds_alternative<parser::type::None>(type)) return CodegenType();
  // value_of does not refuse Ptr or Null itself, so this test has to come before the recursion.
  if (auto ok = check_part(whole, type); !ok) return std::unexpected(ok.error());
  auto value = value_of(module, type);
  if (!value) return std::unexpected(value.error());
  // Only the type of the part is kept; the value built to find it is dropped.
  return value_datatype(*value);
}

// The value of a declared type other than None.
CompileResult<VariableValue> value_of(const CodegenModule& module, const parser::TypeExpr& type) {
  if (const auto* atomic = std::get_if<parser::type::Atomic>(&type)) {
    // Values are made in the result's place: one costs several steps to move.
    if (find_class(module, atomic->name) != nullptr) {
      return CompileResult<VariableValue>(std::in_place, CodegenType::class_named(atomic->name));
    }
    return default_value_of_name(atomic->name);
  }
  if (std::holds_alternative<parser::type::SelfObj>(type)) {
    module_log().Error("compiler error: can't create a variable from 'self'");
    return std::unexpected(CompileError(Kind::NotImplemented, "can't create a variable from 'self'"));
  }
  if (const auto* map = std::get_if<parser::type::Map>(&type)) {
    const auto* index = std::get_if<parser::type::Atomic>(&*map->index_type);
    // An index that is itself a map, an array or `self` stops here, with the index's own text in
    // the error.
    if (index == nullptr) {
      return std::unexpected(CompileError(Kind::InvalidType, parser::format_type_expr(*map->index_type)));
    }
    if (auto ok = check_part(type, *map->index_type); !ok) return std::unexpected(ok.error());
    // The value type is resolved before the index name is parsed, so when both are unknown the
    // error is about the value type.
    auto value_type = part_type(module, type, *map->value_type);
    if (!value_type) return std::unexpected(value_type.error());
    auto index_type = parse_datatype(index->name);
    if (!index_type) return std::unexpected(index_type.error());
    return CompileResult<VariableValue>(std::in_place,
                                        CodegenType::map(std::move(*value_type), std::move(*index_type)));
  }
  // The array is the only form left. Callers must have handled None already, since std::get throws
  // for any other alternative.
  const auto& array = std::get<parser::type::Array>(type);
  auto element = part_type(module, type, *array.element);
  if (!element) return std::unexpected(element.error());
  return CompileResult<VariableValue>(std::in_place, CodegenType::array(array.size, std::move(*element)));
}

// Every function has its root block open while its body is compiled.
BlockId current_block(const ModuleFunction& function) {
  if (function.block_stack.empty()) {
    support::Abort(fmt::format("function {} has no open block", function_path(function)));
  }
  return function.block_stack.back();
}

}  // namespace

CompileResult<Variable> create_variable(const CodegenModule& module, std::string name, const parser::TypeExpr& type) {
  // Made in the result's own place: a value costs several steps to move.
  CompileResult<Variable> variable(std::in_place, std::nullopt, std::move(name), std::nullopt);
  if (std::holds_alternative<parser::type::None>(type)) return variable;
  auto value = value_of(module, type);
  if (!value) return std::unexpected(value.error());
  // The limits cover the whole type, parts included, and are checked before the value enters the
  // variable, so a type over them yields no variable.
  TRY_EXPECTED(check_type_limits(module, value->datatype()));
  variable->value.emplace(std::move(*value));
  return variable;
}

// Follows the same steps as create_variable, limits included; a change to one must be made in the
// other or their errors will differ.
CompileResult<CodegenType> declared_variable_type(const CodegenModule& module, const parser::TypeExpr& type) {
  if (std::holds_alternative<parser::type::None>(type)) return CodegenType();
  auto value = value_of(module, type);
  if (!value) return std::unexpected(value.error());
  CodegenType declared = value->datatype();
  TRY_EXPECTED(check_type_limits(module, declared));
  return declared;
}

// Looks at the outermost type only. A map[u64]ptr passes here and is refused later, when
// check_part meets the map's value type.
CompileResult<void> check_declared_type(std::string_view name, const parser::TypeExpr& type) {
  if (const auto* atomic = undeclarable(type)) {
    return std::unexpected(CompileError(
        Kind::InvalidType, fmt::format("{} can't be of type {}: only local variables can hold it", name, atomic->name)));
  }
  return {};
}

CompileResult<std::vector<VariableId>> create_argument_variable(
    CodegenModule& module, const std::vector<parser::Located<parser::ArgData>>& args) {
  std::vector<VariableId> ids;
  ids.reserve(args.size());
  for (const auto& arg : args) {
    // Comes before the variable is made, so a refused argument adds nothing to the module.
    if (auto ok = check_declared_type(arg.node.name, arg.node.arg_type); !ok) return std::unexpected(ok.error());
    auto variable = create_variable(module, arg.node.name, arg.node.arg_type);
    if (!variable) return std::unexpected(variable.error());
    ids.push_back(insert_variable(module, std::move(*variable)));
  }
  return ids;
}

void bind_to_current_block(CodegenModule& module, FunctionId function, std::string_view name, VariableId id) {
  block_by_id(module, current_block(function_by_id(module, function))).declare(name, id);
}

VariableId declare_block_variable(CodegenModule& module, FunctionId function, std::string name,
                                  std::optional<VariableValue> value) {
  // The name is passed without a move because the binding below still reads it; the value is not
  // needed again.
  const VariableId id = add_variable(module, name, std::move(value));
  bind_to_current_block(module, function, name, id);
  return id;
}

// Walks the block chain twice, first to count so that the list is allocated once, then to fill it.
// With 2 arguments, 1 return, 3 names in the current block and 1 in its parent it reserves 7. A
// name hidden by an inner one is listed too.
std::vector<VariableId> visible_variables(const CodegenModule& module, const ModuleFunction& function) {
  std::size_t count = function.args.size() + function.returns.size();
  for (std::optional<BlockId> at = current_block(function); at;) {
    const Block& block = block_by_id(module, *at);
    count += block.names.size();
    at = block.parent;
  }
  std::vector<VariableId> ids;
  ids.reserve(count);
  ids.insert(ids.end(), function.args.begin(), function.args.end());
  ids.insert(ids.end(), function.returns.begin(), function.returns.end());
  std::optional<BlockId> at = current_block(function);
  while (at) {
    const Block& block = block_by_id(module, *at);
    const std::size_t first = ids.size();
    for (const BlockName& entry : block.names) ids.push_back(entry.variable);
    // Sorts only the tail this block added. With ids [0, 1] in place, first is 2; a block adding 7
    // and 5 gives [0, 1, 5, 7], and the order from inner to outer blocks is kept.
    std::sort(ids.begin() + static_cast<std::ptrdiff_t>(first), ids.end());
    at = block.parent;
  }
  return ids;
}

const Variable* visible_variable(const CodegenModule& module, const ModuleFunction& function, std::string_view name) {
  // Names of the same length most often differ in their first letter:
  // comparing it first spares most calls to the library's compare.
  const auto named = [name](const Variable& variable) {
    const std::string& text = variable.name;
    // The empty test keeps name[0] from reading past an empty view; the sizes are equal by then,
    // so text[0] exists whenever name[0] does.
    return text.size() == name.size() && (name.empty() || text[0] == name[0]) && text == name;
  };
  // Arguments and returns are searched before any block, so a local bound under an argument's name
  // can't be reached by that name.
  for (VariableId id : function.args) {
    if (const Variable& variable = variable_by_id(module, id); named(variable)) return &variable;
  }
  for (VariableId id : function.returns) {
    if (const Variable& variable = variable_by_id(module, id); named(variable)) return &variable;
  }
  // The hash depends on the name alone, so it is computed once and used for every block on the way
  // out.
  const std::size_t hash = block_name_hash(name);
  const Block* block = &block_by_id(module, current_block(function));
  for (;;) {
    if (const std::optional<VariableId> found = block->find(name, hash)) {
      function_log().Trace(
          [&] { return fmt::format("Variable named {} found with id={} in block {}", name, *found, block->id); });
      return &variable_by_id(module, *found);
    }
    // A block without a parent is the outermost one, which ends the loop.
    if (!block->parent) return nullptr;
    block = &block_by_id(module, *block->parent);
  }
}

}  // namespace codegen
