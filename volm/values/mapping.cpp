/*
 * Implements the mapping value, a hash map whose keys share one primitive type and whose values
 * share one datatype, along with the hash and the total order of its keys. Lookups go by hash, but
 * everything written out as bytes or host values passes through Sorted, so the output does not
 * depend on hash order. Get, Set and Has check the key's type before they touch the entries. New
 * mappings start empty or are decoded from ZUNA data, and charge_ starts from the entry count and
 * grows as Set adds keys.
 */
#include <algorithm>

#include <fmt/format.h>

#include "support/invariant.h"
#include "volm/values/address.h"
#include "volm/values/bytes.h"
#include "volm/values/collection.h"
#include "volm/values/decode.h"
#include "volm/values/int256.h"
#include "volm/values/string.h"
#include "zuna/decoder.h"
#include "zuna/encoder.h"

namespace volm::values {

using exception::BuiltinException;

namespace {

// Needs nothing but <, so it serves numbers, enum tags and address bytes alike.
template <class T>
int order(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Two's-complement patterns ordered as signed numbers: flipping the sign bit
// makes the unsigned order the signed one.
int signedOrder(const Uint256& a, const Uint256& b) {
  // For example, -1 is all ones and becomes 0x7f.., while 1 becomes 0x80..01, so -1 sorts first.
  const Uint256 flip{0x8000000000000000, 0, 0, 0};
  return order(a ^ flip, b ^ flip);
}

// The old seed is shifted into the new one, so the position of a word counts: 1 and 2^64 hold the
// same words in different places.
std::size_t mix(std::size_t seed, std::uint64_t v) {
  return seed ^ (std::hash<std::uint64_t>{}(v) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

std::size_t hash256(const Uint256& v) {
  std::size_t h = 0;
  for (int k = 0; k < 4; ++k) h = mix(h, v.Word(k));
  return h;
}

}  // namespace

// Hashes contents, not object addresses, so that separate heap objects holding the same key lead
// to the same entry. The kind is not mixed in, because the keys of one mapping have one type.
std::size_t MapKeyHash::heapHash(const HeapValue& v) {
  switch (v.Kind()) {
    case HeapKind::U256: return hash256(static_cast<const U256&>(v).Value());
    case HeapKind::I256: return hash256(static_cast<const I256&>(v).Value());
    case HeapKind::Bytes: return std::hash<std::string_view>{}(static_cast<const Bytes&>(v).Text());
    case HeapKind::String: return std::hash<std::string_view>{}(static_cast<const String&>(v).Text());
    case HeapKind::Address: {
      const auto& b = static_cast<const Address&>(v).Value();
      // The length is passed explicitly, so zero bytes inside an address do not cut it short.
      return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    }
    default: break;
  }
  // Keys of no key type: identity, which keeps the map consistent.
  return std::hash<const void*>{}(&v);
}

int MapCompare(const Register& a, const Register& b) {
  const HeapValue* ha = a.Heap();
  const HeapValue* hb = b.Heap();
  if (ha == nullptr && hb == nullptr) {
    // Whatever IsNull accepts is put under one tag, so two nulls of different form compare equal
    // instead of being ordered by their tags.
    const Register::Tag ta = IsNull(a) ? Register::Tag::Null : a.GetTag();
    const Register::Tag tb = IsNull(b) ? Register::Tag::Null : b.GetTag();
    if (ta != tb) return order(ta, tb);
    switch (ta) {
      case Register::Tag::Bool: return order(a.AsBool().Value(), b.AsBool().Value());
      case Register::Tag::U64: return order(a.AsU64().Value(), b.AsU64().Value());
      case Register::Tag::I64: return order(a.AsI64().Value(), b.AsI64().Value());
      case Register::Tag::Ptr: return order(a.AsPointer().Value(), b.AsPointer().Value());
      default: return 0;
    }
  }
  // Keys of one mapping have one type; across types the order is only kept
  // total.
  if (ha == nullptr || hb == nullptr) return ha == nullptr ? -1 : 1;
  if (ha->Kind() != hb->Kind()) return order(ha->Kind(), hb->Kind());
  switch (ha->Kind()) {
    case HeapKind::U256: return order(static_cast<const U256*>(ha)->Value(), static_cast<const U256*>(hb)->Value());
    case HeapKind::I256:
      return signedOrder(static_cast<const I256*>(ha)->Value(), static_cast<const I256*>(hb)->Value());
    // Byte-wise as unsigned bytes, a proper prefix first: the order of
    // string_view's compare. A null byte string is the empty one.
    case HeapKind::Bytes:
      // compare may return any int; ordering it against 0 reduces it to -1, 0 or 1.
      return order(static_cast<const Bytes*>(ha)->Text().compare(static_cast<const Bytes*>(hb)->Text()), 0);
    case HeapKind::String:
      return order(static_cast<const String*>(ha)->Text().compare(static_cast<const String*>(hb)->Text()), 0);
    case HeapKind::Address:
      return order(static_cast<const Address*>(ha)->Value(), static_cast<const Address*>(hb)->Value());
    default: break;
  }
  // Matches the fallback in heapHash: an object of such a kind equals only itself. The order
  // depends on memory addresses and may change from run to run.
  return order(static_cast<const void*>(ha), static_cast<const void*>(hb));
}

void MapSorter(std::span<Register> keys) {
  // std::sort requires a strict order, so equal keys must answer false; <= would break it.
  std::sort(keys.begin(), keys.end(), [](const Register& a, const Register& b) { return MapCompare(a, b) < 0; });
}

namespace detail {

// Gives a key the form in which Set stores it: an absent key becomes an explicit null, and a null
// byte string is replaced by a newly made Bytes.
Register mapKey(Register key) {
  if (key.IsAbsent()) return Register(Null{});
  if (const Bytes* b = key.As<Bytes>(); b != nullptr && b->IsNull()) return Register(MakeRef<Bytes>());
  return key;
}

support::Result<Ref<Mapping>> makeMapping(const datatypes::DatatypePtr& type, zuna::Dezunarizer* d) {
  // Must come first, since the cast below and the Mapping constructor both downcast the datatype
  // without a test of their own.
  support::Check(type->Kind() == datatypes::Kind::Mapping, "NewMapping of a datatype that is no mapping");
  if (d == nullptr) return MakeRef<Mapping>(type, Mapping::Entries());
  const auto& mt = static_cast<const datatypes::Mapping&>(*type);
  auto entries = decodeMappedValues(*d, mt.Key(), mt.Val());
  if (!entries) return std::unexpected(std::move(entries.error()));
  return MakeRef<Mapping>(type, std::move(*entries));
}

}  // namespace detail

// key_ and val_ read type_, because the parameter has been moved from by then, and charge_
// likewise reads entries_. Members are initialised in the order of their declaration, so type_ and
// entries_ must be declared before those that read them.
Mapping::Mapping(datatypes::DatatypePtr type, Entries entries)
    : HeapValue(kKind),
      type_(std::move(type)),
      key_(static_cast<const datatypes::Mapping&>(*type_).Key()),
      val_(static_cast<const datatypes::Mapping&>(*type_).Val()),
      entries_(std::move(entries)),
      charge_(kValueBytes + kEntryBytes * entries_.size()) {}

// Copies the key and value of every entry; only the datatype is shared with the original.
Register Mapping::Copy() const {
  Entries entries;
  entries.reserve(entries_.size());
  for (const auto& [k, v] : entries_) entries.emplace(k.Copy(), v.Copy());
  return Register(MakeRef<Mapping>(type_, std::move(entries)));
}

// Answers pointers into entries_, not copies, so the result must be used before the map is changed
// or destroyed.
std::vector<const Mapping::Entries::value_type*> Mapping::Sorted() const {
  std::vector<const Entries::value_type*> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.push_back(&e);
  std::sort(out.begin(), out.end(), [](const auto* a, const auto* b) { return MapCompare(a->first, b->first) < 0; });
  return out;
}

// Writes keys and values alternately with no count in front: {2: b, 1: a} gives 1, a, 2, b. An
// element that cannot be encoded counts as a broken invariant and is not reported to the caller.
support::Bytes Mapping::Data() const {
  zuna::Zunarizer z;
  for (const auto* e : Sorted()) {
    for (const Register* r : {&e->first, &e->second}) {
      const auto st = z.ZunarizeAny(zuna::Any(r->Data()));
      support::Check(st.has_value(), "a value's Data() is no ZUNA element");
    }
  }
  return z.Packed();
}

support::HostValue Mapping::Norm() const {
  support::HostMap out;
  out.reserve(entries_.size());
  for (const auto* e : Sorted()) out.emplace_back(e->first.Norm(), e->second.Norm());
  return out;
}

// Answers nullopt when the key fits. The exception is returned unraised so that each caller can
// raise it as its own result type.
std::optional<Exception> Mapping::checkKey(const Register& key) const {
  if (datatypes::IsPrimitive(*key.Type(), key_)) return std::nullopt;
  return exception::NewExceptionf(BuiltinException::TypeError, "invalid map key: not a {}", datatypes::String(key_));
}

Expected<Register> Mapping::Get(const Register& key) {
  if (auto e = checkKey(key)) return Raise(std::move(*e));
  if (const auto it = entries_.find(key); it != entries_.end() && !it->second.IsAbsent()) return it->second;
  // A missing key is no error. The zero element is not stored, so Has still answers false for that
  // key and the charge stays the same.
  return detail::zeroElement(val_);
}

Outcome Mapping::Set(const Register& key, Register value) {
  if (auto e = checkKey(key)) return Raise(std::move(*e));
  // Both type checks come before any change, so a refused Set leaves the map as it was.
  if (!datatypes::Equal(val_, value.Type())) {
    return Raise(exception::NewExceptionf(BuiltinException::TypeError, "invalid map value: not a {}", val_->String()));
  }
  // Get and Merge pass over an absent value as if it were missing, so an explicit null is stored
  // instead.
  if (value.IsAbsent()) value = Register(Null{});
  // second is true only for a new key, so overwriting a value adds no charge.
  if (entries_.insert_or_assign(detail::mapKey(key), std::move(value)).second) charge_.Add(kEntryBytes);
  return {};
}

// Tests only for presence, so a key set to null counts. A key of the wrong type raises instead of
// answering false.
Expected<values::Bool> Mapping::Has(const Register& key) const {
  if (auto e = checkKey(key)) return Raise(std::move(*e));
  return values::Bool(entries_.contains(key));
}

// Entries of insert win: {1: a, 2: b} merged with {2: c, 3: d} gives {1: a, 2: c, 3: d}. Neither
// input changes. The result takes this mapping's type and insert's is not compared, so the caller
// must pass one of the same type.
Ref<Mapping> Mapping::Merge(const Mapping& insert) const {
  Entries entries;
  entries.reserve(entries_.size() + insert.entries_.size());
  for (const auto& [k, v] : entries_) entries.emplace(k.Copy(), v.Copy());
  for (const auto& [k, v] : insert.entries_) {
    if (!v.IsAbsent()) entries.insert_or_assign(k, v);
  }
  return MakeRef<Mapping>(type_, std::move(entries));
}

support::Result<Ref<Mapping>> NewMapping(const datatypes::DatatypePtr& type, MaybeData data) {
  // No data means an empty mapping, whereas data that is present but empty still goes through the
  // decoder.
  if (!data) return detail::makeMapping(type, nullptr);
  auto d = zuna::NewDezunarizer(*data);
  if (!d) return std::unexpected(std::move(d.error()));
  return detail::makeMapping(type, &*d);
}

}  // namespace volm::values
