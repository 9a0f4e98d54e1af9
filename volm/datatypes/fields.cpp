/*
 * Builds field tables, answers lookups by slot and by name, and derives call signatures and their
 * short hash. The slot vector, the name index and the count change together in the private
 * insert(), while position() derives from them the list that Iter() and the value checks read.
 * Each path here that adds fields therefore ends with position(); without it that list would be
 * stale.
 */
#include "volm/datatypes/fields.h"

#include <cryptopp/blake2.h>

#include "support/format.h"

namespace volm::datatypes {

support::Result<TypeFields> TypeFields::New(std::vector<TypeField> fields) {
  if (fields.size() > kMaxFields) return support::Fail("cannot have more than 256 fields for FieldTable");
  TypeFields out;
  out.table_.reserve(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // The size check above keeps i at 255 or less, so the cast to a one-byte slot loses nothing.
    out.insert(static_cast<std::uint8_t>(i), std::move(fields[i]));
  }
  out.position();
  return out;
}

void TypeFields::Insert(std::uint8_t slot, TypeField field) {
  insert(slot, std::move(field));
  position();
}

// The positions are those of the slots below Size() that hold a field, in
// slot order: a table with gaps has fields past Size(), which no check reads.
void TypeFields::position() {
  positions_.clear();
  // count_ can reach 256, so the counter is wider than a slot: a one-byte counter would wrap from
  // 255 to 0 and the loop would not end.
  for (std::size_t slot = 0; slot < count_; ++slot) {
    if (const TypeField* f = Get(static_cast<std::uint8_t>(slot))) {
      positions_.push_back({static_cast<std::uint8_t>(slot), PrimitiveCodeOf(*f->Type)});
    }
  }
}

void TypeFields::insert(std::uint8_t slot, TypeField field) {
  if (slot >= table_.size()) table_.resize(std::size_t{slot} + 1);
  TypeField& at = table_[slot];
  if (at.Type) {
    // The old name stays only if it still points elsewhere.
    if (auto it = symbols_.find(at.Name); it != symbols_.end() && it->second == slot) symbols_.erase(it);
  } else {
    ++count_;
  }
  // The name is entered before the move below empties the field. With names a, b, a the last write
  // wins, so a finds slot 2.
  symbols_.insert_or_assign(field.Name, slot);
  at = std::move(field);
}

const TypeField* TypeFields::Lookup(std::string_view name) const {
  const auto slot = SlotOf(name);
  return slot ? Get(*slot) : nullptr;
}

std::optional<std::uint8_t> TypeFields::SlotOf(std::string_view name) const {
  if (auto it = symbols_.find(std::string(name)); it != symbols_.end()) return it->second;
  return std::nullopt;
}

std::vector<const TypeField*> TypeFields::Iter() const {
  std::vector<const TypeField*> out;
  out.reserve(positions_.size());
  // The pointers aim into table_, so they hold only until the table is changed or destroyed.
  for (const FieldPosition& p : positions_) out.push_back(&table_[p.slot]);
  return out;
}

std::string TypeFields::String() const {
  std::string out = "(";
  bool first = true;
  for (const TypeField* f : Iter()) {
    if (!first) out += ", ";
    first = false;
    out += f->Type->String();
  }
  return out + ")";
}

TypeFields TypeFields::Copy() const {
  TypeFields out;
  // Walks the whole slot vector rather than the first Size() slots, so fields beyond a gap are
  // copied too.
  for (std::size_t slot = 0; slot < table_.size(); ++slot) {
    const TypeField& f = table_[slot];
    if (f.Type) out.insert(static_cast<std::uint8_t>(slot), TypeField{f.Name, f.Type->Copy()});
  }
  out.position();
  return out;
}

bool TypeFields::Equals(const TypeFields& other) const {
  if (count_ != other.count_) return false;
  const std::size_t n = std::max(table_.size(), other.table_.size());
  for (std::size_t slot = 0; slot < n; ++slot) {
    const TypeField* a = Get(static_cast<std::uint8_t>(slot));
    const TypeField* b = other.Get(static_cast<std::uint8_t>(slot));
    if (!a && !b) continue;
    if (!a || !b || a->Name != b->Name || !Equal(a->Type, b->Type)) return false;
  }
  return true;
}

support::Result<FieldsPtr> NewFields(std::vector<TypeField> fields) {
  auto table = TypeFields::New(std::move(fields));
  if (!table) return std::unexpected(table.error());
  return std::make_shared<const TypeFields>(std::move(*table));
}

const FieldsPtr& EmptyFields() {
  static const FieldsPtr kEmpty = std::make_shared<const TypeFields>();
  return kEmpty;
}

// Only the types enter the text, so renaming a field changes neither the signature nor its hash.
std::string CallFields::Signature() const { return Inputs.String() + "->" + Outputs.String(); }

std::string CallFields::SigHash() const {
  const std::string sig = Signature();
  // The digest length is a BLAKE2b parameter that affects the result, so 32 here does not equal a
  // 64-byte digest cut short.
  CryptoPP::BLAKE2b hash(false, 32);
  std::array<std::uint8_t, 32> digest{};
  hash.CalculateDigest(digest.data(), reinterpret_cast<const CryptoPP::byte*>(sig.data()), sig.size());
  return support::HexEncode(std::span(digest).first(4));
}

}  // namespace volm::datatypes
