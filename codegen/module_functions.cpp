#include "codegen/module_functions.h"

#include <algorithm>
#include <array>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "codegen/builtins.h"
#include "codegen/log_targets.h"
#include "codegen/lookup.h"
#include "support/invariant.h"

namespace codegen {
namespace {

using Kind = CompileError::Kind;

// Instructions a function has room for when made.
constexpr std::size_t kFirstInstructions = 64;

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

// Every function has its root block open while its body is compiled.
BlockId current_block(const ModuleFunction& function) {
  if (function.block_stack.empty()) {
    support::Abort(fmt::format("function {} has no open block", function_path(function)));
  }
  return function.block_stack.back();
}

// Whether a variable is visible in the block from outside it: an argument,
// a return, or a name of an enclosing block.
bool visible_from_outside(const CodegenModule& module, const ModuleFunction& function, const Block& block,
                          VariableId variable) {
  if (std::ranges::find(function.args, variable) != function.args.end()) return true;
  if (std::ranges::find(function.returns, variable) != function.returns.end()) return true;
  for (std::optional<BlockId> at = block.parent; at;) {
    const Block& outer = block_by_id(module, *at);
    for (const BlockName& entry : outer.names) {
      if (entry.variable == variable) return true;
    }
    at = outer.parent;
  }
  return false;
}

// Drops each register equal to an earlier one, keeping the order.
void drop_repeats(std::vector<RegisterId>& registers) {
  // A block sees few registers: an earlier equal one is found by looking
  // back, which costs less than the sorted copy many of them need.
  constexpr std::size_t kLookBack = 32;
  std::size_t kept = 0;
  if (registers.size() <= kLookBack) {
    for (std::size_t i = 0; i < registers.size(); ++i) {
      const auto end = registers.begin() + static_cast<std::ptrdiff_t>(kept);
      if (std::find(registers.begin(), end, registers[i]) == end) registers[kept++] = registers[i];
    }
    registers.resize(kept);
    return;
  }
  // Equal registers share the place of the first of them in sorted order.
  std::vector<RegisterId> sorted = registers;
  std::ranges::sort(sorted);
  std::vector<bool> taken(sorted.size(), false);
  for (std::size_t i = 0; i < registers.size(); ++i) {
    const auto place = static_cast<std::size_t>(std::ranges::lower_bound(sorted, registers[i]) - sorted.begin());
    if (taken[place]) continue;
    taken[place] = true;
    registers[kept++] = registers[i];
  }
  registers.resize(kept);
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
  // The index stays in step only while every function came through here.
  FunctionIndex& index = module.function_index;
  std::uint64_t n = 0;
  if (index.indexed == id.value()) {
    index.by_name[f.name].push_back(id);
    n = ++index.per_class[f.class_name];
    ++index.indexed;
  } else {
    n = count_class_functions(module.functions, f.class_name);
  }
  // Room for a short body at once, rather than growing through every small size.
  f.instructions.reserve(kFirstInstructions);

  // Ordinary codes count from 16 among the functions of one class text; a
  // special name takes its own code but still uses up a number.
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
  const FunctionIndex& index = module.function_index;
  if (index.indexed == module.functions.size()) {
    if (auto found = index.by_name.find(name); found != index.by_name.end()) {
      for (const FunctionId id : found->second) {
        if (module.functions[id.value()].class_name == class_name) return id;
      }
    }
  } else {
    // Names and class names hold no "/": comparing the parts compares the
    // paths, without making one per function.
    for (const ModuleFunction& f : module.functions) {
      if (f.name == name && f.class_name == class_name) return f.id;
    }
  }
  if (class_name == kModuleClassText) return std::unexpected(CompileError(Kind::FunctionNotFound, std::string(name)));
  return std::unexpected(
      CompileError(Kind::ClassError, fmt::format("unknown method {} on class {}", name, class_name)));
}

std::vector<RegisterId> visible_registers(const CodegenModule& module, const ModuleFunction& function) {
  // A register is bound to one variable and a variable to one register, so
  // a variable visible twice shows as the same register twice. Inside a
  // block the variables come in id order.
  // Room for every variable at once: the lists grow with the function.
  std::size_t count = function.args.size() + function.returns.size();
  std::size_t widest = 0;
  bool may_repeat = false;
  for (std::optional<BlockId> at = current_block(function); at;) {
    const Block& block = block_by_id(module, *at);
    count += block.names.size();
    widest = std::max(widest, block.names.size());
    may_repeat = may_repeat || block.may_repeat;
    at = block.parent;
  }
  std::vector<RegisterId> out;
  out.reserve(count);
  // A block's bound variables are sorted in room on the stack when they fit;
  // plain numbers, so that the room is not zeroed first.
  struct Bound {
    std::uint64_t variable;
    std::uint64_t reg;
  };
  constexpr std::size_t kOnStack = 32;
  std::array<Bound, kOnStack> stack_room;
  std::vector<Bound> heap_room;
  if (widest > kOnStack) heap_room.resize(widest);
  Bound* const in_block = widest > kOnStack ? heap_room.data() : stack_room.data();
  for (const auto* list : {&function.args, &function.returns}) {
    for (VariableId v : *list) {
      if (auto r = bound_register(module, v)) out.push_back(*r);
    }
  }
  for (std::optional<BlockId> at = current_block(function); at;) {
    const Block& block = block_by_id(module, *at);
    std::size_t bound = 0;
    for (const BlockName& entry : block.names) {
      if (auto r = bound_register(module, entry.variable)) in_block[bound++] = {entry.variable.value(), r->value()};
    }
    // Names come in the order declared, which is id order unless a name was
    // pointed at another variable: most blocks need no sort.
    const auto before = [](const Bound& a, const Bound& b) {
      return a.variable != b.variable ? a.variable < b.variable : a.reg < b.reg;
    };
    if (!std::is_sorted(in_block, in_block + bound, before)) std::sort(in_block, in_block + bound, before);
    for (std::size_t i = 0; i < bound; ++i) out.emplace_back(in_block[i].reg);
    at = block.parent;
  }
  // Blocks whose variables are all their own show each variable once.
  if (may_repeat) drop_repeats(out);
  return out;
}

BlockId open_block(CodegenModule& module, FunctionId id) {
  const ModuleFunction& f = function_by_id(module, id);
  std::vector<RegisterId> saved;
  if (!f.block_stack.empty()) saved = visible_registers(module, f);
  return open_block(module, id, std::move(saved));
}

BlockId open_block(CodegenModule& module, FunctionId id, std::vector<RegisterId> saved) {
  ModuleFunction& f = function_by_id(module, id);
  const BlockId block = new_block(module.blocks, std::move(saved));
  Block& opened = block_by_id(module, block);
  if (!f.block_stack.empty()) opened.parent = f.block_stack.back();
  opened.variables_before = module.variables.size();
  opened.registers_before = module.registers.size();
  opened.bindings_before = module.bindings_made.size();
  f.block_stack.push_back(block);
  return block;
}

void close_block(CodegenModule& module, FunctionId id) {
  ModuleFunction& f = function_by_id(module, id);
  const Block& block = block_by_id(module, current_block(f));
  const std::vector<RegisterId>& kept = block.saved_registers;
  // A few saved registers are searched as they are; more, in a sorted copy.
  constexpr std::size_t kScanned = 16;
  std::vector<RegisterId> sorted;
  if (kept.size() > kScanned) {
    sorted = kept;
    std::ranges::sort(sorted);
  }
  const auto is_saved = [&](RegisterId r) {
    // A register made inside the block was not there to be saved.
    if (r.value() >= block.registers_before) return false;
    if (kept.size() <= kScanned) return std::ranges::find(kept, r) != kept.end();
    return std::ranges::binary_search(sorted, r);
  };
  const auto end_binding = [&](VariableId v) {
    // A variable seen twice has lost its register at its first sight.
    const std::optional<RegisterId> r = bound_register(module, v);
    if (!r || is_saved(*r)) return;
    if (std::ranges::find(f.returns, v) != f.returns.end()) return;
    set_register_variable(module, *r, std::nullopt);
  };
  // Only a variable bound while the block was open can hold a binding made
  // in it; a visible one whose binding is older keeps a saved register. A
  // variable made inside is visible only through the block's own names, an
  // older one through those or from outside (whose names stay as they are
  // while the block is open).
  for (const BlockName& entry : block.names) end_binding(entry.variable);
  for (std::size_t i = block.bindings_before; i < module.bindings_made.size(); ++i) {
    const VariableId v = module.bindings_made[i];
    if (v.value() < block.variables_before && visible_from_outside(module, f, block, v)) end_binding(v);
  }
  f.block_stack.pop_back();
}

}  // namespace codegen
