#pragma once
// Bytes: the VM's byte strings. A value never changes once made; Concat,
// Get, Set and Slice make new values. Slices may share the storage of the
// value they come from (so nothing may ever write into a value's storage).
//
// A byte string may be null: decoded from the ZUNA null, it holds no bytes
// and reads as empty everywhere, but its Data() is 00 rather than 06. Slice
// (0, 0) of a null value is null too; every other operation makes non-null
// values.
//
//   auto b = NewBytes({0x00, 0x00});
//   auto r = b->Set(U64(0), *NewBytes({0x41, 0x42}));  // 41 00; b unchanged
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "support/error.h"
#include "volm/values/budget.h"
#include "volm/values/register.h"

namespace zuna {
class Dezunarizer;
class Zunarizer;
}  // namespace zuna

namespace volm::values {

namespace detail {

// The content of an immutable byte string or text: its own storage, or a
// view into the storage of the value it was cut from, which the view keeps
// alive. Only the owning value's storage is ever read through a view, and
// that value never moves (heap values are not movable).
class SharedRun {
 public:
  SharedRun() : charge_(kValueBytes) {}
  explicit SharedRun(std::string own) : own_(std::move(own)), charge_(kValueBytes + own_.size()) {}
  SharedRun(SharedRun&&) = default;
  SharedRun& operator=(SharedRun&&) = default;

  // Bytes [start, start + n) of `run`, held by `holder`. Short pieces are
  // copied: sharing them would cost more than it saves and would keep a big
  // buffer alive for a few bytes.
  static SharedRun Cut(const HeapValue& holder, const SharedRun& run, std::size_t start, std::size_t n);

  std::string_view View() const { return root_ ? std::string_view(data_, size_) : std::string_view(own_); }
  // True when this run reads another value's storage.
  bool Shared() const { return static_cast<bool>(root_); }

 private:
  std::string own_;
  Ref<HeapValue> root_;  // the owner of the storage viewed, when shared
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  // The value and its own storage; a view shares its root's.
  MemoryCharge charge_;
};

}  // namespace detail

class Bytes final : public HeapValue {
 public:
  static constexpr HeapKind kKind = HeapKind::Bytes;

  // The empty, non-null byte string (the zero value).
  Bytes() : HeapValue(kKind) {}
  explicit Bytes(std::span<const std::uint8_t> data);
  explicit Bytes(std::string data) : HeapValue(kKind), run_(std::move(data)) {}

  std::span<const std::uint8_t> View() const {
    const std::string_view v = run_.View();
    return {reinterpret_cast<const std::uint8_t*>(v.data()), v.size()};
  }
  std::string_view Text() const { return run_.View(); }
  std::size_t Size() const { return run_.View().size(); }
  bool IsNull() const { return null_; }
  // True when the value reads another value's storage (for tests).
  bool SharesStorage() const { return run_.Shared(); }

  // self then other, on fresh storage.
  Ref<Bytes> Concat(const Bytes& other) const;
  // The one byte at idx; AccessError "index out of bounds" past the end.
  Expected<Ref<Bytes>> Get(U64 idx) const;
  // A copy of self whose byte at idx is the first byte of value. AccessError
  // "index out of bounds" past the end, ValueError "empty value" when value
  // holds no byte.
  Expected<Ref<Bytes>> Set(U64 idx, const Bytes& value) const;
  // Bytes [start, stop); AccessError "index out of bounds" unless
  // start <= stop <= Size().
  Expected<Ref<Bytes>> Slice(U64 start, U64 stop) const;
  // Bytes [start, start + n), which must lie inside: a view when it is
  // worth sharing. The one way values are cut from this one.
  Ref<Bytes> Piece(std::size_t start, std::size_t n) const;

  // A non-null copy on fresh storage.
  Register Copy() const override;
  // 06 and the bytes; 00 for a null byte string.
  support::Bytes Data() const override;
  support::HostValue Norm() const override;
  const datatypes::DatatypePtr& Type() const override;
  const MethodTable* Methods() const override;

  // ZUNA hooks: a word, or the null for a null byte string. Dezunarize
  // fills a fresh value: a null gives a null byte string.
  support::Status Zunarize(zuna::Zunarizer& z) const;
  support::Status Dezunarize(zuna::Dezunarizer& d);

 private:
  struct NullTag {};
  Bytes(NullTag) : HeapValue(kKind), null_(true) {}
  Bytes(detail::SharedRun run, bool null) : HeapValue(kKind), run_(std::move(run)), null_(null) {}

  friend Ref<Bytes> NewNullBytes();

  detail::SharedRun run_;
  bool null_ = false;
};

inline Ref<Bytes> NewBytes(std::span<const std::uint8_t> data) { return MakeRef<Bytes>(data); }
inline Ref<Bytes> NewBytes(std::initializer_list<std::uint8_t> data) {
  return MakeRef<Bytes>(std::span<const std::uint8_t>(data.begin(), data.size()));
}
// A byte string holding the bytes of a text.
inline Ref<Bytes> NewBytesFromText(std::string text) { return MakeRef<Bytes>(std::move(text)); }
// The null byte string.
Ref<Bytes> NewNullBytes();

// The method table, built once (bytes_methods.cpp).
const MethodTable& BytesMethods();

}  // namespace volm::values
