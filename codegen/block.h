#pragma once
// One lexical block of a function body: the function's root block, or the
// body of an if, a for or a state-access scope nested in it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codegen/ids.h"
#include "diagnostics/location.h"

namespace codegen {

// A state field whose copy a `mutate ... <- ...:` body writes back when the
// body is left.
struct StateWriteBack {
  std::string field;
  RegisterId reg;
  // The field reference in the source: where a failed store is reported.
  diagnostics::Location location;
};

// A name a block declares, with its hash: a lookup hashes the name once
// and compares hashes in each enclosing block.
struct BlockName {
  std::size_t hash;
  std::string name;
  VariableId variable;
};

// The hash a block keeps with each name: FNV-1a, inline, since names are a
// few letters and a lookup would otherwise spend more on the library's hash
// than on the search.
inline std::size_t block_name_hash(std::string_view name) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

struct Block {
  static constexpr std::size_t kFirstNames = 4;

  // Absent for a function's root block.
  std::optional<BlockId> parent;
  // Where `continue` and `break` inside the block jump: set on a loop body.
  std::optional<LabelId> continue_label;
  std::optional<LabelId> break_label;
  // Set on a `mutate ... <- ...:` body: stored at its end and before every
  // return, break or continue that leaves it, in source order.
  std::vector<StateWriteBack> write_backs;
  // The variables declared in this block, each name once, in the order first
  // declared; a name declared again names its latest variable. A block
  // declares few names, so a scan beats a hash table's nodes.
  std::vector<BlockName> names;
  // The registers bound to visible variables when the block was opened:
  // they keep their binding when it closes.
  std::vector<RegisterId> saved_registers;
  // When the block was opened: the number of variables and registers the
  // module had made, and of the bindings it had logged. Closing looks only at
  // the bindings logged since.
  std::uint64_t variables_before = 0;
  std::uint64_t registers_before = 0;
  std::size_t bindings_before = 0;
  // Whether a name may denote a variable seen elsewhere as well: one made
  // before the block opened (an argument, or an outer block's), or one the
  // block names twice. Otherwise the block's variables are its own.
  bool may_repeat = false;
  BlockId id;

  // Enters the name, or points it at another variable.
  void declare(std::string_view name, VariableId variable) {
    if (variable.value() < variables_before) may_repeat = true;
    // One pass asks both things of the names: whether the variable is named
    // already, and which entry has the name.
    const std::size_t hash = block_name_hash(name);
    BlockName* same_name = nullptr;
    for (BlockName& entry : names) {
      if (entry.variable == variable) may_repeat = true;
      if (entry.hash == hash && entry.name == name) same_name = &entry;
    }
    if (same_name != nullptr) {
      same_name->variable = variable;
      return;
    }
    // Room for a few names at once: most blocks declare some.
    if (names.empty()) names.reserve(kFirstNames);
    names.push_back({hash, std::string(name), variable});
  }

  // The variable the block declares under the name, given the name's
  // block_name_hash.
  std::optional<VariableId> find(std::string_view name, std::size_t hash) const {
    for (const BlockName& entry : names) {
      if (entry.hash == hash && entry.name == name) return entry.variable;
    }
    return std::nullopt;
  }
  std::optional<VariableId> find(std::string_view name) const { return find(name, block_name_hash(name)); }
};

}  // namespace codegen
