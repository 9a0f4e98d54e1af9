#pragma once
// String: the VM's texts. The bytes are meant to be UTF-8 but are never
// checked; positions and lengths count bytes. Like Bytes, a text never
// changes once made and pieces cut from it may share its storage; unlike
// Bytes it has no null state.
//
//   auto s = NewString("abc");
//   auto r = s->Set(U64(1), *NewString("XYZ"));  // "aXYZc"
#include <cstdint>
#include <string>
#include <string_view>

#include "support/error.h"
#include "volm/values/bytes.h"
#include "volm/values/register.h"

namespace zuna {
class Dezunarizer;
class Zunarizer;
}  // namespace zuna

namespace volm::values {

class String final : public HeapValue {
 public:
  static constexpr HeapKind kKind = HeapKind::String;

  // The empty text (the zero value).
  String() : HeapValue(kKind) {}
  explicit String(std::string text) : HeapValue(kKind), run_(std::move(text)) {}

  std::string_view Text() const { return run_.View(); }
  std::size_t Size() const { return run_.View().size(); }
  // True when the value reads another value's storage (for tests).
  bool SharesStorage() const { return run_.Shared(); }

  Ref<String> Concat(const String& other) const;
  // The one byte at idx (a single byte of a longer character); AccessError
  // "index out of bounds" past the end.
  Expected<Ref<String>> Get(U64 idx) const;
  // The byte at idx replaced by all of value, which may be empty or longer;
  // AccessError "index out of bounds" past the end.
  Expected<Ref<String>> Set(U64 idx, const String& value) const;
  // Bytes [start, stop); AccessError "index out of bounds" unless
  // start <= stop <= Size().
  Expected<Ref<String>> Slice(U64 start, U64 stop) const;
  // Bytes [start, start + n), which must lie inside.
  Ref<String> Piece(std::size_t start, std::size_t n) const;

  Register Copy() const override;
  // 06 and the bytes.
  support::Bytes Data() const override;
  support::HostValue Norm() const override;
  const datatypes::DatatypePtr& Type() const override;
  const MethodTable* Methods() const override;

  // ZUNA hooks: a word. Dezunarize fills a fresh value; a null reads as the
  // empty text.
  support::Status Zunarize(zuna::Zunarizer& z) const;
  support::Status Dezunarize(zuna::Dezunarizer& d);

 private:
  explicit String(detail::SharedRun run) : HeapValue(kKind), run_(std::move(run)) {}

  detail::SharedRun run_;
};

inline Ref<String> NewString(std::string text) { return MakeRef<String>(std::move(text)); }
inline Ref<String> NewString(std::string_view text) { return MakeRef<String>(std::string(text)); }
inline Ref<String> NewString(const char* text) { return MakeRef<String>(std::string(text)); }

// The method table, built once (string_methods.cpp).
const MethodTable& StringMethods();

}  // namespace volm::values
