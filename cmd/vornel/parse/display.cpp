/*
 * Turns values into the text the lab prints, and colour marks into terminal sequences. FormatValue
 * itself renders top-level bytes, 32-byte arrays and big integers under the display settings and
 * hands the rest to FormatPlain, which walks containers recursively. The settings are not passed
 * down, so what lies inside a container looks the same under each of them. FormatPlain and
 * FormatMapKey call each other, which carries the address form of keys into nested maps.
 */
#include "cmd/vornel/parse/display.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "common/address.h"
#include "support/format.h"

namespace vornel {

using support::HostValue;

namespace {

// The sign is written apart from the magnitude bytes, which come most significant first: -256
// gives the bytes 01 00 and prints as big(-0x0100). Zero skips the export, so its magnitude stays
// empty and it prints as big().
std::string bigText(const support::BigInt& v, bool hex) {
  if (!hex) return "big(" + v.str() + ")";
  support::Bytes magnitude;
  if (v != 0) {
    const support::BigInt abs = v < 0 ? support::BigInt(-v) : v;
    boost::multiprecision::export_bits(abs, std::back_inserter(magnitude), 8);
  }
  return std::string("big(") + (v < 0 ? "-" : "") + support::HexPrefixedOrEmpty(magnitude) + ")";
}

}  // namespace

std::string FormatPlain(const HostValue& value) {
  using K = HostValue::Kind;
  std::string out;
  switch (value.kind()) {
    case K::List: {
      out = "[";
      bool first = true;
      for (const auto& item : value.Get<support::HostList>()) {
        if (!first) out += ' ';
        first = false;
        // Recursing here, rather than giving the whole list to FormatV, keeps address keys
        // readable in maps nested inside lists.
        out += FormatPlain(item);
      }
      return out + "]";
    }
    case K::Map: {
      // Sorting pointers orders the output without copying entries or touching the value.
      std::vector<const std::pair<HostValue, HostValue>*> entries;
      for (const auto& e : value.Get<support::HostMap>()) entries.push_back(&e);
      std::stable_sort(entries.begin(), entries.end(),
                       [](auto* a, auto* b) { return support::HostLess(a->first, b->first); });
      out = "map[";
      for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i) out += ' ';
        out += FormatMapKey(entries[i]->first) + ":" + FormatPlain(entries[i]->second);
      }
      return out + "]";
    }
    case K::Object: {
      out = "map[";
      bool first = true;
      // Fields come out in the container's own iteration order; unlike map entries they are not
      // sorted here.
      for (const auto& [k, v] : value.Get<support::HostObject>()) {
        if (!first) out += ' ';
        first = false;
        out += k + ":" + FormatPlain(v);
      }
      return out + "]";
    }
    default:
      return support::FormatV(value);
  }
}

std::string FormatMapKey(const HostValue& key) {
  // The zero address too: a key printed as nothing could not be read back.
  if (const auto* address = key.If<support::Bytes32>()) return common::Address(*address).Hex();
  return FormatPlain(key);
}

std::string FormatValue(const HostValue& value, const DisplaySettings& settings) {
  if (const auto* bytes = value.If<support::Bytes>(); bytes && settings.hexBytes) {
    return support::HexPrefixedOrEmpty(*bytes);
  }
  if (const auto* array = value.If<support::Bytes32>(); array && settings.hexBytes) {
    return support::HexPrefixedOrEmpty(*array);
  }
  // Both display settings go through bigText, so a top-level 16 always has its big(...) wrapper,
  // while a 16 inside a list does not.
  if (const auto* big = value.If<support::BigInt>()) return bigText(*big, settings.hexBigInt);
  return FormatPlain(value);
}

namespace {

// `from` must not be empty, or the search would match at the same place forever. Inserted text is
// not searched again.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0;;) {
    const std::size_t hit = text.find(from, at);
    // On the last round hit is npos, and substr cuts the oversized count down to the rest of the
    // text.
    out += text.substr(at, hit - at);
    if (hit == std::string_view::npos) return out;
    out += to;
    at = hit + from.size();
  }
}

}  // namespace

std::string Colorize(std::string_view text, bool color) {
  // Green marks are replaced first, so in "<@>" the "@>" wins and the "<" stays as text.
  return replaceAll(replaceAll(text, "@>", color ? kGreen : ""), "<@", color ? kReset : "");
}

}  // namespace vornel
