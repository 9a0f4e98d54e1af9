/*
 * Pins the wire form of datatypes in both directions. Encoding is compared with exact bytes, and
 * parsed types are sent through Encode and Decode and compared with the original. Malformed input
 * is assembled element by element with a Zunarizer, since Encode would not produce most of it, and
 * the error text is matched in full. The last tests cover the limits on field count and nesting
 * and the hooks of a bare field table.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/format.h"
#include "volm/datatypes/codec.h"
#include "volm/datatypes/named.h"
#include "volm/datatypes/parse.h"
#include "zuna/decoder.h"
#include "zuna/encoder.h"

namespace volm::datatypes {
namespace {

// "0E 2F 03" -> bytes.
support::Bytes Hex(std::string text) {
  std::erase(text, ' ');
  return support::HexDecode(text).value();
}

// Writes the spaced upper-case form used in the case tables, so a mismatch shows up as readable
// bytes.
std::string HexOf(const support::Bytes& b) {
  std::string out;
  for (std::uint8_t c : b) {
    if (!out.empty()) out += ' ';
    out += fmt::format("{:02X}", c);
  }
  return out;
}

const DatatypePtr& P(PrimitiveCode c) { return PrimitiveType(c); }

// Shared sample class: name takes slot 0, age takes slot 1, and the Eq method points to element 3.
// The expected bytes in EncodedForms and the checks at the end of RoundTrips depend on these
// values.
ClassPtr Ledger() {
  auto fields = NewFields({{"name", P(PrimitiveCode::String)}, {"age", P(PrimitiveCode::U64)}}).value();
  return NewClass("Ledger", fields, {{opcode::MethodCode::Eq, 3}});
}

// Compares the encoding of one sample for each encodable kind, byte for byte. Ptr is encoded here
// although DecodeFailures shows the same bytes being refused on the way back, so not everything
// that encodes can be decoded.
TEST(Codec, EncodedForms) {
  struct Case { DatatypePtr type; std::string hex; };
  const Case cases[] = {
      {P(PrimitiveCode::Null), "0E 2F 03 03"},
      {P(PrimitiveCode::U64), "0E 2F 03 03 05"},
      {P(PrimitiveCode::Ptr), "0E 2F 03 04 01"},
      {NewArray(P(PrimitiveCode::U64), 4), "0E 3F 03 1E 53 01 2F 03 03 05 04"},
      {NewVarray(P(PrimitiveCode::String)), "0E 2F 03 1E 02 2F 03 03 03"},
      {NewMapping(PrimitiveCode::Address, P(PrimitiveCode::U256)), "0E 3F 03 13 2E 03 04 2F 03 03 07"},
      {Ledger(),
       "0E 5F 03 16 7E DE 03 05 4C 65 64 67 65 72 6F 06 4E 86 01 BE 01 6E 61 6D 65 2F 03 03 03 61 67 65 2F 03 "
       "03 05 2F 03 13 06 03"},
      // No fields: a null table; no methods: an empty map.
      {NewClass("C", nullptr), "0E 4F 03 16 20 2E 05 43 0F"},
  };
  for (const Case& c : cases) {
    auto bytes = Encode(c.type);
    // Stops the test on failure, because the next line dereferences the result.
    ASSERT_TRUE(bytes) << c.type->String() << ": " << bytes.error().Message();
    EXPECT_EQ(HexOf(*bytes), c.hex) << c.type->String();
  }
}

// Checks the key order twice: first through a decoded class that must equal the original, then by
// walking the raw elements. The second step is needed because a decoded MethodMap sorts its keys
// itself and would hide a wrong order on the wire.
TEST(Codec, MethodCodesAreWrittenInAscendingOrder) {
  MethodMap methods;
  methods.emplace(opcode::MethodCode::Str, 1);
  methods.emplace(opcode::MethodCode::Build, 2);
  methods.emplace(static_cast<opcode::MethodCode>(200), 3);
  auto bytes = Encode(NewClass("C", nullptr, methods));
  ASSERT_TRUE(bytes);
  auto back = Decode(*bytes);
  ASSERT_TRUE(back);
  EXPECT_TRUE((*back)->Equals(*NewClass("C", nullptr, methods)));
  // The map's keys read back in writing order: 0, 8, 200.
  auto d = zuna::NewDezunarizer(*bytes).value().DezunarizePacked().value();
  // Skips the kind, the name and the field table, which come before the method map in an encoded
  // class.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(d.DezunarizeAny());
  auto map = d.DezunarizePacked().value();
  std::vector<std::uint64_t> keys;
  // Keys and values alternate in the map, so each turn keeps the key and then reads the value only
  // to reach the next key.
  while (!map.Done()) {
    keys.push_back(map.DezunarizeUint().value());
    (void)map.DezunarizeUint();
  }
  EXPECT_EQ(keys, (std::vector<std::uint64_t>{0, 8, 200}));
}

// Runs each text through Parse, Encode and Decode and expects an equal type with the same text.
// The provider answers every class name with Ledger, so the texts may use a class without a
// manifest.
TEST(Codec, RoundTrips) {
  const char* texts[] = {"u64", "i256", "[4]u64", "[][]string", "map[string][2]bool", "map[address]Ledger",
                         "[3]map[u256][]Ledger", "[0]bytes"};
  struct Provider : ClassProvider {
    ClassPtr GetClassDatatype(std::string_view) const override { return Ledger(); }
  } provider;
  for (const char* text : texts) {
    auto type = Parse(text, &provider).value();
    auto bytes = Encode(type);
    ASSERT_TRUE(bytes) << text;
    auto back = Decode(*bytes);
    ASSERT_TRUE(back) << text << ": " << back.error().Message();
    // Equals carries the weight for classes: their text is only the name, so the String()
    // comparison below would not notice lost fields or methods.
    EXPECT_TRUE((*back)->Equals(*type)) << text;
    EXPECT_EQ((*back)->String(), type->String());
  }
  auto cls = Decode(Encode(Ledger()).value()).value();
  // The downcast is valid because equal kinds were just encoded and decoded, and cls keeps the
  // object alive while c refers to it.
  const auto& c = static_cast<const Class&>(*cls);
  EXPECT_EQ(c.Fields().SlotOf("age"), 1);
  EXPECT_EQ(c.Methods().at(opcode::MethodCode::Eq), 3u);
}

// A null pointer and a builtin type cannot be encoded. The builtin is tried alone, as the element
// of a varray and as a class field, and the message stays the same in all three places.
TEST(Codec, EncodeFailures) {
  EXPECT_EQ(Encode(nullptr).error().Message(), "cannot encode nil datatype");
  const auto env = NewBuiltin("Environment", nullptr);
  EXPECT_EQ(Encode(env).error().Message(), "cannot encode Datatype of unknown kind: builtin");
  // Nested: the inner error is passed out unchanged.
  EXPECT_EQ(Encode(NewVarray(env)).error().Message(), "cannot encode Datatype of unknown kind: builtin");
  auto fields = NewFields({{"env", env}}).value();
  EXPECT_EQ(Encode(NewClass("C", fields)).error().Message(), "cannot encode Datatype of unknown kind: builtin");
}

// A pack of the elements that `write` adds.
template <class F>
support::Bytes Pack(F write) {
  zuna::Zunarizer z;
  write(z);
  return z.Packed();
}

// Supplies the complete encoding of a primitive, which a container then holds as its nested
// element.
support::Bytes Embedded(PrimitiveCode c) { return Encode(P(c)).value(); }

// The first element of each hand-made pack is the kind number, which decides how the rest is read:
// 0 with code 9 is a primitive just past the largest code, 8, while 6 and 255 name no kind. Codes
// -1 and -2 exist in PrimitiveCode but are refused on input all the same.
TEST(Codec, DecodeFailures) {
  struct Case { support::Bytes data; std::string want; };
  const Case cases[] = {
      {Hex("0E 2F 03 04 01"), "invalid primitive type value: -1"},
      {Pack([](auto& z) { z.ZunarizeUint(0); z.ZunarizeInt(9); }), "invalid primitive type value: 9"},
      {Pack([](auto& z) { z.ZunarizeUint(0); z.ZunarizeInt(-2); }), "invalid primitive type value: -2"},
      {Pack([](auto& z) {
         // Kind 3 is a mapping, and its key code -1 is refused with the same message as a
         // primitive of that code, even though the value type is valid.
         z.ZunarizeUint(3);
         z.ZunarizeInt(-1);
         (void)z.ZunarizeAny(zuna::Any(Embedded(PrimitiveCode::U64)));
       }),
       "invalid primitive type value: -1"},
      {Pack([](auto& z) { z.ZunarizeUint(4); }), "cannot decode Datatype of unknown kind: builtin"},
      {Pack([](auto& z) { z.ZunarizeUint(6); }), "cannot decode Datatype of unknown kind: datatypes.Kind(6)"},
      {Pack([](auto& z) { z.ZunarizeUint(255); }), "cannot decode Datatype of unknown kind: datatypes.Kind(255)"},
      {Hex("0E 0F"), "insufficient data in wire for decode"},
      {Pack([](auto& z) { z.ZunarizeUint(0); }), "insufficient data in wire for decode"},
      {Hex("03 05"), "incompatible wire: unexpected wiretype 'posint'. expected one of: {null, pack, document}"},
      {{}, "incompatible wire: malformed tag: varint terminated prematurely"},
      // An embedded element that is no datatype.
      {Pack([](auto& z) { z.ZunarizeUint(2); z.ZunarizeString("x"); }),
       "incompatible wire: unexpected wiretype 'word'. expected one of: {null, pack, document}"},
      // A class whose field table is a word: the cause is named.
      {Pack([](auto& z) { z.ZunarizeUint(5); z.ZunarizeString("C"); z.ZunarizeString("x"); }),
       "cannot read FieldTable: incompatible wire: unexpected wiretype 'word'. expected one of: {null, pack, "
       "document}"},
      // A method code past one byte.
      {Pack([](auto& z) {
         // A class with a null field table whose only method code is 256, one more than the
         // largest 8-bit value, 255.
         z.ZunarizeUint(5);
         z.ZunarizeString("C");
         z.ZunarizeNull();
         (void)z.Zunarize(std::map<std::uint64_t, std::uint64_t>{{256, 1}});
       }),
       "incompatible value error: excess data for 8-bit integer"},
  };
  for (const Case& c : cases) {
    auto t = Decode(c.data);
    ASSERT_FALSE(t) << HexOf(c.data);
    EXPECT_EQ(t.error().Message(), c.want) << HexOf(c.data);
  }
}

TEST(Codec, DecodeEdges) {
  // Compares pointers, so a lone null must decode to the Null singleton itself and not merely to
  // an equal type.
  EXPECT_EQ(Decode(Hex("00")).value(), P(PrimitiveCode::Null));
  // Null is accepted as a mapping key.
  auto m = Decode(Pack([](auto& z) {
    // Kind 3 with key code 0. Such a mapping can arrive only in encoded form, since Parse does not
    // take null as a key word.
    z.ZunarizeUint(3);
    z.ZunarizeInt(0);
    (void)z.ZunarizeAny(zuna::Any(Embedded(PrimitiveCode::U64)));
  }));
  ASSERT_TRUE(m) << m.error().Message();
  EXPECT_EQ((*m)->String(), "map[null]u64");
  // Trailing elements are ignored.
  auto extra = Decode(Pack([](auto& z) { z.ZunarizeUint(0); z.ZunarizeInt(5); z.ZunarizeString("junk"); }));
  ASSERT_TRUE(extra);
  EXPECT_EQ((*extra)->String(), "u64");
  // An embedded null is the primitive null.
  auto vnull = Decode(Pack([](auto& z) { z.ZunarizeUint(2); z.ZunarizeNull(); }));
  ASSERT_TRUE(vnull) << vnull.error().Message();
  EXPECT_EQ((*vnull)->String(), "[]null");
}

// Builds the bytes of a class whose field table holds n u64 fields.
support::Bytes ClassWithFields(int n) {
  zuna::Zunarizer table;
  const support::Bytes u64 = Encode(P(PrimitiveCode::U64)).value();
  for (int i = 0; i < n; ++i) {
    table.ZunarizeString("f" + std::to_string(i));
    EXPECT_TRUE(table.ZunarizeAny(zuna::Any(u64)));
  }
  zuna::Zunarizer z;
  z.ZunarizeUint(5);
  z.ZunarizeString("C");
  z.ZunarizePacked(table);
  z.ZunarizeNull();
  return z.Packed();
}

// Tests both sides of the limit: with 256 fields the last one lands in slot 255, the largest
// one-byte slot, and the class survives another round trip; with 257 decoding fails.
TEST(Codec, FieldTableLimits) {
  auto full = Decode(ClassWithFields(256));
  ASSERT_TRUE(full) << full.error().Message();
  const auto& c = static_cast<const Class&>(**full);
  EXPECT_EQ(c.Fields().Size(), 256u);
  EXPECT_EQ(c.Fields().Get(255)->Name, "f255");
  auto again = Decode(Encode(*full).value());
  ASSERT_TRUE(again);
  EXPECT_TRUE((*again)->Equals(**full));

  auto over = Decode(ClassWithFields(257));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().Message(), "cannot have more than 256 fields for FieldTable");
}

// Drives the hooks of TypeFields directly, without a class around the table. One field is a
// primitive and one a varray, so both a plain and a nested type pass through.
TEST(Codec, FieldTableHooks) {
  auto fields = TypeFields::New({{"a", P(PrimitiveCode::U64)}, {"b", NewVarray(P(PrimitiveCode::Bool))}}).value();
  auto bytes = zuna::Zunarize(fields);
  ASSERT_TRUE(bytes);
  TypeFields back;
  ASSERT_TRUE(zuna::Dezunarize(back, *bytes));
  EXPECT_TRUE(back.Equals(fields));
  EXPECT_EQ(HexOf(zuna::Zunarize(TypeFields()).value()), "00") << "an empty table is a null";
}

// Encode accepts 200 nested varrays, while Decode must stop at the limit of 64. The error is
// tested by its sentinel, so context added to the message would not break the test.
TEST(Codec, NestingIsBounded) {
  DatatypePtr t = P(PrimitiveCode::U64);
  for (int i = 0; i < 200; ++i) t = NewVarray(t);
  auto bytes = Encode(t);
  ASSERT_TRUE(bytes);
  auto back = Decode(*bytes);
  ASSERT_FALSE(back);
  EXPECT_TRUE(back.error().Is(ErrTooDeep));
}

}  // namespace
}  // namespace volm::datatypes
