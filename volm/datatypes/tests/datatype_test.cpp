/*
 * Tests the datatypes and field tables in memory, without the parser or the wire format. The cases
 * fix the text forms, structural equality, the depth of copies, the rules for slots and repeated
 * names, and the signature hash. Several checks compare shared pointers on purpose: identity is
 * required for primitives and must be absent between a class and its copy.
 */
#include <gtest/gtest.h>

#include "volm/datatypes/datatype.h"
#include "volm/datatypes/fields.h"
#include "volm/datatypes/named.h"

namespace volm::datatypes {
namespace {

const DatatypePtr& P(PrimitiveCode c) { return PrimitiveType(c); }

// Unwraps the result at once, so it suits only lists within the 256-field limit.
FieldsPtr Fields(std::vector<TypeField> fields) { return NewFields(std::move(fields)).value(); }

TEST(Datatype, TextForms) {
  const DatatypePtr u64 = P(PrimitiveCode::U64);
  EXPECT_EQ(NewArray(u64, 4)->String(), "[4]u64");
  EXPECT_EQ(NewVarray(NewVarray(P(PrimitiveCode::String)))->String(), "[][]string");
  EXPECT_EQ(NewMapping(PrimitiveCode::String, NewArray(P(PrimitiveCode::Bool), 2))->String(),
            "map[string][2]bool");
  // A null table is allowed here, because the constructor replaces it with the shared empty one.
  EXPECT_EQ(NewBuiltin("Environment", nullptr)->String(), "builtin.Environment");
  EXPECT_EQ(NewClass("Ledger", nullptr)->String(), "Ledger");
  EXPECT_EQ(String(Kind::Mapping), "mapping");
  EXPECT_EQ(KindName(4), "builtin");
  // KindName takes a raw number and describes 6 as text, whereas String(Kind) aborts for the same
  // value, as the next test shows.
  EXPECT_EQ(KindName(6), "datatypes.Kind(6)");
}

// Goes through the codes from -2 to 8 and fixes where the two ranges begin: Bool, code 1, is the
// first declarable type and U64, code 5, the first numeric one.
TEST(Datatype, PrimitiveTable) {
  struct Row { PrimitiveCode code; const char* name; bool declarable, numeric; };
  const Row rows[] = {
      {PrimitiveCode::Cargs, "cargs", false, false}, {PrimitiveCode::Ptr, "ptr", false, false},
      {PrimitiveCode::Null, "null", false, false},   {PrimitiveCode::Bool, "bool", true, false},
      {PrimitiveCode::Bytes, "bytes", true, false},  {PrimitiveCode::String, "string", true, false},
      {PrimitiveCode::Address, "address", true, false}, {PrimitiveCode::U64, "u64", true, true},
      {PrimitiveCode::I64, "i64", true, true},       {PrimitiveCode::U256, "u256", true, true},
      {PrimitiveCode::I256, "i256", true, true},
  };
  for (const Row& r : rows) {
    // PrimitiveType returns Primitive objects for these codes, which makes the downcast valid.
    const auto& p = static_cast<const Primitive&>(*P(r.code));
    EXPECT_EQ(p.String(), r.name);
    EXPECT_EQ(p.Declarable(), r.declarable) << r.name;
    EXPECT_EQ(p.Numeric(), r.numeric) << r.name;
    EXPECT_EQ(p.Copy(), P(r.code)) << "primitives are singletons";
    EXPECT_TRUE(IsPrimitive(p, r.code));
  }
  // Code 9 and kind 6 each lie one past the last enumerator. A death test runs the call in a child
  // process, so the abort does not end the test run.
  EXPECT_DEATH(String(static_cast<PrimitiveCode>(9)), "unknown PrimitiveDatatype variant");
  EXPECT_DEATH(String(static_cast<Kind>(6)), "unknown DatatypeKind variant");
}

// Most unequal pairs differ in a single respect, such as size, key, element type, field name or
// method target, so a failure points at the comparison that was dropped.
TEST(Datatype, Equality) {
  const DatatypePtr u64 = P(PrimitiveCode::U64);
  const DatatypePtr str = P(PrimitiveCode::String);
  EXPECT_TRUE(Equal(u64, P(PrimitiveCode::U64)));
  EXPECT_FALSE(Equal(u64, P(PrimitiveCode::I64)));
  EXPECT_FALSE(Equal(NewArray(u64, 3), NewArray(u64, 4)));
  // The two arrays are separate objects, so the shortcut for identical pointers does not apply and
  // their contents must be compared.
  EXPECT_TRUE(Equal(NewArray(u64, 3), NewArray(P(PrimitiveCode::U64), 3)));
  // An array of size 0 and a varray with the same element remain different types, because the
  // kinds differ.
  EXPECT_FALSE(Equal(NewVarray(u64), NewArray(u64, 0)));
  EXPECT_FALSE(Equal(NewMapping(PrimitiveCode::String, u64), NewMapping(PrimitiveCode::Bytes, u64)));
  EXPECT_FALSE(Equal(NewMapping(PrimitiveCode::String, u64), NewMapping(PrimitiveCode::String, str)));
  EXPECT_FALSE(Equal(u64, nullptr));

  // Classes compare name, fields (names and types, all the way down) and methods.
  const auto fields = Fields({{"name", str}, {"tags", NewVarray(str)}});
  const auto ledger = NewClass("Ledger", fields, {{opcode::MethodCode::Eq, 3}});
  EXPECT_TRUE(Equal(ledger, NewClass("Ledger", Fields({{"name", str}, {"tags", NewVarray(str)}}),
                                     {{opcode::MethodCode::Eq, 3}})));
  EXPECT_FALSE(Equal(ledger, NewClass("Other", fields, {{opcode::MethodCode::Eq, 3}})));
  EXPECT_FALSE(Equal(ledger, NewClass("Ledger", fields, {{opcode::MethodCode::Eq, 4}})));
  EXPECT_FALSE(Equal(ledger, NewClass("Ledger", Fields({{"name", str}, {"tag", NewVarray(str)}}),
                                      {{opcode::MethodCode::Eq, 3}})));
  EXPECT_FALSE(Equal(ledger, NewClass("Ledger", Fields({{"name", str}, {"tags", NewVarray(u64)}}),
                                      {{opcode::MethodCode::Eq, 3}})));
  // Name and fields match here, so only the kind check in Equals can tell the two apart.
  EXPECT_FALSE(Equal(NewBuiltin("Ledger", fields), NewClass("Ledger", fields)));
  EXPECT_TRUE(Equal(NewBuiltin("Env", fields),
                    NewBuiltin("Env", std::make_shared<const TypeFields>(fields->Copy()))));
  // The null table becomes an empty one, and the field counts 2 and 0 already differ.
  EXPECT_FALSE(Equal(NewBuiltin("Env", fields), NewBuiltin("Env", nullptr)));
}

TEST(Datatype, CopiesAreDeepAndEqual) {
  // The field is an array on purpose: a primitive copies to its own singleton, so the check below
  // that the field types are distinct objects would fail with a plain u64.
  const auto fields = Fields({{"a", NewArray(P(PrimitiveCode::U64), 2)}});
  const auto cls = NewClass("C", fields, {{opcode::MethodCode::Str, 9}});
  const DatatypePtr copy = cls->Copy();
  EXPECT_NE(copy, cls);
  EXPECT_TRUE(copy->Equals(*cls));
  const auto& c = static_cast<const Class&>(*copy);
  EXPECT_NE(c.SharedFields(), fields) << "a copy builds a new table";
  EXPECT_NE(c.Fields().Get(0)->Type, fields->Get(0)->Type) << "and copies the field types";

  // WithMethods replaces the map rather than merging into it, so the result has only Len and the
  // count stays 1.
  const auto with = cls->WithMethods({{opcode::MethodCode::Len, 1}});
  EXPECT_EQ(with->Methods().size(), 1u);
  EXPECT_EQ(cls->Methods().size(), 1u);
  EXPECT_EQ(cls->Methods().at(opcode::MethodCode::Str), 9u) << "the original is unchanged";
  EXPECT_NE(with->SharedFields(), fields);

  const DatatypePtr m = NewMapping(PrimitiveCode::Address, NewVarray(P(PrimitiveCode::U256)));
  EXPECT_TRUE(m->Copy()->Equals(*m));
  EXPECT_EQ(NewBuiltin("Environment", fields)->Copy()->String(), "builtin.Environment");
}

// Uses the name a twice, in slots 0 and 2, to show that slots and names are separate views: both
// fields count and appear in the text, but the name finds only slot 2.
TEST(TypeFields, SlotsNamesAndText) {
  const DatatypePtr u64 = P(PrimitiveCode::U64);
  auto t = TypeFields::New({{"a", u64}, {"b", NewVarray(P(PrimitiveCode::String))}, {"a", P(PrimitiveCode::Bool)}});
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Size(), 3u);
  EXPECT_EQ(t->String(), "(u64, []string, bool)");
  EXPECT_EQ(t->SlotOf("a"), 2) << "a repeated name finds the later slot";
  EXPECT_EQ(t->Lookup("b")->Type->String(), "[]string");
  EXPECT_EQ(t->Get(3), nullptr);
  EXPECT_EQ(t->Lookup("zz"), nullptr);
  EXPECT_FALSE(t->SlotOf("zz"));
  EXPECT_EQ(TypeFields().String(), "()");

  // The walk goes by slot, so the first a still appears although a lookup by name no longer
  // reaches it.
  const auto walk = t->Iter();
  ASSERT_EQ(walk.size(), 3u);
  EXPECT_EQ(walk[0]->Name, "a");
  EXPECT_EQ(walk[1]->Name, "b");
  EXPECT_EQ(walk[2]->Type->String(), "bool");

  TypeFields copy = t->Copy();
  EXPECT_TRUE(copy.Equals(*t));
  // Slot 1 is already filled, so the count stays 3. The name b pointed to that slot and is
  // dropped, and c takes its place.
  copy.Insert(1, {"c", u64});
  EXPECT_FALSE(copy.Equals(*t));
  EXPECT_EQ(copy.Size(), 3u) << "Insert over a slot replaces";
  EXPECT_EQ(copy.Lookup("b"), nullptr);
  EXPECT_EQ(copy.SlotOf("c"), 1);
}

// Covers the limit for tables built in memory: 256 fields fill slots 0 to 255, and one more is
// refused.
TEST(TypeFields, AtMost256Fields) {
  std::vector<TypeField> list;
  for (int i = 0; i < 256; ++i) list.push_back({"f" + std::to_string(i), P(PrimitiveCode::U64)});
  auto full = TypeFields::New(list);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->Size(), 256u);
  EXPECT_EQ(full->Iter().size(), 256u);
  EXPECT_EQ(full->Iter().back()->Name, "f255");
  // Copy must cover slot 255 as well, which relies on its loop counter being wider than a slot.
  EXPECT_EQ(full->Copy().Size(), 256u);
  EXPECT_EQ(full->SlotOf("f255"), 255);

  // The list still holds its 256 entries, because New took a copy of it, so one more makes 257.
  list.push_back({"f256", P(PrimitiveCode::U64)});
  auto over = NewFields(list);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().Message(), "cannot have more than 256 fields for FieldTable");
}

// Fixes the hash values literally, so a change to the text form of a type used here shows up as a
// changed hash. Field names play no part in either result.
TEST(CallFields, SignatureAndHash) {
  CallFields sig{TypeFields::New({{"a", P(PrimitiveCode::U64)}, {"b", P(PrimitiveCode::String)}}).value(),
                 TypeFields::New({{"ok", P(PrimitiveCode::Bool)}}).value()};
  EXPECT_EQ(sig.Signature(), "(u64, string)->(bool)");
  EXPECT_EQ(sig.SigHash(), "3e9d8b6e");
  EXPECT_EQ(CallFields{}.Signature(), "()->()");
  // The empty signature still hashes the six characters of its text form, not an empty input.
  EXPECT_EQ(CallFields{}.SigHash(), "47d4ef70");
}

}  // namespace
}  // namespace volm::datatypes
