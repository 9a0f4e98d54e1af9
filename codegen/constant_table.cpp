/*
 * Keeps a module's constants in one list where equal values share a position, and finds them by
 * value or by name. Values are found through a hash that leads to candidate positions, names
 * through a map to a position, and both indexes must stay in step with the list. constant_index
 * adds values, add_constant_name attaches names to existing positions, and declare_constant
 * converts a value to its declared type and then uses both. Positions serve as ids, so entries are
 * only removed from the end.
 */
#include "codegen/constant_table.h"

#include <functional>
#include <string_view>
#include <utility>

#include "support/invariant.h"

namespace codegen {
namespace {

using Kind = CompileError::Kind;

// The shifts of the seed make the order count, so the same words mixed in another order generally
// give another hash.
std::size_t mix(std::size_t seed, std::size_t value) { return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2)); }

// Equal constants must give equal hashes, or constant_index would store a value twice. The kind is
// the seed, which tends to keep a U64 1 apart from an I64 1. A collision costs only an extra
// comparison.
std::size_t hash_of(const CodegenConstant& constant) {
  const std::size_t kind = static_cast<std::size_t>(constant.kind());
  switch (constant.kind()) {
    case ConstantKind::Bool:
      return mix(kind, constant.as_bool() ? 1 : 0);
    case ConstantKind::String:
      return mix(kind, std::hash<std::string_view>{}(constant.as_string()));
    case ConstantKind::Bytes: {
      const support::Bytes& bytes = constant.as_bytes();
      // The view has an explicit length, so zero bytes inside the data are hashed like the others
      // and nothing is copied.
      const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      return mix(kind, std::hash<std::string_view>{}(view));
    }
    case ConstantKind::U64:
      return mix(kind, std::hash<std::uint64_t>{}(constant.as_u64()));
    case ConstantKind::I64:
      return mix(kind, std::hash<std::int64_t>{}(constant.as_i64()));
    case ConstantKind::U256:
    case ConstantKind::I256: {
      std::size_t h = kind;
      // Four 64-bit words cover all 256 bits.
      for (int k = 0; k < 4; ++k) h = mix(h, std::hash<std::uint64_t>{}(constant.as_bits().Word(k)));
      return h;
    }
    case ConstantKind::Context:
      return mix(kind, std::hash<std::string>{}(constant.as_context().text()));
  }
  return kind;
}

}  // namespace

std::uint64_t constant_index(ConstantTable& table, const CodegenConstant& constant) {
  const std::size_t hash = hash_of(constant);
  const auto [first, last] = table.by_value_.equal_range(hash);
  for (auto it = first; it != last; ++it) {
    // Different values can share a hash, so only this comparison decides.
    if (table.entries_[it->second].value == constant) return it->second;
  }
  // In a table of three entries a new value gets position 3, and asking for the same value again
  // returns 3.
  const std::uint64_t position = table.entries_.size();
  table.entries_.push_back(ConstantEntry{{}, constant});
  table.by_value_.emplace(hash, position);
  return position;
}

std::vector<CodegenConstant> take_constants(ConstantTable& table, std::uint64_t position) {
  std::vector<CodegenConstant> taken;
  // A position at or past the end takes nothing. With five entries, position 3 takes entries 3 and
  // 4 and leaves positions 0 to 2 as they were.
  if (position >= table.entries_.size()) return taken;
  taken.reserve(table.entries_.size() - position);
  for (std::uint64_t i = position; i < table.entries_.size(); ++i) {
    ConstantEntry& entry = table.entries_[i];
    // Removing a named entry would leave its name pointing at a position that is gone or later
    // reused.
    if (!entry.names.empty()) support::Abort(fmt::format("named constant {} taken out of the table", i));
    // The hash has to be computed before the value is moved out below.
    const auto [first, last] = table.by_value_.equal_range(hash_of(entry.value));
    for (auto it = first; it != last; ++it) {
      // Other entries may have the same hash, so the one to erase is found by its position. The
      // loop stops there because erasing invalidates the iterator.
      if (it->second == i) {
        table.by_value_.erase(it);
        break;
      }
    }
    taken.push_back(std::move(entry.value));
  }
  // The entries are erased together after the loop, so that the indexes used in it stay valid.
  table.entries_.erase(table.entries_.begin() + static_cast<std::ptrdiff_t>(position), table.entries_.end());
  return taken;
}

CompileResult<void> add_constant_name(ConstantTable& table, std::uint64_t position, std::string name) {
  if (position >= table.size()) {
    return std::unexpected(CompileError(Kind::CompilerError, fmt::format("constant with ID {} doesn't exist", position)));
  }
  // A name that exists already keeps its old position, and the entry's list of names is not
  // touched. One position may have several names.
  const auto [at, fresh] = table.by_name_.try_emplace(name, position);
  if (!fresh) return std::unexpected(CompileError(Kind::DuplicateName, fmt::format("constant '{}'", name)));
  table.entries_[position].names.push_back(std::move(name));
  return {};
}

std::optional<std::uint64_t> find_constant(const ConstantTable& table, std::string_view name) {
  // Every name a body reads is asked here first: most modules name no
  // constant, and then the name need not be hashed.
  if (table.by_name_.empty()) return std::nullopt;
  const auto found = table.by_name_.find(name);
  if (found == table.by_name_.end()) return std::nullopt;
  return found->second;
}

std::map<std::uint64_t, ExportedConstant> export_constants(const ConstantTable& table) {
  std::map<std::uint64_t, ExportedConstant> out;
  for (std::uint64_t i = 0; i < table.size(); ++i) {
    const CodegenConstant& value = table[i].value;
    // Contexts are skipped but positions are not renumbered: if entry 1 of three is a context, the
    // keys are 0 and 2.
    if (value.kind() == ConstantKind::Context) continue;
    // Positions ascend: each entry goes at the end, with no search.
    out.emplace_hint(out.end(), i, ExportedConstant{constant_datatype(value).text(), zunarize_constant(value)});
  }
  return out;
}

diagnostics::LocatedResult<void> declare_constant(ConstantTable& table, const parser::LocatedExpr& name,
                                                  const CodegenConstant& constant, const CodegenType& declared_type) {
  const auto* id = std::get_if<parser::expr::Name>(&name.node);
  if (id == nullptr) {
    const CompileError e(Kind::InvalidType, parser::expr_name(name.node) + " is not a constant name");
    return std::unexpected(diagnostics::errors_from_located_error(diagnostics::make_located_error(e, name.location)));
  }
  const CodegenType own = constant_datatype(constant);
  CodegenConstant value = constant;
  // The conversion comes before the lookup, so the value is stored and shared under its declared
  // type.
  if (own != declared_type) {
    auto converted = convert_constant(constant, declared_type);
    if (!converted) {
      return std::unexpected(diagnostics::errors_from_compile_error(
          CompileError(Kind::InvalidType, fmt::format("constant {} declared as type {}, {} is of type {}", id->id,
                                                      declared_type.text(), constant.text(), own.text()))));
    }
    value = std::move(*converted);
  }
  // If an equal value is in the table already, the name is added to that entry.
  const std::uint64_t position = constant_index(table, value);
  if (auto named = add_constant_name(table, position, id->id); !named) {
    return std::unexpected(
        diagnostics::errors_from_located_error(diagnostics::make_located_error(named.error(), name.location)));
  }
  return {};
}

}  // namespace codegen
