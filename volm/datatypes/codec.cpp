/*
 * Turns datatypes into ZUNA bytes and back. Encoding and decoding are both recursive: encodeInto
 * writes a kind and its content, giving each nested type an encoder of its own, and decodeAt reads
 * the same sequence, with a depth that grows by one per nested type. The order of writes in
 * encodeInto must match the order of reads in decodeAt, or stored types can no longer be read.
 * Field tables are read by readFields, which serves both classes and the TypeFields hook at the
 * end.
 */
#include "volm/datatypes/codec.h"

#include <map>

#include "volm/datatypes/named.h"
#include "volm/datatypes/parse.h"
#include "zuna/decoder.h"
#include "zuna/encoder.h"

namespace volm::datatypes {
namespace {

using Codes = std::map<std::uint8_t, std::uint64_t>;

// Declared ahead because encodeInto and encodeEmbedded call each other.
support::Status encodeInto(const Datatype& type, zuna::Zunarizer& z);

// A nested datatype as one embedded pack element.
support::Status encodeEmbedded(const Datatype& type, zuna::Zunarizer& z) {
  // The separate encoder makes the nested type a single element of the outer pack, which
  // decodeEmbedded can then take whole without knowing its kind. If the nested type fails, nothing
  // of it reaches z.
  zuna::Zunarizer inner;
  if (auto st = encodeInto(type, inner); !st) return st;
  z.ZunarizePacked(inner);
  return {};
}

support::Status encodeInto(const Datatype& type, zuna::Zunarizer& z) {
  const Kind kind = type.Kind();
  // Tested before the kind is written. Nested types pass through here too, so a varray of a
  // builtin fails as a whole.
  if (kind == Kind::Builtin) return support::Fail("cannot encode Datatype of unknown kind: " + String(kind));
  z.ZunarizeUint(static_cast<std::uint64_t>(kind));
  switch (kind) {
    case Kind::Primitive:
      // Signed, because primitive codes start below zero: cargs is -2 and ptr is -1. Those two can
      // be written, but readCode refuses them when they are read back.
      z.ZunarizeInt(static_cast<std::int64_t>(static_cast<const Primitive&>(type).Code()));
      return {};
    case Kind::Array: {
      const auto& a = static_cast<const Array&>(type);
      // Element first, size second, as decodeAt expects. [4]u64 is written as the array kind, an
      // embedded pack of the primitive kind and code 5, then 4.
      if (auto st = encodeEmbedded(*a.Inner(), z); !st) return st;
      z.ZunarizeUint(a.Size());
      return {};
    }
    case Kind::Varray:
      return encodeEmbedded(*static_cast<const Varray&>(type).Inner(), z);
    case Kind::Mapping: {
      const auto& m = static_cast<const Mapping&>(type);
      z.ZunarizeInt(static_cast<std::int64_t>(m.Key()));
      return encodeEmbedded(*m.Val(), z);
    }
    case Kind::Class: {
      const auto& c = static_cast<const Class&>(type);
      z.ZunarizeString(c.Name());
      if (auto st = z.Zunarize(c.Fields()); !st) return st;
      // Copied into a map with plain byte keys, the same type decodeAt reads back. The map is
      // sorted, so equal method tables give equal bytes.
      Codes codes;
      for (const auto& [code, ptr] : c.Methods()) codes.emplace(static_cast<std::uint8_t>(code), ptr);
      return z.Zunarize(codes);
    }
    // Already refused above; the case only keeps the switch complete over the kinds.
    case Kind::Builtin: break;
  }
  return support::Fail("cannot encode Datatype of unknown kind: " + String(kind));
}

support::Result<DatatypePtr> decodeAt(std::span<const std::uint8_t> data, int depth);

// The next element of d, an embedded datatype.
support::Result<DatatypePtr> decodeEmbedded(zuna::Dezunarizer& d, int depth) {
  // Takes the element whole and decodes it as a datatype of its own, one level deeper. This is the
  // only place where the depth grows.
  auto any = d.DezunarizeAny();
  if (!any) return std::unexpected(std::move(any.error()));
  return decodeAt(any->Span(), depth + 1);
}

support::Result<PrimitiveCode> readCode(zuna::Dezunarizer& d) {
  auto code = d.DezunarizeInt();
  if (!code) return std::unexpected(std::move(code.error()));
  // The range is checked on the wide integer before the cast, so a large number cannot wrap into a
  // valid code. Mapping keys pass through the same check.
  if (*code < 0 || *code > kMaxPrimitiveCode) return support::Failf("invalid primitive type value: {}", *code);
  return static_cast<PrimitiveCode>(*code);
}

}  // namespace

namespace detail {

// Reads a field table element: null is the empty table, otherwise a pack of
// name, embedded datatype pairs.
support::Result<TypeFields> readFields(zuna::Dezunarizer& d, int depth) {
  auto pack = d.DezunarizePacked();
  if (!pack) {
    // Only the null pack means an empty table; other errors while opening the pack are passed on.
    if (pack.error().Is(zuna::ErrNullPack)) return TypeFields();
    return std::unexpected(pack.error().Wrap("cannot read FieldTable"));
  }
  std::vector<TypeField> fields;
  while (!pack->Done()) {
    // Tested before the next pair is read, so a table of exactly kMaxFields entries passes and one
    // more entry fails.
    if (fields.size() == kMaxFields) return support::Fail("cannot have more than 256 fields for FieldTable");
    auto name = pack->DezunarizeString();
    if (!name) return std::unexpected(std::move(name.error()));
    auto type = decodeEmbedded(*pack, depth);
    if (!type) return std::unexpected(std::move(type.error()));
    fields.push_back({std::move(*name), std::move(*type)});
  }
  return TypeFields::New(std::move(fields));
}

}  // namespace detail

namespace {

support::Result<DatatypePtr> decodeAt(std::span<const std::uint8_t> data, int depth) {
  // Comes before any byte is read, so deeply nested input ends with an error and cannot exhaust
  // the stack. The outermost type has depth 0, and a type at exactly kMaxTypeDepth is still
  // decoded.
  if (depth > kMaxTypeDepth) return support::Fail(ErrTooDeep);
  auto top = zuna::NewDezunarizer(data);
  if (!top) return std::unexpected(std::move(top.error()));
  auto d = top->DezunarizePacked();
  if (!d) {
    // Null data has no kind to read and stands for the primitive null.
    if (d.error().Is(zuna::ErrNullPack)) return PrimitiveType(PrimitiveCode::Null);
    return std::unexpected(std::move(d.error()));
  }
  auto kind = d->DezunarizeUint();
  if (!kind) return std::unexpected(std::move(kind.error()));

  // Switches on the raw number, so values outside the enum reach the default as well. A builtin
  // also ends there: its error says "builtin", while a number such as 9 is shown as
  // datatypes.Kind(9).
  switch (*kind) {
    case static_cast<std::uint64_t>(Kind::Primitive): {
      auto code = readCode(*d);
      if (!code) return std::unexpected(std::move(code.error()));
      return PrimitiveType(*code);
    }
    case static_cast<std::uint64_t>(Kind::Mapping): {
      auto key = readCode(*d);
      if (!key) return std::unexpected(std::move(key.error()));
      auto val = decodeEmbedded(*d, depth);
      if (!val) return val;
      return NewMapping(*key, std::move(*val));
    }
    case static_cast<std::uint64_t>(Kind::Varray): {
      auto elem = decodeEmbedded(*d, depth);
      if (!elem) return elem;
      return NewVarray(std::move(*elem));
    }
    case static_cast<std::uint64_t>(Kind::Array): {
      auto elem = decodeEmbedded(*d, depth);
      if (!elem) return elem;
      auto size = d->DezunarizeUint();
      if (!size) return std::unexpected(std::move(size.error()));
      return NewArray(std::move(*elem), *size);
    }
    case static_cast<std::uint64_t>(Kind::Class): {
      auto name = d->DezunarizeString();
      if (!name) return std::unexpected(std::move(name.error()));
      auto fields = detail::readFields(*d, depth);
      if (!fields) return std::unexpected(std::move(fields.error()));
      Codes codes;
      if (auto st = d->Dezunarize(codes); !st) return std::unexpected(std::move(st.error()));
      MethodMap methods;
      // The keys come from a map and are already distinct, so emplace drops none of them.
      for (const auto& [code, ptr] : codes) methods.emplace(static_cast<opcode::MethodCode>(code), ptr);
      return DatatypePtr(
          NewClass(std::move(*name), std::make_shared<const TypeFields>(std::move(*fields)), std::move(methods)));
    }
    default: break;
  }
  return support::Fail("cannot decode Datatype of unknown kind: " + KindName(*kind));
}

}  // namespace

support::Result<support::Bytes> Encode(const DatatypePtr& type) {
  if (!type) return support::Fail("cannot encode nil datatype");
  zuna::Zunarizer z;
  if (auto st = encodeInto(*type, z); !st) return std::unexpected(std::move(st.error()));
  return z.Packed();
}

support::Result<DatatypePtr> Decode(std::span<const std::uint8_t> data) { return decodeAt(data, 0); }

// ---- the field table's own hooks -------------------------------------------

support::Status TypeFields::Zunarize(zuna::Zunarizer& z) const {
  // Writes name and type in turn, the pairs readFields expects, in the order Iter gives.
  for (const TypeField* f : Iter()) {
    z.ZunarizeString(f->Name);
    if (auto st = encodeEmbedded(*f->Type, z); !st) return st;
  }
  return {};
}

support::Status TypeFields::Dezunarize(zuna::Dezunarizer& d) {
  // Starts again at depth 0. The table is replaced only after the whole read succeeded, so an
  // error leaves the old one in place.
  auto read = detail::readFields(d, 0);
  if (!read) return std::unexpected(std::move(read.error()));
  *this = std::move(*read);
  return {};
}

}  // namespace volm::datatypes
