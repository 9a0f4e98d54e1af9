#pragma once
// Document: text keys mapped to already encoded values (Raw), written in
// ascending byte-wise key order. Values stay encoded until a reader asks for
// one under a type of its choosing. An absent document is
// std::optional<Document>{} (written as null); a Document itself is present.
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "support/error.h"
#include "zuna/decoder.h"
#include "zuna/encoder.h"
#include "zuna/values.h"

namespace zuna {

class Document {
 public:
  using EntryMap = std::map<std::string, Raw, std::less<>>;

  Document() = default;

  std::size_t Size() const { return entries_.size(); }
  // The document's standalone ZUNA bytes.
  support::Bytes Bytes() const;
  // The entry's encoded value; absent when the key is missing.
  Raw GetRaw(std::string_view key) const;
  // Stores raw under key, replacing an earlier entry. An absent raw is
  // written as raw 00.
  void SetRaw(std::string key, Raw raw) {
    // Keys usually arrive in ascending order (as writers sort them), so try
    // the end first.
    if (entries_.empty() || entries_.rbegin()->first < key) {
      entries_.emplace_hint(entries_.end(), std::move(key), std::move(raw));
    } else {
      entries_.insert_or_assign(std::move(key), std::move(raw));
    }
  }
  // Decodes the entry under key into target.
  template <class T>
  support::Status Get(std::string_view key, T& target) const;
  // Encodes value and stores it under key; on failure the document is
  // unchanged.
  template <class T>
  support::Status Set(std::string key, const T& value);

  const EntryMap& Map() const { return entries_; }

  friend bool operator==(const Document&, const Document&) = default;

 private:
  static support::Error notFound(std::string_view key);
  static std::string context(std::string_view what, std::string_view key);

  EntryMap entries_;
};

template <class T>
support::Status Document::Get(std::string_view key, T& target) const {
  const auto it = entries_.find(key);
  if (it == entries_.end() || it->second.IsAbsent()) return support::Fail(notFound(key));
  if (auto st = Dezunarize(target, it->second.Span()); !st) {
    return support::Fail(st.error().Wrap(context("decoded", key)));
  }
  return {};
}

template <class T>
support::Status Document::Set(std::string key, const T& value) {
  auto bytes = Zunarize(value);
  if (!bytes) return support::Fail(bytes.error().Wrap(context("encoded", key)));
  SetRaw(std::move(key), Raw(std::move(*bytes)));
  return {};
}

}  // namespace zuna
