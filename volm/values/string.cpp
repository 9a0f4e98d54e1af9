/*
 * Carries out the text value's operations without changing a finished value. Get and Slice check
 * their bounds and then let Piece cut from the existing run, while Concat and Set assemble the
 * bytes of a new text. Bad positions come back as a raised exception in the Expected.
 */
#include "volm/values/string.h"

#include "volm/values/method.h"
#include "zuna/decoder.h"
#include "zuna/encoder.h"

namespace volm::values {

Ref<String> String::Concat(const String& other) const {
  std::string out;
  out.reserve(Size() + other.Size());
  out.append(Text()).append(other.Text());
  return NewString(std::move(out));
}

Ref<String> String::Piece(std::size_t start, std::size_t n) const {
  return Ref<String>(new String(detail::SharedRun::Cut(*this, run_, start, n)));
}

Expected<Ref<String>> String::Get(U64 idx) const {
  if (idx.Value() >= Size()) return exception::Raise(exception::OutOfBounds());
  return Piece(idx.Value(), 1);
}

Expected<Ref<String>> String::Set(U64 idx, const String& value) const {
  if (idx.Value() >= Size()) return exception::Raise(exception::OutOfBounds());
  const std::string_view self = Text();
  const std::size_t at = idx.Value();
  std::string out;
  // Size() - 1 cannot wrap, as the check above has ruled out the empty text. Setting XYZ at 1 in
  // abc reserves 3 - 1 + 3 = 5 bytes.
  out.reserve(self.size() - 1 + value.Size());
  out.append(self.substr(0, at)).append(value.Text()).append(self.substr(at + 1));
  return NewString(std::move(out));
}

Expected<Ref<String>> String::Slice(U64 start, U64 stop) const {
  // With start <= stop known, the length below cannot wrap; start == stop == Size() passes and
  // gives an empty piece.
  if (start.Value() > stop.Value() || stop.Value() > Size()) return exception::Raise(exception::OutOfBounds());
  return Piece(start.Value(), stop.Value() - start.Value());
}

// Immutable, so the value itself is an independent copy.
Register String::Copy() const { return Register(Ref<String>(this)); }

support::Bytes String::Data() const {
  const std::string_view t = Text();
  support::Bytes out;
  out.reserve(t.size() + 1);
  out.push_back(0x06);
  out.insert(out.end(), t.begin(), t.end());
  return out;
}

support::HostValue String::Norm() const { return std::string(Text()); }

const datatypes::DatatypePtr& String::Type() const {
  return datatypes::PrimitiveType(datatypes::PrimitiveCode::String);
}

const MethodTable* String::Methods() const { return &StringMethods(); }

support::Status String::Zunarize(zuna::Zunarizer& z) const {
  z.ZunarizeString(Text());
  return {};
}

support::Status String::Dezunarize(zuna::Dezunarizer& d) {
  auto s = d.DezunarizeString();
  if (!s) return std::unexpected(std::move(s.error()));
  // Reached only on success, so a failed read leaves run_ as it was.
  run_ = detail::SharedRun(std::move(*s));
  return {};
}

}  // namespace volm::values
