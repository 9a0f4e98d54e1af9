/*
 * Looks up, changes, compares, decodes and encodes a document whose entries are offsets into
 * bytes_. The binary search, the pairwise comparison and the encoded order all need entries_
 * sorted by key with no key twice, so put inserts in place and readLoad sorts when its input was
 * not in order. Decoding enters at getDocument, which fills an empty document through readLoad.
 * Encoding goes through writeEntries, either into a fresh writer or as one element of a larger
 * one.
 */
#include "zuna/document.h"

#include <algorithm>
#include <cstring>

namespace zuna {

support::Bytes Document::Bytes() const {
  Zunarizer z;
  z.writeEntries(*this);
  return z.assembled(WireDoc);
}

std::size_t Document::lowerBound(std::string_view k) const {
  // Keys usually arrive in ascending order (as writers sort them), so try
  // the end first.
  if (entries_.empty() || key(entries_.back()) < k) return entries_.size();
  // The last key is not less than k here, so the result is a real index. string_view compares
  // chars as unsigned bytes, which gives the byte-wise order.
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), k,
                                   [&](const Entry& e, std::string_view x) { return key(e) < x; });
  return static_cast<std::size_t>(it - entries_.begin());
}

const Document::Entry* Document::find(std::string_view k) const {
  const std::size_t i = lowerBound(k);
  return i < entries_.size() && key(entries_[i]) == k ? &entries_[i] : nullptr;
}

Raw Document::GetRaw(std::string_view k) const {
  const Entry* e = find(k);
  return e == nullptr || e->valueAt == kAbsent ? Raw() : Raw(value(*e));
}

bool operator==(const Document& a, const Document& b) {
  if (a.entries_.size() != b.entries_.size()) return false;
  for (std::size_t i = 0; i < a.entries_.size(); ++i) {
    const Document::Entry& x = a.entries_[i];
    const Document::Entry& y = b.entries_[i];
    if (a.key(x) != b.key(y)) return false;
    // Absent and empty values both have length 0, so absence is compared before the bytes. Offsets
    // are left out, since they depend on the order of past writes.
    if ((x.valueAt == Document::kAbsent) != (y.valueAt == Document::kAbsent)) return false;
    if (x.valueAt != Document::kAbsent && !std::ranges::equal(a.value(x), b.value(y))) return false;
  }
  return true;
}

// Answers an offset, not a pointer, because later growth may move the buffer.
std::size_t Document::append(const void* p, std::size_t n) {
  const std::size_t at = bytes_.size();
  const auto* b = static_cast<const std::uint8_t*>(p);
  bytes_.insert(bytes_.end(), b, b + n);
  return at;
}

void Document::put(std::string_view k, std::span<const std::uint8_t> v, bool absent) {
  const auto it = entries_.begin() + static_cast<std::ptrdiff_t>(lowerBound(k));
  Entry* e;
  if (it != entries_.end() && key(*it) == k) {
    e = &*it;
    if (e->valueAt != kAbsent) unused_ += e->valueLen;
  } else {
    Entry fresh;
    // append touches only bytes_, so it still marks the insertion point.
    fresh.keyAt = append(k.data(), k.size());
    fresh.keyLen = k.size();
    e = &*entries_.insert(it, fresh);
  }
  e->valueAt = absent ? kAbsent : append(v.data(), v.size());
  e->valueLen = absent ? 0 : v.size();
  // Replaced values leave their bytes behind; drop them once they outweigh
  // the rest, so a key set over and over does not grow the buffer forever.
  if (unused_ > 64 && unused_ > bytes_.size() / 2) compact();
}

// Copies what the entries still refer to, in key order, and rewrites their offsets. With key "a"
// set three times to 100 bytes, bytes_ holds 301 bytes and unused_ is 200, more than 150, so 101
// bytes remain.
void Document::compact() {
  support::Bytes kept;
  kept.reserve(bytes_.size() - unused_);
  for (Entry& e : entries_) {
    const std::size_t keyAt = kept.size();
    kept.insert(kept.end(), bytes_.data() + e.keyAt, bytes_.data() + e.keyAt + e.keyLen);
    e.keyAt = keyAt;
    if (e.valueAt != kAbsent) {
      const std::size_t valueAt = kept.size();
      kept.insert(kept.end(), bytes_.data() + e.valueAt, bytes_.data() + e.valueAt + e.valueLen);
      e.valueAt = valueAt;
    }
  }
  bytes_ = std::move(kept);
  unused_ = 0;
}

bool Document::readLoad(const detail::Element& e, support::Error& err) {
  bytes_.assign(e.data, e.data + e.size);
  const std::uint8_t* base = bytes_.data();
  // Walks the copy, not the input, so that keys and values become offsets from base; bytes_ must
  // not change meanwhile.
  const detail::Element own{e.wire, base, e.size};
  bool ascending = true;
  const bool ok = detail::forEachDocEntry(own, err, [&](std::string_view k, const detail::Element& v) {
    // Equal neighbours clear the flag too, so duplicates in sorted input are still merged below.
    if (!entries_.empty() && !(key(entries_.back()) < k)) ascending = false;
    entries_.push_back(Entry{static_cast<std::size_t>(reinterpret_cast<const std::uint8_t*>(k.data()) - base), k.size(),
                             static_cast<std::size_t>(v.data - base), v.size});
  });
  if (!ok) return false;
  if (!ascending) {
    // A later entry under a key replaces an earlier one: order by key,
    // keeping entries of one key in input order, then keep the last of each.
    std::stable_sort(entries_.begin(), entries_.end(), [&](const Entry& a, const Entry& b) { return key(a) < key(b); });
    // b=1, a=2, b=3 has been sorted to a=2, b=1, b=3; b=1 is skipped and a=2, b=3 remain.
    auto out = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (std::next(it) != entries_.end() && key(*std::next(it)) == key(*it)) continue;
      *out++ = *it;
    }
    entries_.erase(out, entries_.end());
  }
  return true;
}

support::Error Document::notFound(std::string_view key) {
  return support::Error("document value not found for key '" + std::string(key) + "'");
}

std::string Document::context(std::string_view what, std::string_view key) {
  return "document value could not be " + std::string(what) + " for key '" + std::string(key) + "'";
}

namespace detail {

Got getDocument(const Element& e, DecodeCtx& ctx, Document& out) {
  // readLoad appends to entries_, so it needs an empty document; null leaves out empty as well.
  out = Document();
  if (e.wire == WireNull) return Got::None;
  if (e.wire != WireDoc) return failWire(ctx.err, e.wire, {WireNull, WireDoc});
  if (out.readLoad(e, ctx.err)) return Got::Value;
  out = Document();  // no partial document escapes
  return Got::Fail;
}

}  // namespace detail

// Adds two elements per entry to the frame already open; the caller closes or assembles it.
void Zunarizer::writeEntries(const Document& d) {
  static constexpr std::uint8_t kNull = 0;
  for (const Document::Entry& e : d.entries_) {
    const std::string_view key = d.key(e);
    write(WireWord, reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
    if (e.valueAt == Document::kAbsent) {
      write(WireRaw, &kNull, 1);
    } else {
      write(WireRaw, d.bytes_.data() + e.valueAt, e.valueLen);
    }
  }
}

void Zunarizer::ZunarizeDocument(const Document& d) {
  std::uint32_t& guess = roomGuess<Document>();
  const Frame parent = enter(guess);
  writeEntries(d);
  guess = static_cast<std::uint32_t>(closeCompound(parent, WireDoc));
}

}  // namespace zuna
