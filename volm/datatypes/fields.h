#pragma once
// Named, typed fields addressed by a one-byte slot: the inputs and outputs of
// calls, the fields of classes and of builtin context types. A table is built
// once (from an ordered list, or as a copy) and then only read, so several
// owners share it through FieldsPtr.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/error.h"
#include "volm/datatypes/datatype.h"

namespace zuna {
class Dezunarizer;
class Zunarizer;
}  // namespace zuna

namespace volm::datatypes {

inline constexpr std::size_t kMaxFields = 256;

struct TypeField {
  std::string Name;
  DatatypePtr Type;
};

// A field as a check of a value set reads it: the set's position that must
// hold the field's value, the field's slot, and its primitive code
// (kNoPrimitive for the other kinds of type).
struct FieldPosition {
  std::uint8_t slot;
  std::int8_t primitive;
};

class TypeFields {
 public:
  TypeFields() = default;

  // Slot i gets the i-th field; when a name occurs twice the later slot is
  // the one the name finds. Fails with "cannot have more than 256 fields for
  // FieldTable".
  static support::Result<TypeFields> New(std::vector<TypeField> fields);

  // Puts the field at the slot and enters its name; replaces what was there.
  void Insert(std::uint8_t slot, TypeField field);

  // The field at a slot, or nullptr.
  const TypeField* Get(std::uint8_t slot) const {
    return slot < table_.size() && table_[slot].Type ? &table_[slot] : nullptr;
  }
  // The field of that name, or nullptr.
  const TypeField* Lookup(std::string_view name) const;
  std::optional<std::uint8_t> SlotOf(std::string_view name) const;
  // Number of fields, 0 to 256.
  std::size_t Size() const { return count_; }

  // The fields of slots 0 to Size()-1, in slot order: an ordered snapshot.
  std::vector<const TypeField*> Iter() const;
  // The same fields as checks read them: position i of a value set holds
  // the field of entry i. Made when the table is built, so a check of a
  // call's values decides nothing about the table itself.
  std::span<const FieldPosition> Positions() const { return positions_; }

  // "(u64, []string)": the field types in slot order; "()" when empty.
  std::string String() const;
  // A new table with the same slots and names and copied datatypes.
  TypeFields Copy() const;
  bool Equals(const TypeFields& other) const;

  // ZUNA hooks: null for an empty table, otherwise a pack of name and
  // embedded datatype, slot by slot. Reading fails with "cannot have more
  // than 256 fields for FieldTable" past 256 fields.
  support::Status Zunarize(zuna::Zunarizer& z) const;
  support::Status Dezunarize(zuna::Dezunarizer& d);

 private:
  void insert(std::uint8_t slot, TypeField field);
  void position();

  std::vector<TypeField> table_;  // by slot; a field without Type is empty
  std::unordered_map<std::string, std::uint8_t> symbols_;
  std::size_t count_ = 0;
  std::vector<FieldPosition> positions_;
};

using FieldsPtr = std::shared_ptr<const TypeFields>;

// NewFields as a shared table.
support::Result<FieldsPtr> NewFields(std::vector<TypeField> fields);
// An empty shared table.
const FieldsPtr& EmptyFields();

// The signature of a routine, builtin or method.
struct CallFields {
  TypeFields Inputs;
  TypeFields Outputs;

  // "(u64, string)->(bool)"; "()->()" when both are empty.
  std::string Signature() const;
  // The first 8 lower-case hex digits of BLAKE2b-256 of Signature().
  std::string SigHash() const;
};

}  // namespace volm::datatypes
