#pragma once
// Document: text keys mapped to already encoded values (Raw), written in
// ascending byte-wise key order. Values stay encoded until a reader asks for
// one under a type of its choosing. An absent document is
// std::optional<Document>{} (written as null); a Document itself is present.
//
// Keys and values live in one byte buffer that the document owns, and the
// entries are offsets into it, so decoding a document allocates once for
// its bytes (and once more for its entries past the first few), not once per
// value. A decoded document holds a copy of its part of the input: nothing
// in it points into bytes it does not own.
#include <boost/container/small_vector.hpp>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include "support/error.h"
#include "zuna/decoder.h"
#include "zuna/encoder.h"
#include "zuna/values.h"

namespace zuna {

class Document {
 public:
  Document() = default;

  std::size_t Size() const { return entries_.size(); }
  // The document's standalone ZUNA bytes.
  support::Bytes Bytes() const;
  // The entry's encoded value; absent when the key is missing.
  Raw GetRaw(std::string_view key) const;
  // Stores raw under key, replacing an earlier entry. An absent raw is
  // written as raw 00.
  void SetRaw(std::string_view key, const Raw& raw) {
    put(key, raw.Span(), raw.IsAbsent());
  }
  // Decodes the entry under key into target.
  template <class T>
  support::Status Get(std::string_view key, T& target) const;
  // Encodes value and stores it under key; on failure the document is
  // unchanged.
  template <class T>
  support::Status Set(std::string_view key, const T& value);

  // An entry as Map() hands it out: the key, and the value's bytes or its
  // absence. Both point into the document: they last while it lives
  // unchanged.
  class ValueRef {
   public:
    bool IsAbsent() const { return absent_; }
    std::span<const std::uint8_t> Span() const { return bytes_; }
    std::size_t Size() const { return bytes_.size(); }

   private:
    friend class Document;
    std::span<const std::uint8_t> bytes_;
    bool absent_ = true;
  };
  struct EntryRef {
    std::string_view first;  // the key
    ValueRef second;
  };
  class Entries;
  // The entries in ascending key order; find() looks one up by key.
  Entries Map() const;

  // Same keys, each with the same value bytes (or absent in both).
  friend bool operator==(const Document& a, const Document& b);

 private:
  friend class Zunarizer;
  friend detail::Got detail::getDocument(const detail::Element& e, detail::DecodeCtx& ctx, Document& out);

  // Offsets into bytes_. An absent value has valueAt == kAbsent.
  struct Entry {
    std::size_t keyAt = 0;
    std::size_t keyLen = 0;
    std::size_t valueAt = 0;
    std::size_t valueLen = 0;
  };
  static constexpr std::size_t kAbsent = SIZE_MAX;

  EntryRef ref(const Entry& e) const {
    EntryRef r{key(e), {}};
    if (e.valueAt != kAbsent) {
      r.second.bytes_ = value(e);
      r.second.absent_ = false;
    }
    return r;
  }
  std::string_view key(const Entry& e) const {
    return {reinterpret_cast<const char*>(bytes_.data()) + e.keyAt, e.keyLen};
  }
  std::span<const std::uint8_t> value(const Entry& e) const { return {bytes_.data() + e.valueAt, e.valueLen}; }
  // The first entry whose key is not less than key, as an index.
  std::size_t lowerBound(std::string_view key) const;
  const Entry* find(std::string_view key) const;
  // Stores value (or an absent value) under key. value must not point into
  // this document.
  void put(std::string_view key, std::span<const std::uint8_t> value, bool absent);
  std::size_t append(const void* p, std::size_t n);
  // Copies the load of a document element and indexes its entries; a later
  // entry under a key replaces an earlier one.
  bool readLoad(const detail::Element& e, support::Error& err);
  void compact();

  static support::Error notFound(std::string_view key);
  static std::string context(std::string_view what, std::string_view key);

  support::Bytes bytes_;
  boost::container::small_vector<Entry, 4> entries_;  // ascending by key
  std::size_t unused_ = 0;  // bytes of bytes_ that no entry refers to any more
};

class Document::Entries {
 public:
  class iterator {
   public:
    using value_type = EntryRef;
    using difference_type = std::ptrdiff_t;
    using reference = const EntryRef&;
    using pointer = const EntryRef*;
    using iterator_category = std::input_iterator_tag;

    const EntryRef& operator*() const { return cur_; }
    const EntryRef* operator->() const { return &cur_; }
    iterator& operator++() {
      ++i_;
      load();
      return *this;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.i_ == b.i_; }

   private:
    friend class Entries;
    iterator(const Document* d, std::size_t i) : d_(d), i_(i) { load(); }
    void load() {
      if (i_ < d_->entries_.size()) cur_ = d_->ref(d_->entries_[i_]);
    }
    const Document* d_;
    std::size_t i_;
    EntryRef cur_;
  };

  iterator begin() const { return iterator(d_, 0); }
  iterator end() const { return iterator(d_, d_->entries_.size()); }
  iterator find(std::string_view key) const {
    const Entry* e = d_->find(key);
    return e == nullptr ? end() : iterator(d_, static_cast<std::size_t>(e - d_->entries_.data()));
  }
  std::size_t size() const { return d_->entries_.size(); }

 private:
  friend class Document;
  explicit Entries(const Document* d) : d_(d) {}
  const Document* d_;
};

inline Document::Entries Document::Map() const { return Entries(this); }

template <class T>
support::Status Document::Get(std::string_view key, T& target) const {
  const Entry* e = find(key);
  if (e == nullptr || e->valueAt == kAbsent) return support::Fail(notFound(key));
  if (auto st = Dezunarize(target, value(*e)); !st) {
    return support::Fail(st.error().Wrap(context("decoded", key)));
  }
  return {};
}

template <class T>
support::Status Document::Set(std::string_view key, const T& value) {
  auto bytes = Zunarize(value);
  if (!bytes) return support::Fail(bytes.error().Wrap(context("encoded", key)));
  put(key, *bytes, false);
  return {};
}

}  // namespace zuna
