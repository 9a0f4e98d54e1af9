/*
 * Builds, names, copies and compares datatypes. Primitives are shared singletons handed out by
 * PrimitiveType, while arrays, varrays and mappings are new immutable nodes that hold their inner
 * types through shared pointers. Copying, comparing and printing therefore recurse through those
 * inner types until they reach one without any.
 */
#include "volm/datatypes/datatype.h"

#include <array>
#include <string_view>

#include <fmt/format.h>

#include "support/invariant.h"

namespace volm::datatypes {
namespace {

// Indexed by the numeric value of Kind, so the order must follow the enum.
constexpr std::array<std::string_view, 6> kKindNames{
    "primitive", "array", "varray", "mapping", "builtin", "class",
};

// Indexed by code + 2.
constexpr std::array<std::string_view, 11> kPrimitiveNames{
    "cargs", "ptr", "null", "bool", "bytes", "string", "address", "u64", "i64", "u256", "i256",
};

// Guards every use of a code as a table index; callers must check before subtracting
// kMinPrimitiveCode.
bool ValidCode(PrimitiveCode code) {
  const int v = static_cast<int>(code);
  return v >= kMinPrimitiveCode && v <= kMaxPrimitiveCode;
}

}  // namespace

std::string String(Kind kind) {
  const auto v = static_cast<std::size_t>(kind);
  if (v >= kKindNames.size()) support::Abort("unknown DatatypeKind variant");
  return std::string(kKindNames[v]);
}

// For numbers read from data: an unknown one gives a printable text, where String(Kind) aborts.
std::string KindName(std::uint64_t kind) {
  if (kind < kKindNames.size()) return std::string(kKindNames[kind]);
  return fmt::format("datatypes.Kind({})", kind);
}

std::string String(PrimitiveCode code) {
  if (!ValidCode(code)) support::Abort("unknown PrimitiveDatatype variant");
  // Shifts the code to start at 0: u64 has code 5, and 5 - (-2) = 7 is its place in the table.
  return std::string(kPrimitiveNames[static_cast<int>(code) - kMinPrimitiveCode]);
}

bool Equal(const DatatypePtr& a, const DatatypePtr& b) {
  // The same pointer is equal without a walk, which also makes two nulls equal. One null against a
  // type is unequal.
  if (a == b) return true;
  if (!a || !b) return false;
  return a->Equals(*b);
}

const DatatypePtr& PrimitiveType(PrimitiveCode code) {
  // Filled once, on the first call, and kept for the life of the program, so the returned
  // reference stays valid.
  static const std::array<DatatypePtr, 11> kSingletons = [] {
    std::array<DatatypePtr, 11> out;
    for (int c = kMinPrimitiveCode; c <= kMaxPrimitiveCode; ++c) {
      out[c - kMinPrimitiveCode] = std::make_shared<const Primitive>(static_cast<PrimitiveCode>(c));
    }
    return out;
  }();
  if (!ValidCode(code)) support::Abort("unknown PrimitiveDatatype variant");
  return kSingletons[static_cast<int>(code) - kMinPrimitiveCode];
}

// Gives the shared singleton; only the composite types allocate when copied.
DatatypePtr Primitive::Copy() const { return PrimitiveType(code_); }

bool Primitive::Equals(const Datatype& other) const {
  return PrimitiveCodeOf(other) == static_cast<std::int8_t>(code_);
}

DatatypePtr Array::Copy() const { return NewArray(elem_->Copy(), size_); }

bool Array::Equals(const Datatype& other) const {
  if (other.Kind() != Kind::Array) return false;
  const auto& o = static_cast<const Array&>(other);
  // Sizes are compared first, so arrays of different length never walk their element types.
  return size_ == o.size_ && Equal(elem_, o.elem_);
}

// The outer size comes first: two elements of [4]u64 print as [2][4]u64.
std::string Array::String() const { return fmt::format("[{}]{}", size_, elem_->String()); }

DatatypePtr Varray::Copy() const { return NewVarray(elem_->Copy()); }

bool Varray::Equals(const Datatype& other) const {
  if (other.Kind() != Kind::Varray) return false;
  return Equal(elem_, static_cast<const Varray&>(other).elem_);
}

DatatypePtr Mapping::Copy() const { return NewMapping(key_, val_->Copy()); }

bool Mapping::Equals(const Datatype& other) const {
  if (other.Kind() != Kind::Mapping) return false;
  const auto& o = static_cast<const Mapping&>(other);
  return key_ == o.key_ && Equal(val_, o.val_);
}

std::string Mapping::String() const {
  // The namespace is spelled out because the member String() hides the free function that names a
  // key code.
  return fmt::format("map[{}]{}", datatypes::String(key_), val_->String());
}

DatatypePtr NewArray(DatatypePtr elem, std::uint64_t size) {
  return std::make_shared<const Array>(std::move(elem), size);
}

DatatypePtr NewVarray(DatatypePtr elem) { return std::make_shared<const Varray>(std::move(elem)); }

DatatypePtr NewMapping(PrimitiveCode key, DatatypePtr val) {
  return std::make_shared<const Mapping>(key, std::move(val));
}

}  // namespace volm::datatypes
