#pragma once
// One lexical block of a function body: the function's root block, or the
// body of an if, a for or a state-access scope nested in it.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codegen/ids.h"
#include "codegen/value_store.h"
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

struct Block {
  // Absent for a function's root block.
  std::optional<BlockId> parent;
  // Where `continue` and `break` inside the block jump: set on a loop body.
  std::optional<LabelId> continue_label;
  std::optional<LabelId> break_label;
  // Set on a `mutate ... <- ...:` body: stored at its end and before every
  // return, break or continue that leaves it, in source order.
  std::vector<StateWriteBack> write_backs;
  // The variables declared in this block; a name declared again names its
  // latest variable.
  NameMap<VariableId> names;
  // The registers bound to visible variables when the block was opened:
  // they keep their binding when it closes.
  std::vector<RegisterId> saved_registers;
  BlockId id;

  // Enters the name, or points it at another variable.
  void declare(std::string name, VariableId variable) { names.insert_or_assign(std::move(name), variable); }

  // The variable the block declares under the name.
  std::optional<VariableId> find(std::string_view name) const {
    const auto found = names.find(name);
    if (found == names.end()) return std::nullopt;
    return found->second;
  }
};

}  // namespace codegen
