#pragma once
// The ZUNA encoder. A Zunarizer collects elements one after the other; the
// typed writers add one element each, Zunarize adds any supported host value
// by the rules of its kind, and Bytes()/Packed() give the result.
//
// Supported host kinds: bool, integers, float, double, std::string (and
// string_view / const char* for writing), byte strings (support::Bytes),
// std::array<uint8_t, N>, std::vector<T>, std::array<T, N>, std::map<K, V>,
// std::optional<T> / unique_ptr / shared_ptr (empty writes null),
// support::BigInt, Any, Raw, Document, support::HostValue (by its
// alternative), records that list their fields (zuna/record.h) and types with
// the Zunarizable hook.
//
// A type hooks in with a member
//   support::Status Zunarize(zuna::Zunarizer& z) const;
// which writes its content into z: no element gives null, one element is the
// value itself, more are written as one pack.
#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "support/error.h"
#include "support/hostvalue.h"
#include "zuna/buffer.h"
#include "zuna/record.h"
#include "zuna/values.h"
#include "zuna/varint.h"
#include "zuna/wire.h"

namespace zuna {

namespace detail {
// One object per type, whose address tells the types apart.
template <class T>
inline constexpr char kTypeKey = 0;
}  // namespace detail

class Zunarizer;
class Document;

// The standalone encoding of one value.
template <class T>
support::Result<support::Bytes> Zunarize(const T& value);

template <class T>
concept Zunarizable = requires(const T& v, Zunarizer& z) {
  { v.Zunarize(z) } -> std::same_as<support::Status>;
};

class Zunarizer {
 public:
  Zunarizer() = default;

  void ZunarizeNull() { write(WireNull, nullptr, 0); }
  void ZunarizeBool(bool b) { write(b ? WireTrue : WireFalse, nullptr, 0); }
  // Minimal big-endian bytes; none for 0.
  void ZunarizeUint(std::uint64_t u) {
    writeTag(WirePosInt, body_.size() - cur_.bodyStart);
    body_.appendBE(u, minimalLen(u));
  }
  // Exactly one data byte, 0 included (03 00): the form the compiler writes
  // for slots and method codes.
  void ZunarizeUint8(std::uint8_t u) { write(WirePosInt, &u, 1); }
  void ZunarizeInt(std::int64_t i) {
    // The magnitude in unsigned arithmetic, so the least value is 2^63.
    const std::uint64_t mag = i < 0 ? 0 - static_cast<std::uint64_t>(i) : static_cast<std::uint64_t>(i);
    writeTag(i < 0 ? WireNegInt : WirePosInt, body_.size() - cur_.bodyStart);
    body_.appendBE(mag, minimalLen(mag));
  }
  // Every bit pattern, NaN included, is written unchanged.
  void ZunarizeFloat32(float f) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(f);
    const std::uint8_t be[4] = {static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
                                static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
    write(WireFloat, be, 4);
  }
  void ZunarizeFloat64(double d) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(d);
    std::uint8_t be[8];
    for (int k = 0; k < 8; ++k) be[k] = static_cast<std::uint8_t>(bits >> (56 - 8 * k));
    write(WireFloat, be, 8);
  }
  // Texts are written as they are; UTF-8 is the caller's concern.
  void ZunarizeString(std::string_view s) {
    write(WireWord, reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  }
  void ZunarizeBytes(std::span<const std::uint8_t> b) { write(WireWord, b.data(), b.size()); }
  void ZunarizeBigInt(const support::BigInt& n);
  // An absent Raw is written as raw 00, the encoding of null.
  void ZunarizeRaw(const Raw& r) {
    static constexpr std::uint8_t kNull = 0;
    if (r.IsAbsent()) {
      write(WireRaw, &kNull, 1);
    } else {
      write(WireRaw, r.Span().data(), r.Size());
    }
  }
  // Re-tags an encoded element: its first varint gives the wire type, the
  // rest is the data. An absent Any writes null.
  support::Status ZunarizeAny(const Any& a);
  // z's elements as one pack element (also for none or one).
  void ZunarizePacked(const Zunarizer& z);
  void ZunarizeDocument(const Document& d);

  // One element for any supported host value; on failure nothing is written.
  template <class T>
  support::Status Zunarize(const T& value);

  // No element: 00; one: that element standalone; more: as Packed().
  support::Bytes Bytes() const;
  // All elements as one standalone pack.
  support::Bytes Packed() const { return assembled(WirePack); }
  // The number of elements written.
  std::uint64_t Count() const { return cur_.count; }

 private:
  // The elements being collected. A compound being built sits at the tails
  // of head_ and body_ as a frame of its own; closing it turns its tags and
  // data into one element of the enclosing frame.
  //
  // A compound's data is its load tag and head, then its body. The head's
  // length, and so the room the two take, is known only when the compound
  // closes, so a frame reserves room before its body as large as the last
  // compound of the same type took: when that guess is right, as it mostly
  // is in a list of like values, closing moves no byte of the body.
  struct Frame {
    std::size_t headStart = 0;
    std::size_t bodyStart = 0;
    std::uint64_t count = 0;
    // Where the compound's data starts: bodyStart less the reserved room.
    std::size_t dataStart = 0;
  };

  // Bytes of v without leading zero bytes; none for 0.
  static std::size_t minimalLen(std::uint64_t v) {
    return v == 0 ? 0 : 8 - static_cast<std::size_t>(std::countl_zero(v) / 8);
  }

  void writeTag(WireType w, std::uint64_t offset) {
    const std::uint64_t tag = (offset << 4) | w.Value();
    if (tag < 0x80) {
      head_.push_back(static_cast<std::uint8_t>(tag));
    } else {
      std::uint8_t* h = head_.reserveTail(kMaxVarintLen);
      head_.commit(putVarint(h, tag));
    }
    ++cur_.count;
  }
  void write(WireType w, const std::uint8_t* data, std::size_t n) {
    writeTag(w, body_.size() - cur_.bodyStart);
    body_.append(data, n);
  }

  // Opens a frame with room bytes reserved for its load tag and head.
  Frame enter(std::size_t room = 0) {
    Frame parent = cur_;
    const std::size_t start = body_.size();
    if (room != 0) {
      body_.reserveTail(room);
      body_.commit(room);
    }
    cur_ = Frame{head_.size(), start + room, 0, start};
    return parent;
  }
  void abandon(const Frame& parent) {
    head_.truncate(cur_.headStart);
    body_.truncate(cur_.dataStart);
    cur_ = parent;
  }
  // Closes the current frame as one compound element (pack or document);
  // answers the room its load tag and head took. Inline for the usual case:
  // the room was guessed right and the head is short.
  std::size_t closeCompound(const Frame& parent, WireType w) {
    const std::size_t hlen = head_.size() - cur_.headStart;
    const std::size_t room = cur_.bodyStart - cur_.dataStart;
    const std::uint64_t loadTag = (static_cast<std::uint64_t>(hlen) << 4) | WireLoad.Value();
    std::uint8_t* at = body_.data() + cur_.dataStart;
    if (hlen < 8 && room == hlen + 1) {
      at[0] = static_cast<std::uint8_t>(loadTag);
      detail::copyBytes(at + 1, head_.data() + cur_.headStart, hlen);
    } else if (hlen >= 8 && hlen < 1024 && room == hlen + 2) {
      at[0] = static_cast<std::uint8_t>(loadTag | 0x80);
      at[1] = static_cast<std::uint8_t>(loadTag >> 7);
      detail::copyBytes(at + 2, head_.data() + cur_.headStart, hlen);
    } else {
      return closeMoving(parent, w);
    }
    head_.truncate(cur_.headStart);
    const std::size_t dataStart = cur_.dataStart;
    cur_ = parent;
    writeTag(w, dataStart - cur_.bodyStart);
    return room;
  }
  // closeCompound for every other case, moving the body if need be.
  std::size_t closeMoving(const Frame& parent, WireType w);
  // Closes a hook's frame: nothing gives null, one element stays itself,
  // more become a pack. Answers the room taken, as closeCompound.
  std::size_t closeValue(const Frame& parent);

  // The room last taken by a compound of type T, kept in one of a few slots
  // picked by the type: types that share a slot only guess worse.
  static constexpr std::size_t kRoomSlots = 16;
  template <class T>
  std::uint32_t& roomGuess() {
    return roomGuess_[reinterpret_cast<std::uintptr_t>(&detail::kTypeKey<T>) % kRoomSlots];
  }

  template <class T>
  friend support::Result<support::Bytes> zuna::Zunarize(const T& value);
  friend class Document;

  // Room for n elements where the k written so far took what they did, and
  // an eighth more; estimates past a gigabyte are left to growth.
  void reserveFor(std::size_t n, std::size_t k) {
    const auto estimate = [&](std::size_t have) -> std::size_t {
      const std::size_t per = have / k + 1;
      const std::size_t rest = n - k;
      return rest > kMaxHint / per ? 0 : have + per * rest / 8 * 9;
    };
    head_.reserveHint(estimate(head_.size()));
    body_.reserveHint(estimate(body_.size()));
  }
  static constexpr std::size_t kMaxHint = std::size_t{1} << 30;

  // The current frame's elements as one standalone compound of wire w, put
  // together from head_ and body_ in one copy.
  support::Bytes assembled(WireType w) const;
  // A document's entries, key and raw value each, into the current frame.
  void writeEntries(const Document& d);

  support::Status writeHost(const support::HostValue& v);
  template <class T>
  support::Status writeValue(const T& v);
  // The elements of a list, array, map or record, into the current frame.
  template <class T>
  support::Status writeElements(const T& v);
  template <class T>
  static support::Status checkKey(const T& key);

  detail::ByteBuf head_;
  detail::ByteBuf body_;
  Frame cur_;
  std::uint32_t roomGuess_[kRoomSlots] = {};
};

// ---------------------------------------------------------------------------
// Generic rules.

namespace detail {

template <class T>
struct AlwaysFalse : std::false_type {};

// Kinds that a map key may have: they have a canonical order.
template <class T>
constexpr bool OrderedKey() {
  if constexpr (std::is_same_v<T, bool> || Integer<T> || std::is_floating_point_v<T> ||
                std::is_same_v<T, std::string>) {
    return true;
  } else if constexpr (IsStdArray<T>::value) {
    return !std::is_same_v<typename T::value_type, bool> && OrderedKey<typename T::value_type>();
  } else {
    return false;
  }
}

// Kinds written as a pack of their elements (not hooked, not byte strings).
template <class T>
constexpr bool PackKind() {
  if constexpr (Zunarizable<T> || std::is_same_v<T, support::Bytes> || IsByteArray<T>::value) {
    return false;
  } else {
    return IsStdVector<T>::value || IsStdArray<T>::value || IsStdMap<T>::value || IsRecord<T>;
  }
}

}  // namespace detail

template <class T>
support::Result<support::Bytes> Zunarize(const T& value) {
  Zunarizer z;
  // A top-level compound is written straight into the writer's own frame and
  // assembled once from its buffers: closing it as an element first would
  // move all of its bytes once more.
  if constexpr (detail::IsStdVector<T>::value && detail::PackKind<T>()) {
    // A long list grows the writer's buffers many times, each time maybe
    // moving them: once its first items are written, room for all is made
    // at the rate they took.
    constexpr std::size_t kSample = 16;
    std::size_t i = 0;
    for (const auto& e : value) {
      TRY(z.writeValue(e));
      if (++i == kSample && value.size() > 2 * kSample) z.reserveFor(value.size(), kSample);
    }
    return z.Packed();
  } else if constexpr (detail::PackKind<T>()) {
    TRY(z.writeElements(value));
    return z.Packed();
  } else if constexpr (std::is_same_v<T, Document>) {
    z.writeEntries(value);
    return z.assembled(WireDoc);
  } else if constexpr (Zunarizable<T>) {
    // Bytes() makes of the hook's elements what closing its frame would:
    // none is null, one is itself, more are a pack.
    TRY(value.Zunarize(z));
    return z.Bytes();
  } else {
    TRY(z.writeValue(value));
    return z.Bytes();
  }
}

template <class T>
support::Status Zunarizer::Zunarize(const T& value) {
  return writeValue(value);
}

template <class T>
support::Status Zunarizer::checkKey(const T& key) {
  if constexpr (std::is_floating_point_v<T>) {
    if (std::isnan(key)) return support::Fail(IncompatibleValueError("unsupported key compare"));
  } else if constexpr (detail::IsStdArray<T>::value) {
    for (const auto& e : key) TRY(checkKey(e));
  }
  return {};
}

template <class T>
support::Status Zunarizer::writeValue(const T& v) {
  using namespace detail;
  if constexpr (std::is_same_v<T, support::HostValue>) {
    return writeHost(v);
  } else if constexpr (IsOptional<T>::value) {
    if (!v.has_value()) {
      ZunarizeNull();
      return {};
    }
    return writeValue(*v);
  } else if constexpr (IsUniquePtr<T>::value || IsSharedPtr<T>::value) {
    if (!v) {
      ZunarizeNull();
      return {};
    }
    return writeValue(*v);
  } else if constexpr (Zunarizable<T>) {
    std::uint32_t& guess = roomGuess<T>();
    const Frame parent = enter(guess);
    if (auto st = v.Zunarize(*this); !st) {
      abandon(parent);
      return st;
    }
    guess = static_cast<std::uint32_t>(closeValue(parent));
    return {};
  } else if constexpr (std::is_same_v<T, bool>) {
    ZunarizeBool(v);
  } else if constexpr (Integer<T>) {
    if constexpr (std::is_signed_v<T>) {
      ZunarizeInt(static_cast<std::int64_t>(v));
    } else {
      ZunarizeUint(static_cast<std::uint64_t>(v));
    }
  } else if constexpr (std::is_same_v<T, float>) {
    ZunarizeFloat32(v);
  } else if constexpr (std::is_same_v<T, double>) {
    ZunarizeFloat64(v);
  } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
    ZunarizeString(v);
  } else if constexpr (std::is_same_v<T, const char*> || std::is_same_v<T, char*>) {
    ZunarizeString(v);
  } else if constexpr (std::is_same_v<T, support::Bytes>) {
    ZunarizeBytes(v);
  } else if constexpr (IsByteArray<T>::value) {
    ZunarizeBytes(v);
  } else if constexpr (std::is_same_v<T, Any>) {
    if (v.IsAbsent()) {
      ZunarizeNull();
      return {};
    }
    return ZunarizeAny(v);
  } else if constexpr (std::is_same_v<T, Raw>) {
    if (v.IsAbsent()) {
      ZunarizeNull();
    } else {
      write(WireRaw, v.Span().data(), v.Size());
    }
  } else if constexpr (std::is_same_v<T, Document>) {
    ZunarizeDocument(v);
  } else if constexpr (std::is_same_v<T, support::BigInt>) {
    ZunarizeBigInt(v);
  } else if constexpr (PackKind<T>()) {
    std::uint32_t& guess = roomGuess<T>();
    const Frame parent = enter(guess);
    if (auto st = writeElements(v); !st) {
      abandon(parent);
      return st;
    }
    guess = static_cast<std::uint32_t>(closeCompound(parent, WirePack));
  } else {
    static_assert(AlwaysFalse<T>::value, "type has no ZUNA encoding: add a hook or a ZunaRecord()");
  }
  return {};
}

template <class T>
support::Status Zunarizer::writeElements(const T& v) {
  using namespace detail;
  if constexpr (IsStdVector<T>::value || IsStdArray<T>::value) {
    for (const auto& e : v) TRY(writeValue(e));
  } else if constexpr (IsStdMap<T>::value) {
    using K = typename T::key_type;
    static_assert(OrderedKey<K>(), "map keys must have a canonical order");
    // std::less over these key kinds is the canonical order, so the map
    // already iterates in it.
    static_assert(std::is_same_v<typename T::key_compare, std::less<K>> ||
                      std::is_same_v<typename T::key_compare, std::less<>>,
                  "maps are written in the canonical order of std::less");
    for (const auto& [key, val] : v) {
      TRY(checkKey(key));
      TRY(writeValue(key));
      TRY(writeValue(val));
    }
  } else {
    static_assert(IsRecord<T>);
    static constexpr auto desc = T::ZunaRecord();
    support::Status st;
    std::apply([&](const auto&... f) { ((st = st ? writeValue(v.*(f.member)) : st), ...); }, desc.fields);
    return st;
  }
  return {};
}

}  // namespace zuna
