#pragma once
// Raw and Any: encoded ZUNA bytes held as values. Both may be absent, which is
// written differently from empty; both own their bytes, so they never point
// into a decoder's input.
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "support/hostvalue.h"

namespace zuna {

namespace detail {
// Bytes that may be absent (default) or present, possibly empty. Short
// contents (most encoded scalars) are kept inline without a heap block.
class MaybeBytes {
 public:
  MaybeBytes() = default;
  explicit MaybeBytes(std::span<const std::uint8_t> b)
      : bytes_(reinterpret_cast<const char*>(b.data()), b.size()), present_(true) {}

  bool IsAbsent() const { return !present_; }
  std::span<const std::uint8_t> Span() const {
    return {reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size()};
  }
  std::size_t Size() const { return bytes_.size(); }
  // A fresh copy of the bytes (none when absent).
  support::Bytes Bytes() const { return support::Bytes(bytes_.begin(), bytes_.end()); }

  friend bool operator==(const MaybeBytes&, const MaybeBytes&) = default;

 private:
  std::string bytes_;
  bool present_ = false;
};
}  // namespace detail

// Opaque bytes of a standalone encoding, carried by a raw element without
// being decoded.
class Raw : public detail::MaybeBytes {
 public:
  using MaybeBytes::MaybeBytes;
  friend bool operator==(const Raw&, const Raw&) = default;
};

// The standalone encoding of one element. Written into a compound it is
// re-tagged: it becomes an element of its own wire type, not a raw element.
class Any : public detail::MaybeBytes {
 public:
  using MaybeBytes::MaybeBytes;
  friend bool operator==(const Any&, const Any&) = default;
};

}  // namespace zuna
