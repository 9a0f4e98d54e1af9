/*
 * Decodes a tagged binary format in which a compound element holds a load: a head of varint tags,
 * then a body with the elements' data. NewDezunarizer copies a standalone value and keeps its one
 * element; a typed reader takes the next element with read() and usually leaves the wire check and
 * conversion to a detail function. The Got that comes back tells the reader whether to return a
 * value, an absent optional or an error. Opening a pack or document yields a child decoder that
 * walks the load over the same shared bytes, one depth level further down.
 */
#include "zuna/decoder.h"

#include <string>

#include "zuna/document.h"

namespace zuna {
namespace detail {

bool Walker::fail(support::Error& err, const support::Sentinel& s) {
  err = s;
  return false;
}

// Splits a tag into its low four bits, the wire type, and the rest, the body offset: value 0x123
// gives offset 18 and wire type 3. head_ moves only on success. Next() decodes one-byte tags
// itself and comes here for longer ones.
bool Walker::readTag(std::uint64_t& off, WireType& w, support::Error& err) {
  const VarintRead t = consumeVarint(head_, headEnd_);
  if (t.error != nullptr) {
    err = MalformedTagError(t.error->text);
    return false;
  }
  head_ += t.consumed;
  off = t.value >> 4;
  w = WireType(static_cast<std::uint8_t>(t.value & 0x0f));
  return true;
}

bool Walker::Open(const Element& e, Walker& w, support::Error& err) {
  if (!e.wire.IsCompound()) {
    err = support::Error("load convert fail: not a compound wire");
    return false;
  }
  const std::uint8_t* end = e.data + e.size;
  const VarintRead t = consumeVarint(e.data, end);
  if (t.error != nullptr) {
    err = MalformedTagError(t.error->text).Wrap("load convert fail");
    return false;
  }
  if ((t.value & 0x0f) != WireLoad.Value()) {
    err = support::Error("load convert fail: missing load tag");
    return false;
  }
  const std::uint64_t hlen = t.value >> 4;
  const std::size_t rest = e.size - t.consumed;
  // Checked before any pointer is formed, so headEnd_ stays inside the element and the subtraction
  // for bodySize_ cannot wrap. With 10 bytes, a one-byte load tag and a head length of 3, rest is
  // 9 and the body gets 6.
  if (hlen > rest) {
    err = support::Error("load convert fail: missing head: insufficient data in reader");
    return false;
  }
  w.head_ = e.data + t.consumed;
  w.headEnd_ = w.head_ + hlen;
  w.body_ = w.headEnd_;
  w.bodySize_ = rest - static_cast<std::size_t>(hlen);
  w.noff_ = 0;
  w.nw_ = WireNull;
  w.pending_ = false;
  if (w.head_ == w.headEnd_) return true;  // no elements
  // The first element starts at its own offset; body bytes before it belong
  // to no element.
  std::uint64_t off;
  WireType wt;
  if (!w.readTag(off, wt, err)) return false;
  // An offset equal to the body size is valid and gives an empty element at the end.
  if (off > w.bodySize_) {
    err = ErrLoadOffsets;
    return false;
  }
  // An element's size is known only once the following tag is read, so the walker stays one tag
  // ahead. With offsets 0 and 2 in a 5-byte body, Next() yields 2 bytes, then 3.
  w.noff_ = static_cast<std::size_t>(off);
  w.nw_ = wt;
  w.pending_ = true;
  return true;
}

// Copies the input on the first call and reuses that owner afterwards. p keeps its distance from
// base, so base + 5 becomes byte 5 of the owner; it must therefore still point into base when
// passed in. base itself stays put, and other elements remain valid against it.
std::shared_ptr<const support::Bytes> DecodeCtx::share(const std::uint8_t*& p) {
  if (!owner) owner = std::make_shared<const support::Bytes>(base, base + size);
  // Elements of this decode point into base; the owner holds the same bytes.
  if (p != nullptr) p = owner->data() + (p - base);
  return owner;
}

Got failWire(support::Error& err, WireType actual, std::initializer_list<WireType> expected) {
  err = IncompatibleWireError(IncompatibleWireType(actual, expected));
  return Got::Fail;
}

Got failExcess(support::Error& err, std::size_t width) {
  err = IncompatibleValueError("excess data for " + std::to_string(width * 8) + "-bit integer");
  return Got::Fail;
}

Got failText(support::Error& err, support::Error e) {
  err = std::move(e);
  return Got::Fail;
}

Got failSignedOverflow(support::Error& err) {
  err = IncompatibleValueError("overflow for signed integer");
  return Got::Fail;
}

Got failFloat(support::Error& err, bool nan, int bits) {
  if (nan) {
    err = IncompatibleValueError("float is not a number");
  } else {
    err = IncompatibleWireError("malformed data for " + std::to_string(bits) + "-bit float");
  }
  return Got::Fail;
}

// Reads the data as a big-endian magnitude of unlimited length: bytes 01 00 under WireNegInt give
// -256, and empty data gives zero. Null answers None, not Nil as in getInt, so a record field
// accepts it and keeps its value.
Got getBigInt(const Element& e, support::BigInt& out, support::Error& err) {
  if (e.wire == WireNull) return Got::None;
  if (e.wire != WirePosInt && e.wire != WireNegInt) {
    return failWire(err, e.wire, {WireNull, WirePosInt, WireNegInt});
  }
  support::BigInt v;
  if (e.size != 0) boost::multiprecision::import_bits(v, e.data, e.data + e.size, 8);
  if (e.wire == WireNegInt) v = -v;
  out = std::move(v);
  return Got::Value;
}

Got getRaw(const Element& e, Raw& out, support::Error& err) {
  if (e.wire != WireRaw) return failWire(err, e.wire, {WireRaw});
  out = Raw(std::span<const std::uint8_t>(e.data, e.size));
  return Got::Value;
}

Got getAny(const Element& e, Any& out) {
  support::Bytes b;
  if (e.wire == WireNull) {
    b.push_back(0);
  } else {
    b.reserve(1 + e.size);
    // The wire type alone serves as a tag with offset 0, so the result is a standalone encoding
    // that standalone() can read back.
    b.push_back(e.wire.Value());
    b.insert(b.end(), e.data, e.data + e.size);
  }
  out = Any(std::move(b));
  return Got::Value;
}

// Keys and values are views into the element's bytes and must not outlive them. Duplicate keys are
// all kept, in order, because record() searches from the back. On failure out may already hold the
// entries read so far.
bool readDocEntries(const Element& e, DecodeCtx& ctx, std::vector<DocEntry>& out) {
  return forEachDocEntry(e, ctx.err, [&](std::string_view key, const Element& v) { out.push_back(DocEntry{key, v}); });
}

bool standalone(const std::uint8_t* p, std::size_t n, Element& out, support::Error& err) {
  const VarintRead t = consumeVarint(p, p + n);
  if (t.error != nullptr) {
    err = IncompatibleWireError(MalformedTagError(t.error->text).Message());
    return false;
  }
  // The offset bits of a standalone tag are ignored; everything after the
  // varint is data.
  out = Element{WireType(static_cast<std::uint8_t>(t.value & 0x0f)), p + t.consumed, n - t.consumed};
  return true;
}

// ctx.err must already hold the cause, since its message is built into the new one. Record R,
// field f, type int and cause "nil value" give "struct field [R.f <int>]: nil value"; nested
// records add their prefixes in front.
Got Decoding::failField(DecodeCtx& ctx, std::string_view record, std::string_view field, const std::string& type) {
  std::string m = "struct field [";
  m.append(record).append(".").append(field).append(" <").append(type).append(">]: ").append(ctx.err.Message());
  ctx.err = IncompatibleWireError(m);
  return Got::Fail;
}

}  // namespace detail

using detail::Element;
using detail::Got;

support::Result<Dezunarizer> NewDezunarizer(std::span<const std::uint8_t> data) {
  Element e;
  support::Error err;
  if (!detail::standalone(data.data(), data.size(), e, err)) return support::Fail(std::move(err));
  Dezunarizer d;
  d.owner_ = std::make_shared<const support::Bytes>(data.begin(), data.end());
  // Points the element at the same offset in the copy, so the caller's buffer may go away once
  // this returns.
  d.elem_ = Element{e.wire, d.owner_->data() + (e.data - data.data()), e.size};
  d.done_ = false;
  return d;
}

support::Status Dezunarizer::DezunarizeNull() {
  Element e;
  support::Error err;
  // read() consumes the element before its wire type is checked, here and in the other readers, so
  // a mismatch cannot be retried as another kind.
  if (!read(e, err)) return support::Fail(std::move(err));
  if (e.wire != WireNull) return support::Fail(IncompatibleWireError(IncompatibleWireType(e.wire, {WireNull})));
  return {};
}

support::Result<bool> Dezunarizer::DezunarizeBool() {
  Element e;
  support::Error err;
  if (!read(e, err)) return support::Fail(std::move(err));
  bool v = false;
  // Null answers Nil and leaves v alone, so the initial value is what the caller gets. The
  // fixed-width number and string readers rely on the same rule.
  if (detail::getBool(e, v, err) == Got::Fail) return support::Fail(std::move(err));
  return v;
}

support::Result<std::uint64_t> Dezunarizer::DezunarizeUint() {
  Element e;
  support::Error err;
  if (!read(e, err)) return support::Fail(std::move(err));
  std::uint64_t v = 0;
  // The width limit counts bytes, not magnitude: nine bytes are refused even if the first is zero.
  if (detail::getUint(e, 8, v, err) == Got::Fail) return support::Fail(std::move(err));
  return v;
}

support::Result<std::int64_t> Dezunarizer::DezunarizeInt() {
  Element e;
  support::Error err;
  if (!read(e, err)) return support::Fail(std::move(err));
  std::int64_t v = 0;
  // Magnitude 2^63 is accepted under WireNegInt, as the least int64, but overflows under
  // WirePosInt.
  if (detail::getInt(e, 8, v, err) == Got::Fail) return support::Fail(std::move(err));
  return v;
}

support::Result<float> Dezunarizer::DezunarizeFloat32() {
  Element e;
  support::Error err;
  if (!read(e, err)) return support::Fail(std::move(err));
  float v = 0;
  // Needs exactly four big-endian bytes, so 3f 80 00 00 reads as 1.0. An eight-byte float is not
  // narrowed, and NaN is an error.
  if (detail::getFloat32(e, v, err) == Got::Fail) return support::Fail(std::move(err));
  return v;
}

support::Result<double> Dezunarizer::DezunarizeFloat64() {
  Element e;
  support::Error err;
  if (!read(e, err)) return support::Fail(std::move(err));
  double v = 0;
  if (detail::getFloat64(e, v, err) == Got::Fail) return support::Fail(std::move(err));
  return v;
}

support::Result<std::optional<support::BigInt>> Dezunarizer::DezunarizeBigInt() {
  Element e;
  support::Error err;
  if (!read(e, err)) return support::Fail(std::move(err));
  support::BigInt v;
  switch (detail::getBigInt(e, v, err)) {
    case Got::Value: return std::optional<support::BigInt>(std::move(v));
    case Got::Fail: return support::Fail(std::move(err));
    default: return std::optional<support::BigInt>();
  }
}

support::Result<std::string> Dezunarizer::DezunarizeString() {
  Element e;
  support::Error err;
  if (!read(e, err)) return support::Fail(std::move(err));
  std::string v;
  if (detail::getString(e, v, err) == Got::Fail) return support::Fail(std::move(err));
  return v;
}

support::Result<std::optional<support::Bytes>> Dezunarizer::DezunarizeBytes() {
  Element e;
  support::Error err;
  if (!read(e, err)) return support::Fail(std::move(err));
  support::Bytes v;
  // An empty word gives a present, empty byte string; only null gives the absent one.
  switch (detail::getBytes(e, v, err)) {
    case Got::Value: return std::optional<support::Bytes>(std::move(v));
    case Got::Fail: return support::Fail(std::move(err));
    default: return std::optional<support::Bytes>();
  }
}

support::Result<Raw> Dezunarizer::DezunarizeRaw() {
  Element e;
  support::Error err;
  if (!read(e, err)) return support::Fail(std::move(err));
  Raw v;
  if (detail::getRaw(e, v, err) == Got::Fail) return support::Fail(std::move(err));
  return v;
}

support::Result<Any> Dezunarizer::DezunarizeAny() {
  Element e;
  support::Error err;
  if (!read(e, err)) return support::Fail(std::move(err));
  Any v;
  detail::getAny(e, v);
  return v;
}

support::Result<Dezunarizer> Dezunarizer::DezunarizePacked() {
  Element e;
  support::Error err;
  if (!read(e, err)) return support::Fail(std::move(err));
  if (e.wire == WireNull) return support::Fail(ErrNullPack);
  if (!e.wire.IsCompound()) {
    return support::Fail(IncompatibleWireError(IncompatibleWireType(e.wire, {WireNull, WirePack, WireDoc})));
  }
  // The child's depth must stay below the limit: if kMaxDepth were 4, a decoder at depth 2 could
  // open a child, but one at depth 3 could not.
  if (depth_ + 1 >= kMaxDepth) return support::Fail(ErrMaxDepth);
  Dezunarizer d;
  if (!detail::Walker::Open(e, d.walker_, err)) return support::Fail(std::move(err));
  d.packed_ = true;
  d.depth_ = depth_ + 1;
  // The walker holds bare pointers into these bytes, so the child shares their ownership and may
  // outlive its parent.
  d.owner_ = owner_;
  return d;
}

support::Result<std::optional<Document>> Dezunarizer::DezunarizeDocument() {
  Element e;
  support::Error err;
  if (!read(e, err)) return support::Fail(std::move(err));
  // Carries the current depth and owner into the nested decode; failures from here on land in
  // ctx.err, not err.
  detail::DecodeCtx ctx = context();
  Document doc;
  switch (detail::getDocument(e, ctx, doc)) {
    case Got::Value: return std::optional<Document>(std::move(doc));
    case Got::Fail: return support::Fail(std::move(ctx.err));
    default: return std::optional<Document>();
  }
}

}  // namespace zuna
