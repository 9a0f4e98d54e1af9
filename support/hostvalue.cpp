/*
 * Compares, orders and prints host values by switching on their kind. HostLess rests on
 * CompareHost, a three-way comparison that recurses through lists, and FormatV sorts map entries
 * with HostLess before printing them. FormatV and AppendList call each other, so nested lists and
 * maps print by the same rules at each depth.
 */
#include "support/hostvalue.h"

#include <algorithm>

namespace support {

// Equal values need the same kind, so an unsigned 1 differs from a signed 1. A HostMap compares as
// a vector: the same entries inserted in another order make an unequal map.
bool operator==(const HostValue& a, const HostValue& b) { return a.v_ == b.v_; }

namespace {

template <class Seq>
void AppendList(std::string& out, const Seq& items) {
  out += '[';
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ' ';
    first = false;
    if constexpr (std::is_same_v<std::decay_t<decltype(item)>, HostValue>) {
      out += FormatV(item);
    } else {
      out += std::to_string(static_cast<unsigned>(item));
    }
  }
  out += ']';
}

template <class T>
int Compare3(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareHost(const HostValue& a, const HostValue& b);

// The first differing item decides; when one sequence is a prefix of the other, the shorter comes
// first: [1 2], then [1 2 0], then [1 3].
template <class Seq>
int CompareSeq(const Seq& a, const Seq& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    int c;
    if constexpr (std::is_same_v<typename Seq::value_type, HostValue>) {
      c = CompareHost(a[i], b[i]);
    } else {
      c = Compare3(a[i], b[i]);
    }
    if (c != 0) return c;
  }
  return Compare3(a.size(), b.size());
}

int CompareHost(const HostValue& a, const HostValue& b) {
  // Kinds rank by their place in the enum, whatever the values: an unsigned 5 sorts before a
  // signed -1. Reordering Kind would change the order in which maps print.
  if (a.kind() != b.kind()) return Compare3(static_cast<int>(a.kind()), static_cast<int>(b.kind()));
  using K = HostValue::Kind;
  // Both values share a kind from here on, so each Get finds the alternative it names.
  switch (a.kind()) {
    case K::Nothing: return 0;
    case K::Bool: return Compare3(a.Get<bool>(), b.Get<bool>());
    case K::Uint: return Compare3(a.Get<std::uint64_t>(), b.Get<std::uint64_t>());
    case K::Int: return Compare3(a.Get<std::int64_t>(), b.Get<std::int64_t>());
    case K::Big: return a.Get<BigInt>().compare(b.Get<BigInt>()) < 0 ? -1 : (a.Get<BigInt>() == b.Get<BigInt>() ? 0 : 1);
    case K::Bytes: return CompareSeq(a.Get<Bytes>(), b.Get<Bytes>());
    case K::Text: return Compare3(a.Get<std::string>(), b.Get<std::string>());
    case K::Bytes32: return CompareSeq(a.Get<Bytes32>(), b.Get<Bytes32>());
    case K::List: return CompareSeq(a.Get<HostList>(), b.Get<HostList>());
    case K::Ref: return Compare3(a.Get<Reference>().name, b.Get<Reference>().name);
    case K::Map:
    case K::Object: return 0;  // maps as keys have no order of their own
  }
  return 0;
}

}  // namespace

bool HostLess(const HostValue& a, const HostValue& b) { return CompareHost(a, b) < 0; }

std::string FormatV(const HostValue& v) {
  using K = HostValue::Kind;
  std::string out;
  switch (v.kind()) {
    case K::Nothing: return "<nil>";
    case K::Bool: return v.Get<bool>() ? "true" : "false";
    case K::Uint: return std::to_string(v.Get<std::uint64_t>());
    case K::Int: return std::to_string(v.Get<std::int64_t>());
    case K::Big: return v.Get<BigInt>().str();
    case K::Bytes: AppendList(out, v.Get<Bytes>()); return out;
    case K::Text: return v.Get<std::string>();
    case K::Bytes32: AppendList(out, v.Get<Bytes32>()); return out;
    case K::List: AppendList(out, v.Get<HostList>()); return out;
    case K::Ref: return v.Get<Reference>().String();
    case K::Map: {
      std::vector<const std::pair<HostValue, HostValue>*> entries;
      for (const auto& e : v.Get<HostMap>()) entries.push_back(&e);
      // Sorting pointers leaves the map as it is and copies no entry. Keys that tie, such as two
      // maps, keep their insertion order because the sort is stable.
      std::stable_sort(entries.begin(), entries.end(),
                       [](auto* x, auto* y) { return HostLess(x->first, y->first); });
      out = "map[";
      for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i) out += ' ';
        out += FormatV(entries[i]->first) + ":" + FormatV(entries[i]->second);
      }
      return out + "]";
    }
    case K::Object: {
      out = "map[";
      bool first = true;
      // The object is already ordered by key, so no sort is needed.
      for (const auto& [k, val] : v.Get<HostObject>()) {
        if (!first) out += ' ';
        first = false;
        out += k + ":" + FormatV(val);
      }
      return out + "]";
    }
  }
  return out;
}

}  // namespace support
