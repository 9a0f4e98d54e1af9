#include "codegen/module_functions.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "codegen/builtins.h"
#include "codegen/log_targets.h"
#include "codegen/lookup.h"
#include "codegen/module_variables.h"
#include "support/invariant.h"

namespace codegen {
namespace {

using Kind = CompileError::Kind;

CompileError duplicate(std::string text) { return CompileError(Kind::DuplicateName, std::move(text)); }

// No name twice among the arguments and returns.
CompileResult<void> check_variables(const CodegenModule& module, const std::vector<VariableId>& args,
                                    const std::vector<VariableId>& returns) {
  std::unordered_set<std::string> names;
  for (const auto* list : {&args, &returns}) {
    for (VariableId id : *list) {
      const std::string& name = variable_by_id(module, id).name;
      if (!names.insert(name).second) return std::unexpected(duplicate(name));
    }
  }
  return {};
}

// The registers bound to the given variables, in the variables' order; a
// variable listed twice contributes once.
std::vector<RegisterId> registers_bound_to(const CodegenModule& module, const std::vector<VariableId>& variables) {
  // A block sees few variables: an earlier equal one is found by looking
  // back, which costs less than the sorted copy many of them need.
  constexpr std::size_t kLookBack = 32;
  if (variables.size() <= kLookBack) {
    std::vector<RegisterId> out;
    out.reserve(variables.size());
    for (auto v = variables.begin(); v != variables.end(); ++v) {
      if (std::find(variables.begin(), v, *v) != v) continue;
      if (auto r = bound_register(module, *v)) out.push_back(*r);
    }
    return out;
  }
  // Equal variables share the place of the first of them in sorted order.
  std::vector<VariableId> sorted = variables;
  std::ranges::sort(sorted);
  std::vector<bool> taken(sorted.size(), false);
  std::vector<RegisterId> out;
  out.reserve(variables.size());
  for (VariableId v : variables) {
    const auto place = static_cast<std::size_t>(std::ranges::lower_bound(sorted, v) - sorted.begin());
    if (taken[place]) continue;
    taken[place] = true;
    if (auto r = bound_register(module, v)) out.push_back(*r);
  }
  return out;
}

}  // namespace

CompileResult<FunctionId> create_function(CodegenModule& module, std::string name, bool mutating,
                                          std::string class_name, std::vector<VariableId> args,
                                          std::vector<VariableId> returns, parser::FunctionKind kind) {
  if (find_function(module, name, class_name)) {
    return std::unexpected(duplicate(class_name == kModuleClassText
                                         ? fmt::format("function '{}'", name)
                                         : fmt::format("method '{}' in class '{}'", name, class_name)));
  }
  if (auto checked = check_variables(module, args, returns); !checked) return std::unexpected(checked.error());

  const FunctionId id(module.functions.size());
  ModuleFunction& f = module.functions.emplace_back();
  f.id = id;
  f.name = std::move(name);
  f.class_name = std::move(class_name);
  f.args = std::move(args);
  f.returns = std::move(returns);
  f.kind = kind;
  f.mutating = mutating;

  // Ordinary codes count from 16 among the functions of one class text; a
  // special name takes its own code but still uses up a number.
  const std::uint64_t n = count_class_functions(module.functions, f.class_name);
  std::uint64_t code = n + 15;
  if (auto special = special_method_code(f.name)) code = *special;
  if (code > 255) return std::unexpected(CompileError(Kind::ClassError, "too many methods"));
  f.has_code = true;
  f.code = static_cast<std::uint8_t>(code);

  open_block(module, id);
  module_log().Trace([&] { return fmt::format("Created function {}:{}", id, function_path(module.functions[id.value()])); });
  return id;
}

CompileResult<FunctionId> find_function(const CodegenModule& module, std::string_view name,
                                        std::string_view class_name) {
  // Names and class names hold no "/": comparing the parts compares the
  // paths, without making one per function.
  for (const ModuleFunction& f : module.functions) {
    if (f.name == name && f.class_name == class_name) return f.id;
  }
  if (class_name == kModuleClassText) return std::unexpected(CompileError(Kind::FunctionNotFound, std::string(name)));
  return std::unexpected(
      CompileError(Kind::ClassError, fmt::format("unknown method {} on class {}", name, class_name)));
}

std::vector<RegisterId> visible_registers(const CodegenModule& module, const ModuleFunction& function) {
  return registers_bound_to(module, visible_variables(module, function));
}

BlockId open_block(CodegenModule& module, FunctionId id) {
  ModuleFunction& f = function_by_id(module, id);
  std::vector<RegisterId> saved;
  if (!f.block_stack.empty()) saved = visible_registers(module, f);
  const BlockId block = new_block(module.blocks, std::move(saved));
  if (!f.block_stack.empty()) block_by_id(module, block).parent = f.block_stack.back();
  f.block_stack.push_back(block);
  return block;
}

void close_block(CodegenModule& module, FunctionId id) {
  ModuleFunction& f = function_by_id(module, id);
  const std::vector<RegisterId> bound = visible_registers(module, f);
  const Block& block = block_by_id(module, f.block_stack.back());
  std::vector<RegisterId> saved = block.saved_registers;
  std::ranges::sort(saved);
  for (RegisterId r : bound) {
    if (std::ranges::binary_search(saved, r)) continue;
    if (std::ranges::find(f.returns, *register_by_id(module.registers, r).var) != f.returns.end()) continue;
    set_register_variable(module, r, std::nullopt);
  }
  f.block_stack.pop_back();
}

}  // namespace codegen
