/*
 * Turns a host value into ZUNA bytes, resolving references on the way and writing map entries in
 * key order. EncodeValues starts an Encoder, which calls itself for the items of lists, objects
 * and maps and for the target of a reference, and leaves plain values to the ZUNA library. For
 * maps, MapSorter first works out the order of the entries by a merge sort built on MapCompare,
 * since key bytes must not depend on the order of insertion. Comparison, lookup or depth errors
 * end the whole encoding and come back as the result.
 */
#include "engineio/values.h"

#include <algorithm>
#include <compare>
#include <optional>
#include <span>
#include <string>

#include "zuna/zuna.h"

namespace engineio {

namespace {

using Kind = support::HostValue::Kind;

support::Error unsupportedCompare() { return zuna::IncompatibleValueError("unsupported key compare"); }

// The elements of an array key, for the element-wise comparison.
struct ArrayView {
  // One of the two pointers is set and the other null. Neither is owned, so the view must not
  // outlive the value it came from.
  const support::Bytes32* bytes = nullptr;
  const support::HostList* list = nullptr;

  std::size_t size() const { return bytes ? bytes->size() : list->size(); }
  // Array bytes are presented as unsigned integers, so they compare only with unsigned list items;
  // a signed item fails in MapCompare.
  support::HostValue at(std::size_t i) const {
    return bytes ? support::HostValue(static_cast<std::uint64_t>((*bytes)[i])) : (*list)[i];
  }
};

std::optional<ArrayView> arrayOf(const support::HostValue& v) {
  if (const auto* b = v.If<support::Bytes32>()) return ArrayView{b, nullptr};
  if (const auto* l = v.If<support::HostList>()) return ArrayView{nullptr, l};
  return std::nullopt;
}

// Needs only operator< and gives -1, 0 or 1.
template <class T>
int threeWay(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Compares a (a 32-byte array) with b element by element; the first pair
// that differs decides.
support::Result<int> compareArrays(const support::HostValue& a, const support::HostValue& b) {
  // The view of a is used unchecked, because the caller has already seen that a is a 32-byte
  // array. Only b may be of some other kind.
  const auto av = arrayOf(a);
  const auto bv = arrayOf(b);
  if (!bv) return support::Fail(unsupportedCompare());
  // Lengths are checked before the elements, so a shorter list fails even when its first item
  // would already decide.
  if (av->size() != bv->size()) return support::Fail(zuna::IncompatibleValueError("array length must equal"));
  for (std::size_t i = 0; i < av->size(); ++i) {
    auto c = MapCompare(av->at(i), bv->at(i));
    if (!c) return c;
    if (*c != 0) return *c;
  }
  return 0;
}

// Expects Bytes or Bytes32 and borrows from v, which has to stay alive while the span is used.
std::span<const std::uint8_t> bytesOf(const support::HostValue& v) {
  if (const auto* b = v.If<support::Bytes32>()) return *b;
  return v.Get<support::Bytes>();
}

// Byte-wise, a proper prefix first: the order the VM keeps bytes keys in.
int compareBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  const auto c = std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Stable merge sort of indices with a comparison that can fail: it stays
// in bounds whatever the comparison answers.
support::Status mergeSort(std::vector<std::size_t>& idx, std::vector<std::size_t>& tmp, std::size_t lo,
                          std::size_t hi, const std::vector<support::HostValue>& keys) {
  // Ranges of zero or one index need no comparison. A map with a single key therefore sorts
  // whatever the kind of that key.
  if (hi - lo < 2) return {};
  const std::size_t mid = lo + (hi - lo) / 2;
  if (auto st = mergeSort(idx, tmp, lo, mid, keys); !st) return st;
  if (auto st = mergeSort(idx, tmp, mid, hi, keys); !st) return st;
  std::size_t i = lo, j = mid, k = lo;
  while (i < mid && j < hi) {
    // Take from the right only when its key sorts strictly before.
    const support::HostValue& a = keys[idx[j]];
    const support::HostValue& b = keys[idx[i]];
    bool before;
    // Booleans are ordered here because MapCompare refuses them. If only b is a boolean, the call
    // to MapCompare below fails with the same error.
    if (a.kind() == Kind::Bool) {
      if (b.kind() != Kind::Bool) return support::Fail(unsupportedCompare());
      before = !a.Get<bool>() && b.Get<bool>();
    } else {
      auto c = MapCompare(a, b);
      if (!c) return std::unexpected(std::move(c.error()));
      before = *c < 0;
    }
    // On a tie the left index goes first, so equal keys keep their given order and none is
    // dropped.
    tmp[k++] = before ? idx[j++] : idx[i++];
  }
  while (i < mid) tmp[k++] = idx[i++];
  while (j < hi) tmp[k++] = idx[j++];
  // The merged range goes back into idx, because the calling level merges from there and uses tmp
  // again.
  std::copy(tmp.begin() + static_cast<std::ptrdiff_t>(lo), tmp.begin() + static_cast<std::ptrdiff_t>(hi),
            idx.begin() + static_cast<std::ptrdiff_t>(lo));
  return {};
}

// Holds the state of one encoding: the provider, the names being resolved and the current depth.
class Encoder {
 public:
  explicit Encoder(const ReferenceProvider* refs) : refs_(refs) {}

  // Each nested value passes through here, the target of a reference included, so chains of
  // references count against the depth limit as well. Errors are returned values, so the depth is
  // lowered again after a failure too.
  support::Result<support::Bytes> encode(const support::HostValue& v) {
    if (depth_ >= zuna::kMaxDepth) return support::Fail(zuna::ErrMaxDepth);
    ++depth_;
    auto out = encodeValue(v);
    --depth_;
    return out;
  }

 private:
  support::Result<support::Bytes> encodeValue(const support::HostValue& v) {
    switch (v.kind()) {
      case Kind::List: return encodeList(v.Get<support::HostList>());
      case Kind::Object: return encodeObject(v.Get<support::HostObject>());
      case Kind::Map: return encodeMap(v.Get<support::HostMap>());
      case Kind::Ref: return encodeRef(v.Get<support::Reference>());
      // An untyped nothing also lands here and comes back as the library's error, even from deep
      // inside a list.
      default: return zuna::Zunarize(v);
    }
  }

  // Appends encoded bytes as one element of z, keeping its own wire type.
  static support::Status append(zuna::Zunarizer& z, support::Bytes bytes) {
    return z.ZunarizeAny(zuna::Any(std::move(bytes)));
  }

  // With no elements the result is the single byte 00 and not an empty pack.
  static support::Bytes packOf(const zuna::Zunarizer& z) {
    return z.Count() == 0 ? support::Bytes{0x00} : z.Packed();
  }

  support::Result<support::Bytes> encodeList(const support::HostList& list) {
    zuna::Zunarizer z;
    for (const auto& item : list) {
      auto b = encode(item);
      if (!b) return b;
      if (auto st = append(z, std::move(*b)); !st) return std::unexpected(std::move(st.error()));
    }
    return packOf(z);
  }

  support::Result<support::Bytes> encodeObject(const support::HostObject& obj) {
    zuna::Document doc;
    for (const auto& [key, value] : obj) {
      auto b = encode(value);
      if (!b) return b;
      // The document takes each value already encoded. An empty object stays a document and does
      // not shrink to 00 as lists and maps do.
      doc.SetRaw(key, zuna::Raw(std::move(*b)));
    }
    return doc.Bytes();
  }

  support::Result<support::Bytes> encodeMap(const support::HostMap& map) {
    std::vector<support::HostValue> keys;
    keys.reserve(map.size());
    for (const auto& entry : map) keys.push_back(entry.first);
    // Sorting looks at the keys as given, before references are resolved. Two or more keys that
    // include a reference therefore fail to compare, while a lone reference key is resolved below.
    auto order = MapSorter(keys);
    if (!order) return std::unexpected(std::move(order.error()));
    zuna::Zunarizer z;
    // The order holds positions in the map and not keys, so each key stays with its value.
    for (std::size_t i : *order) {
      auto k = encode(map[i].first);
      if (!k) return k;
      auto v = encode(map[i].second);
      if (!v) return v;
      if (auto st = append(z, std::move(*k)); !st) return std::unexpected(std::move(st.error()));
      if (auto st = append(z, std::move(*v)); !st) return std::unexpected(std::move(st.error()));
    }
    return packOf(z);
  }

  support::Result<support::Bytes> encodeRef(const support::Reference& ref) {
    if (refs_ == nullptr) return support::Fail("encountered reference value without a ref provider");
    // Session values may name each other; a name met again while it is
    // being resolved would never end.
    if (std::find(resolving_.begin(), resolving_.end(), ref.name) != resolving_.end()) {
      return support::Failf("cyclic reference '{}'", ref.String());
    }
    auto found = refs_->GetReference(ref);
    if (!found) return support::Failf("unable to resolve reference '{}'", ref.String());
    // The name is on the list only while its target is being encoded. Removing it afterwards lets
    // the next item of a list use the same name again.
    resolving_.push_back(ref.name);
    auto out = encode(*found);
    resolving_.pop_back();
    return out;
  }

  // Not owned, and may be null as long as the value holds no references.
  const ReferenceProvider* refs_;
  std::vector<std::string> resolving_;
  int depth_ = 0;
};

}  // namespace

// Both sides must be of the same kind, apart from the pairings of byte strings, 32-byte arrays and
// lists below. A break leads to the shared error at the end.
support::Result<int> MapCompare(const support::HostValue& a, const support::HostValue& b) {
  switch (a.kind()) {
    case Kind::Int:
      if (b.kind() != Kind::Int) break;
      return threeWay(a.Get<std::int64_t>(), b.Get<std::int64_t>());
    case Kind::Uint:
      if (b.kind() != Kind::Uint) break;
      return threeWay(a.Get<std::uint64_t>(), b.Get<std::uint64_t>());
    case Kind::Text:
      if (b.kind() != Kind::Text) break;
      // std::string compares its chars as unsigned bytes.
      return threeWay(a.Get<std::string>(), b.Get<std::string>());
    case Kind::Big:
      if (b.kind() != Kind::Big) break;
      return threeWay(a.Get<support::BigInt>(), b.Get<support::BigInt>());
    case Kind::Bytes:
      if (b.kind() != Kind::Bytes && b.kind() != Kind::Bytes32) break;
      return compareBytes(bytesOf(a), bytesOf(b));
    case Kind::Bytes32:
      // A 32-byte key among byte strings of other lengths (a Map[Bytes]).
      if (b.kind() == Kind::Bytes) return compareBytes(bytesOf(a), bytesOf(b));
      // Reached for another array, a list or any other kind. A list is accepted only on the right:
      // as the left side it falls to the default case.
      return compareArrays(a, b);
    default: break;
  }
  return support::Fail(unsupportedCompare());
}

// Returns positions and leaves the keys as they are: for keys 2 and 1 the result is 1, 0. Keys
// that cannot be compared give an error and no partial order.
support::Result<std::vector<std::size_t>> MapSorter(const std::vector<support::HostValue>& keys) {
  std::vector<std::size_t> idx(keys.size());
  for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = i;
  std::vector<std::size_t> tmp(keys.size());
  if (auto st = mergeSort(idx, tmp, 0, idx.size(), keys); !st) return std::unexpected(std::move(st.error()));
  return idx;
}

// Each call gets its own Encoder, so no depth or pending name carries over from one encoding to
// the next.
support::Result<support::Bytes> EncodeValues(const support::HostValue& value, const ReferenceProvider* references) {
  return Encoder(references).encode(value);
}

}  // namespace engineio

