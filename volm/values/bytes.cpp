/*
 * Implements immutable byte strings whose longer slices are views into the storage they were cut
 * from. Get and Slice check their bounds and go through Piece, where SharedRun::Cut chooses
 * between a copy and a view; Concat, Set and Copy build fresh strings. Whether a value is null is
 * kept beside its content: Data and Zunarize tell null from empty, while Norm gives the same
 * result for both.
 */
#include "volm/values/bytes.h"

#include "volm/values/method.h"
#include "zuna/decoder.h"
#include "zuna/encoder.h"

namespace volm::values {

namespace detail {

namespace {
// Pieces shorter than this are copied: they fit a string's inline buffer.
constexpr std::size_t kShareFrom = 16;
}  // namespace

SharedRun SharedRun::Cut(const HeapValue& holder, const SharedRun& run, std::size_t start, std::size_t n) {
  const std::string_view piece = run.View().substr(start, n);
  if (n < kShareFrom) return SharedRun(std::string(piece));
  SharedRun out;
  // Takes the root of an existing view, not the view itself, so slices of slices form no chain.
  // Cutting 40 bytes from a 100-byte owner and then 20 from those leaves both views holding the
  // owner.
  out.root_ = run.root_ ? run.root_ : Ref<HeapValue>(&holder);
  out.data_ = piece.data();
  out.size_ = piece.size();
  return out;
}

}  // namespace detail

namespace {

std::string_view AsText(std::span<const std::uint8_t> b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

}  // namespace

Bytes::Bytes(std::span<const std::uint8_t> data) : HeapValue(kKind), run_(std::string(AsText(data))) {}

Ref<Bytes> NewNullBytes() { return Ref<Bytes>(new Bytes(Bytes::NullTag{})); }

Ref<Bytes> Bytes::Concat(const Bytes& other) const {
  std::string out;
  out.reserve(Size() + other.Size());
  out.append(Text()).append(other.Text());
  return NewBytesFromText(std::move(out));
}

Ref<Bytes> Bytes::Piece(std::size_t start, std::size_t n) const {
  // Only the empty piece of a null value can stay null: it is the value's
  // whole content.
  return Ref<Bytes>(new Bytes(detail::SharedRun::Cut(*this, run_, start, n), null_ && n == 0));
}

Expected<Ref<Bytes>> Bytes::Get(U64 idx) const {
  if (idx.Value() >= Size()) return exception::Raise(exception::OutOfBounds());
  return Piece(idx.Value(), 1);
}

Expected<Ref<Bytes>> Bytes::Set(U64 idx, const Bytes& value) const {
  if (idx.Value() >= Size()) return exception::Raise(exception::OutOfBounds());
  if (value.Size() == 0) return exception::Raise(exception::BuiltinException::ValueError, "empty value");
  // The edit is made on a copy because other values may be viewing this storage.
  std::string out(Text());
  out[idx.Value()] = value.Text()[0];
  return NewBytesFromText(std::move(out));
}

Expected<Ref<Bytes>> Bytes::Slice(U64 start, U64 stop) const {
  // With start <= stop settled, the subtraction below cannot wrap. start = stop = Size() is
  // allowed and gives an empty piece.
  if (start.Value() > stop.Value() || stop.Value() > Size()) return exception::Raise(exception::OutOfBounds());
  return Piece(start.Value(), stop.Value() - start.Value());
}

Register Bytes::Copy() const { return NewBytesFromText(std::string(Text())); }

support::Bytes Bytes::Data() const {
  if (null_) return {0x00};
  // A standalone word: its tag is the wire type alone.
  support::Bytes out;
  out.reserve(Size() + 1);
  out.push_back(0x06);
  out.insert(out.end(), View().begin(), View().end());
  return out;
}

support::HostValue Bytes::Norm() const { return support::Bytes(View().begin(), View().end()); }

const datatypes::DatatypePtr& Bytes::Type() const { return datatypes::PrimitiveType(datatypes::PrimitiveCode::Bytes); }

const MethodTable* Bytes::Methods() const { return &BytesMethods(); }

support::Status Bytes::Zunarize(zuna::Zunarizer& z) const {
  if (null_) {
    z.ZunarizeNull();
  } else {
    z.ZunarizeBytes(View());
  }
  return {};
}

support::Status Bytes::Dezunarize(zuna::Dezunarizer& d) {
  auto b = d.DezunarizeBytes();
  // The result has two layers: the outer one carries a decoding error, and an empty optional
  // inside it means the null.
  if (!b) return std::unexpected(std::move(b.error()));
  if (!b->has_value()) {
    run_ = detail::SharedRun();
    null_ = true;
    return {};
  }
  run_ = detail::SharedRun(std::string(AsText(**b)));
  null_ = false;
  return {};
}

}  // namespace volm::values
