#pragma once
// The module's constant table: every constant a module declares or a
// function loads, each value once, with the names declared for it. A
// constant's id (and its element pointer) is its position in the table.
// Values and names are found by hash, so a module of many distinct literals
// costs the same per literal as one of few.
//
//   ConstantTable table;
//   const auto i = constant_index(table, CodegenConstant::u64(5));  // 0
//   add_constant_name(table, i, "FIVE");
//   find_constant(table, "FIVE");                                    // 0
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "codegen/compiled_module.h"
#include "codegen/constants.h"
#include "codegen/types.h"
#include "codegen/value_store.h"
#include "diagnostics/errors.h"
#include "parser/ast_expr.h"

namespace codegen {

struct ConstantEntry {
  // Empty for a literal that was only numbered.
  std::vector<std::string> names;
  CodegenConstant value;

  friend bool operator==(const ConstantEntry&, const ConstantEntry&) = default;
};

// Read like a vector of entries; entered only through the functions below.
class ConstantTable {
 public:
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const ConstantEntry& operator[](std::uint64_t position) const { return entries_[position]; }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  friend std::uint64_t constant_index(ConstantTable& table, const CodegenConstant& constant);
  friend CompileResult<void> add_constant_name(ConstantTable& table, std::uint64_t position, std::string name);
  friend std::optional<std::uint64_t> find_constant(const ConstantTable& table, std::string_view name);
  friend std::vector<CodegenConstant> take_constants(ConstantTable& table, std::uint64_t position);

  std::vector<ConstantEntry> entries_;
  // Positions by the value's hash; equal hashes are told apart by value.
  std::unordered_multimap<std::size_t, std::uint64_t> by_value_;
  // A name belongs to one entry at most.
  NameMap<std::uint64_t> by_name_;
};

// The position of an equal constant, else the constant appended without
// names and its new position.
std::uint64_t constant_index(ConstantTable& table, const CodegenConstant& constant);

// Adds a name to the entry at a position. CompilerError "constant with ID <n>
// doesn't exist" past the end; DuplicateName "constant '<name>'" when any
// entry already has the name. Nothing is added on failure.
CompileResult<void> add_constant_name(ConstantTable& table, std::uint64_t position, std::string name);

// The position of the entry with the name, if one has it. Every name the
// compiler reads is asked first, so a miss costs no error text.
std::optional<std::uint64_t> find_constant(const ConstantTable& table, std::string_view name);

// The values of the entries from a position on, in order, taken out of the
// table: it is again as it was when it held `position` entries, so they can
// be entered anew after others. Only unnamed entries (literals numbered
// while a body compiles) may be taken; a named one is a bug and aborts.
std::vector<CodegenConstant> take_constants(ConstantTable& table, std::uint64_t position);

// Every entry but context constants, by position (a context leaves a gap).
std::map<std::uint64_t, ExportedConstant> export_constants(const ConstantTable& table);

// A `const` definition: the name expression must be a Name; the literal's
// constant is brought to the declared type and entered under the name. The
// one error comes back located at the name, except a failed conversion
// ("constant A declared as type u64, -5 is of type i64"), which has no place.
// When only the name fails, the value stays entered without it.
diagnostics::LocatedResult<void> declare_constant(ConstantTable& table, const parser::LocatedExpr& name,
                                                  const CodegenConstant& constant, const CodegenType& declared_type);

}  // namespace codegen
