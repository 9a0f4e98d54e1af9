#pragma once
// The ZUNA decoder. A Dezunarizer hands out elements one at a time: the one
// element of a standalone value, or the elements of a pack or document in
// order. Typed readers read the next element as a given kind; Dezunarize
// fills a target by the rules of its kind (the mirror of the encoder's).
//
// A type hooks in with a member
//   support::Status Dezunarize(zuna::Dezunarizer& d);
// called on a fresh default-constructed instance; d holds exactly one element
// (null included), typically opened with d.DezunarizePacked().
//
// Safety: a Dezunarizer shares ownership of a copy of its input, so the
// decoders it hands out never outlive their bytes; byte strings, raw and any
// values are copies. Nesting deeper than kMaxDepth is refused.
#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/error.h"
#include "support/hostvalue.h"
#include "zuna/record.h"
#include "zuna/values.h"
#include "zuna/varint.h"
#include "zuna/wire.h"

namespace zuna {

class Dezunarizer;
class Document;

template <class T>
concept Dezunarizable = std::default_initializable<T> && requires(T& v, Dezunarizer& d) {
  { v.Dezunarize(d) } -> std::same_as<support::Status>;
};

namespace detail {

struct Element {
  WireType wire;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

// Walks the elements of one load. Element k runs from its tag's offset to
// the next tag's offset; the last one runs to the end of the body.
class Walker {
 public:
  // Opens the load held by a compound element.
  static bool Open(const Element& e, Walker& w, support::Error& err);
  bool Done() const { return !pending_; }
  // How many elements are left: every varint in the head ends in a byte
  // below 0x80. Bounded by the head's length.
  std::size_t Remaining() const {
    std::size_t n = pending_ ? 1 : 0;
    for (const std::uint8_t* p = head_; p != headEnd_; ++p) n += *p < 0x80;
    return n;
  }
  bool Next(Element& out, support::Error& err) {
    if (!pending_) [[unlikely]] {
      return fail(err, ErrInsufficientWire);
    }
    if (head_ == headEnd_) {
      out = Element{nw_, body_ + noff_, bodySize_ - noff_};
      pending_ = false;
      return true;
    }
    std::uint64_t off;
    WireType w;
    if (*head_ < 0x80) [[likely]] {
      off = *head_ >> 4;
      w = WireType(*head_ & 0x0f);
      ++head_;
    } else if (!readTag(off, w, err)) {
      pending_ = false;
      return false;
    }
    if (off < noff_ || off > bodySize_) [[unlikely]] {
      pending_ = false;
      return fail(err, ErrLoadOffsets);
    }
    out = Element{nw_, body_ + noff_, static_cast<std::size_t>(off - noff_)};
    noff_ = static_cast<std::size_t>(off);
    nw_ = w;
    return true;
  }

 private:
  bool readTag(std::uint64_t& off, WireType& w, support::Error& err);
  [[gnu::cold, gnu::noinline]] static bool fail(support::Error& err, const support::Sentinel& s);

  const std::uint8_t* head_ = nullptr;
  const std::uint8_t* headEnd_ = nullptr;
  const std::uint8_t* body_ = nullptr;
  std::size_t bodySize_ = 0;
  std::size_t noff_ = 0;  // offset of the pending element
  WireType nw_;           // wire type of the pending element
  bool pending_ = false;
};

// Outcome of decoding one element into a target: a value; no value (the
// target keeps what it holds); a null where a scalar was wanted; an error.
enum class Got : std::uint8_t { Value, None, Nil, Fail };

struct DecodeCtx {
  const std::uint8_t* base = nullptr;  // the input that elements point into
  std::size_t size = 0;
  std::shared_ptr<const support::Bytes> owner;  // made when a hook needs it
  int depth = 0;
  support::Error err;

  // An owner of the input and p moved into it.
  std::shared_ptr<const support::Bytes> share(const std::uint8_t*& p);
};

// Cold paths: build the error and answer Got::Fail.
[[gnu::cold]] Got failWire(support::Error& err, WireType actual, std::initializer_list<WireType> expected);
[[gnu::cold]] Got failExcess(support::Error& err, std::size_t width);
[[gnu::cold]] Got failText(support::Error& err, support::Error e);

inline std::uint64_t readBE(const std::uint8_t* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

inline Got getBool(const Element& e, bool& out, support::Error& err) {
  switch (e.wire.Value()) {
    case WireNull.Value(): return Got::Nil;
    case WireFalse.Value(): out = false; return Got::Value;
    case WireTrue.Value(): out = true; return Got::Value;
    default: return failWire(err, e.wire, {WireNull, WireTrue, WireFalse});
  }
}

// width: the target's width in bytes; longer data is refused first.
inline Got getUint(const Element& e, std::size_t width, std::uint64_t& out, support::Error& err) {
  if (e.size > width) return failExcess(err, width);
  if (e.wire == WirePosInt) {
    out = readBE(e.data, e.size);
    return Got::Value;
  }
  if (e.wire == WireNull) return Got::Nil;
  return failWire(err, e.wire, {WireNull, WirePosInt});
}

[[gnu::cold]] Got failSignedOverflow(support::Error& err);

inline Got getInt(const Element& e, std::size_t width, std::int64_t& out, support::Error& err) {
  if (e.size > width) return failExcess(err, width);
  switch (e.wire.Value()) {
    case WirePosInt.Value(): {
      const std::uint64_t mag = readBE(e.data, e.size);
      if (mag > static_cast<std::uint64_t>(INT64_MAX)) return failSignedOverflow(err);
      out = static_cast<std::int64_t>(mag);
      return Got::Value;
    }
    case WireNegInt.Value(): {
      const std::uint64_t mag = readBE(e.data, e.size);
      if (mag > (std::uint64_t{1} << 63)) return failSignedOverflow(err);
      out = static_cast<std::int64_t>(0 - mag);  // 2^63 gives the least value
      return Got::Value;
    }
    case WireNull.Value(): return Got::Nil;
    default: return failWire(err, e.wire, {WireNull, WirePosInt, WireNegInt});
  }
}

[[gnu::cold]] Got failFloat(support::Error& err, bool nan, int bits);

inline Got getFloat32(const Element& e, float& out, support::Error& err) {
  if (e.wire == WireFloat) {
    if (e.size != 4) return failFloat(err, false, 32);
    const float f = std::bit_cast<float>(static_cast<std::uint32_t>(readBE(e.data, 4)));
    if (std::isnan(f)) return failFloat(err, true, 32);
    out = f;
    return Got::Value;
  }
  if (e.wire == WireNull) return Got::Nil;
  return failWire(err, e.wire, {WireNull, WireFloat});
}

inline Got getFloat64(const Element& e, double& out, support::Error& err) {
  if (e.wire == WireFloat) {
    if (e.size != 8) return failFloat(err, false, 64);
    const double d = std::bit_cast<double>(readBE(e.data, 8));
    if (std::isnan(d)) return failFloat(err, true, 64);
    out = d;
    return Got::Value;
  }
  if (e.wire == WireNull) return Got::Nil;
  return failWire(err, e.wire, {WireNull, WireFloat});
}

inline Got getString(const Element& e, std::string& out, support::Error& err) {
  if (e.wire == WireWord) {
    out.assign(reinterpret_cast<const char*>(e.data), e.size);
    return Got::Value;
  }
  if (e.wire == WireNull) return Got::Nil;
  return failWire(err, e.wire, {WireNull, WireWord});
}

// Null gives None: the absent byte string.
inline Got getBytes(const Element& e, support::Bytes& out, support::Error& err) {
  if (e.wire == WireWord) {
    out.assign(e.data, e.data + e.size);
    return Got::Value;
  }
  if (e.wire == WireNull) return Got::None;
  return failWire(err, e.wire, {WireNull, WireWord});
}

Got getBigInt(const Element& e, support::BigInt& out, support::Error& err);
Got getRaw(const Element& e, Raw& out, support::Error& err);
Got getAny(const Element& e, Any& out);
// Reads a document element into out; null gives None and an empty out.
Got getDocument(const Element& e, DecodeCtx& ctx, Document& out);

// Calls f(key, value) for each entry of a document element, in order: a
// word (or null, read as the empty key) and a raw value.
template <class F>
bool forEachDocEntry(const Element& e, support::Error& err, F&& f) {
  Walker w;
  if (!Walker::Open(e, w, err)) return false;
  Element k;
  Element v;
  while (!w.Done()) {
    if (!w.Next(k, err)) return false;
    if (k.wire == WireNull) {
      k.size = 0;
    } else if (k.wire != WireWord) {
      failWire(err, k.wire, {WireNull, WireWord});
      return false;
    }
    if (!w.Next(v, err)) return false;
    if (v.wire != WireRaw) {
      failWire(err, v.wire, {WireRaw});
      return false;
    }
    f(std::string_view(reinterpret_cast<const char*>(k.data), k.size), v);
  }
  return true;
}

// The entries of a document element, key and value bytes in order.
struct DocEntry {
  std::string_view key;
  Element value;  // the raw element's data, as a standalone encoding
};
bool readDocEntries(const Element& e, DecodeCtx& ctx, std::vector<DocEntry>& out);
// The element of a standalone encoding.
bool standalone(const std::uint8_t* p, std::size_t n, Element& out, support::Error& err);

struct Decoding;

}  // namespace detail

class Dezunarizer {
 public:
  // A decoder that holds nothing: every read fails.
  Dezunarizer() = default;

  // Packed: nothing is pending; otherwise: the element has been read.
  bool Done() const { return packed_ ? walker_.Done() : done_; }

  support::Status DezunarizeNull();
  support::Result<bool> DezunarizeBool();  // null: false
  support::Result<std::uint64_t> DezunarizeUint();  // null: 0
  support::Result<std::int64_t> DezunarizeInt();  // null: 0
  support::Result<float> DezunarizeFloat32();  // null: 0
  support::Result<double> DezunarizeFloat64();  // null: 0
  support::Result<std::optional<support::BigInt>> DezunarizeBigInt();  // null: absent
  support::Result<std::string> DezunarizeString();  // null: empty; not UTF-8 checked
  support::Result<std::optional<support::Bytes>> DezunarizeBytes();  // null: absent
  support::Result<Raw> DezunarizeRaw();  // raw only
  support::Result<Any> DezunarizeAny();  // null: the single byte 00
  // A decoder over the elements of the next pack or document; null gives
  // ErrNullPack.
  support::Result<Dezunarizer> DezunarizePacked();
  support::Result<std::optional<Document>> DezunarizeDocument();  // null: absent

  // Decodes the next element into target by the rules of its kind. On
  // failure target is unchanged; a null where a boolean, integer, float,
  // text, big integer or record was wanted leaves it unchanged too.
  template <class T>
  support::Status Dezunarize(T& target);

 private:
  friend struct detail::Decoding;
  friend support::Result<Dezunarizer> NewDezunarizer(std::span<const std::uint8_t> data);

  bool read(detail::Element& e, support::Error& err) {
    if (packed_) return walker_.Next(e, err);
    if (done_) {
      err = ErrInsufficientWire;
      return false;
    }
    done_ = true;
    e = elem_;
    return true;
  }
  detail::DecodeCtx context() const {
    return detail::DecodeCtx{owner_ ? owner_->data() : nullptr, owner_ ? owner_->size() : 0, owner_, depth_, {}};
  }

  bool packed_ = false;
  bool done_ = true;
  detail::Element elem_;
  detail::Walker walker_;
  int depth_ = 0;
  std::shared_ptr<const support::Bytes> owner_;
};

// A decoder of the one element that data encodes (its first varint is the
// tag; every byte after it is the data). The bytes are copied.
support::Result<Dezunarizer> NewDezunarizer(std::span<const std::uint8_t> data);

// Decodes the standalone value in data into target.
template <class T>
support::Status Dezunarize(T& target, std::span<const std::uint8_t> data);

// ---------------------------------------------------------------------------
// Generic rules.

namespace detail {

struct Decoding {
  template <class T>
  static Got decode(const Element& e, DecodeCtx& ctx, T& out);

  template <class T>
  static support::Status top(const Element& e, DecodeCtx& ctx, T& target) {
    T tmp{};
    switch (decode(e, ctx, tmp)) {
      case Got::Value: target = std::move(tmp); return {};
      case Got::None:
      case Got::Nil: return {};
      case Got::Fail: break;
    }
    return support::Fail(std::move(ctx.err));
  }

 private:
  struct DepthGuard {
    DecodeCtx& ctx;
    explicit DepthGuard(DecodeCtx& c) : ctx(c) { ++ctx.depth; }
    ~DepthGuard() { --ctx.depth; }
  };
  static bool tooDeep(DecodeCtx& ctx) {
    if (ctx.depth < kMaxDepth) return false;
    ctx.err = ErrMaxDepth;
    return true;
  }
  [[gnu::cold]] static Got failField(DecodeCtx& ctx, std::string_view record, std::string_view field, const std::string& type);

  template <class T>
  static Got hook(const Element& e, DecodeCtx& ctx, T& out) {
    if (tooDeep(ctx)) return Got::Fail;
    Dezunarizer d;
    d.elem_ = e;
    d.owner_ = ctx.share(d.elem_.data);
    d.done_ = false;
    d.depth_ = ctx.depth + 1;
    if (auto st = out.Dezunarize(d); !st) {
      ctx.err = std::move(st.error());
      return Got::Fail;
    }
    return Got::Value;
  }

  template <class T>
  static Got list(const Element& e, DecodeCtx& ctx, T& out) {
    if (e.wire == WireNull) {
      out.clear();  // the absent list
      return Got::Value;
    }
    if (e.wire != WirePack) return failWire(ctx.err, e.wire, {WireNull, WirePack});
    if (tooDeep(ctx)) return Got::Fail;
    DepthGuard guard(ctx);
    Walker w;
    if (!Walker::Open(e, w, ctx.err)) return Got::Fail;
    out.clear();
    out.reserve(w.Remaining());
    Element el;
    while (!w.Done()) {
      if (!w.Next(el, ctx.err)) return Got::Fail;
      // No value, and a null where a scalar was wanted, keep the zero value.
      if constexpr (std::is_same_v<typename T::value_type, bool>) {
        bool b = false;  // vector<bool> hands out proxies, not references
        if (decode(el, ctx, b) == Got::Fail) return Got::Fail;
        out.push_back(b);
      } else {
        if (decode(el, ctx, out.emplace_back()) == Got::Fail) return Got::Fail;
      }
    }
    return Got::Value;
  }

  template <class T>
  static Got array(const Element& e, DecodeCtx& ctx, T& out) {
    out = T{};
    if (e.wire == WireNull) return Got::Value;  // the zero array
    if (e.wire != WirePack) return failWire(ctx.err, e.wire, {WireNull, WirePack});
    if (tooDeep(ctx)) return Got::Fail;
    DepthGuard guard(ctx);
    Walker w;
    if (!Walker::Open(e, w, ctx.err)) return Got::Fail;
    Element el;
    for (auto& slot : out) {  // surplus elements are ignored
      if (!w.Next(el, ctx.err)) return Got::Fail;
      if (decode(el, ctx, slot) == Got::Fail) return Got::Fail;
    }
    return Got::Value;
  }

  template <class T>
  static Got map(const Element& e, DecodeCtx& ctx, T& out) {
    using K = typename T::key_type;
    using V = typename T::mapped_type;
    out.clear();
    if (e.wire == WireNull) return Got::Value;  // the absent map
    if (e.wire != WirePack) return failWire(ctx.err, e.wire, {WireNull, WirePack});
    if (tooDeep(ctx)) return Got::Fail;
    DepthGuard guard(ctx);
    Walker w;
    if (!Walker::Open(e, w, ctx.err)) return Got::Fail;
    Element el;
    while (!w.Done()) {
      K key{};
      if (!w.Next(el, ctx.err)) return Got::Fail;
      const Got gk = decode(el, ctx, key);
      if (gk == Got::Fail) return Got::Fail;
      // A null key of a scalar kind is its zero value; a key that decodes
      // to no value at all has no entry to go into.
      if (gk == Got::None) return failText(ctx.err, IncompatibleValueError("map key decodes to no value"));
      V val{};
      if (!w.Next(el, ctx.err)) return Got::Fail;
      if (decode(el, ctx, val) == Got::Fail) return Got::Fail;
      out.insert_or_assign(std::move(key), std::move(val));  // a later key wins
    }
    return Got::Value;
  }

  template <class T, class F>
  static bool field(const Element& e, DecodeCtx& ctx, T& out, const F& f, std::string_view record) {
    using M = typename F::Member;
    const Got g = decode(e, ctx, out.*(f.member));
    if (g == Got::Fail || g == Got::Nil) {
      if (g == Got::Nil) ctx.err = support::Error("nil value");
      failField(ctx, record, f.name, TypeName<M>());
      return false;
    }
    return true;
  }

  template <class T>
  static Got record(const Element& e, DecodeCtx& ctx, T& out) {
    static constexpr auto desc = T::ZunaRecord();
    if (e.wire == WireNull) return Got::None;
    if (e.wire != WirePack && e.wire != WireDoc) {
      return failWire(ctx.err, e.wire, {WireNull, WirePack, WireDoc});
    }
    if (tooDeep(ctx)) return Got::Fail;
    DepthGuard guard(ctx);
    bool ok = true;
    if (e.wire == WirePack) {
      Walker w;
      if (!Walker::Open(e, w, ctx.err)) return Got::Fail;
      std::apply(
          [&](const auto&... f) {
            ((ok = ok && [&] {
               Element el;
               if (!w.Next(el, ctx.err)) {
                 failField(ctx, desc.name, f.name, TypeName<typename std::decay_t<decltype(f)>::Member>());
                 return false;
               }
               return field(el, ctx, out, f, desc.name);
             }()),
             ...);
          },
          desc.fields);
    } else {
      std::vector<DocEntry> entries;
      if (!readDocEntries(e, ctx, entries)) return Got::Fail;
      std::apply(
          [&](const auto&... f) {
            ((ok = ok && [&] {
               // The last entry under a key wins; a missing key leaves the
               // field as it is.
               for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
                 if (it->key != f.DocKey()) continue;
                 Element el;
                 if (!standalone(it->value.data, it->value.size, el, ctx.err)) return false;
                 return field(el, ctx, out, f, desc.name);
               }
               return true;
             }()),
             ...);
          },
          desc.fields);
    }
    return ok ? Got::Value : Got::Fail;
  }
};

template <class T>
Got Decoding::decode(const Element& e, DecodeCtx& ctx, T& out) {
  if constexpr (IsOptional<T>::value || IsUniquePtr<T>::value || IsSharedPtr<T>::value) {
    // Null is the absent value; anything else is decoded for the type
    // referred to.
    out = T{};
    if (e.wire == WireNull) return Got::Value;
    using E = typename Pointee<T>::type;
    E inner{};
    const Got g = decode(e, ctx, inner);
    if (g != Got::Value) return g == Got::Fail ? Got::Fail : Got::Value;
    if constexpr (IsOptional<T>::value) {
      out.emplace(std::move(inner));
    } else if constexpr (IsUniquePtr<T>::value) {
      out = std::make_unique<E>(std::move(inner));
    } else {
      out = std::make_shared<E>(std::move(inner));
    }
    return Got::Value;
  } else if constexpr (Dezunarizable<T>) {
    return hook(e, ctx, out);
  } else if constexpr (std::is_same_v<T, bool>) {
    return getBool(e, out, ctx.err);
  } else if constexpr (Integer<T>) {
    if constexpr (std::is_signed_v<T>) {
      std::int64_t v = 0;
      const Got g = getInt(e, sizeof(T), v, ctx.err);
      if (g == Got::Value) out = static_cast<T>(v);  // narrowed without a range check
      return g;
    } else {
      std::uint64_t v = 0;
      const Got g = getUint(e, sizeof(T), v, ctx.err);
      if (g == Got::Value) out = static_cast<T>(v);
      return g;
    }
  } else if constexpr (std::is_same_v<T, float>) {
    return getFloat32(e, out, ctx.err);
  } else if constexpr (std::is_same_v<T, double>) {
    return getFloat64(e, out, ctx.err);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return getString(e, out, ctx.err);
  } else if constexpr (std::is_same_v<T, support::Bytes>) {
    const Got g = getBytes(e, out, ctx.err);
    if (g == Got::None) out.clear();  // the absent byte string is a value
    return g == Got::None ? Got::Value : g;
  } else if constexpr (IsByteArray<T>::value) {
    if (e.wire != WireNull && e.wire != WireWord) return failWire(ctx.err, e.wire, {WireNull, WireWord});
    const std::size_t n = e.wire == WireNull ? 0 : e.size;
    if (n != std::tuple_size_v<T>) {
      return failText(ctx.err, IncompatibleWireError("mismatched data length for byte array"));
    }
    std::copy(e.data, e.data + n, out.begin());
    return Got::Value;
  } else if constexpr (std::is_same_v<T, Any>) {
    return getAny(e, out);
  } else if constexpr (std::is_same_v<T, Raw>) {
    return getRaw(e, out, ctx.err);
  } else if constexpr (std::is_same_v<T, Document>) {
    const Got g = getDocument(e, ctx, out);
    return g == Got::None ? Got::Value : g;  // null: the absent (empty) document
  } else if constexpr (std::is_same_v<T, support::BigInt>) {
    return getBigInt(e, out, ctx.err);
  } else if constexpr (IsStdVector<T>::value) {
    return list(e, ctx, out);
  } else if constexpr (IsStdArray<T>::value) {
    return array(e, ctx, out);
  } else if constexpr (IsStdMap<T>::value) {
    return map(e, ctx, out);
  } else if constexpr (IsRecord<T>) {
    return record(e, ctx, out);
  } else {
    static_assert(std::is_same_v<T, void>, "type has no ZUNA decoding: add a hook or a ZunaRecord()");
  }
}

}  // namespace detail

template <class T>
support::Status Dezunarizer::Dezunarize(T& target) {
  detail::Element e;
  support::Error err;
  if (!read(e, err)) return support::Fail(std::move(err));
  detail::DecodeCtx ctx = context();
  return detail::Decoding::top(e, ctx, target);
}

template <class T>
support::Status Dezunarize(T& target, std::span<const std::uint8_t> data) {
  detail::Element e;
  detail::DecodeCtx ctx{data.data(), data.size(), nullptr, 0, {}};
  if (!detail::standalone(data.data(), data.size(), e, ctx.err)) return support::Fail(std::move(ctx.err));
  return detail::Decoding::top(e, ctx, target);
}

}  // namespace zuna
