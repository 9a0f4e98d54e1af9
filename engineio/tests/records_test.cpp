/*
 * Checks the stored forms of the engine's small records: call sites, class definitions, logic
 * elements, the context state matrix and the tables keyed by pointer or name. Each record is
 * written to JSON or ZUNA, compared with fixed text or bytes, and read back to an equal value. The
 * other half feeds in input that must be refused and then looks at the target again, since a
 * failed read has to leave the old value in place.
 */
#include <gtest/gtest.h>

#include "engineio/records.h"
#include "zuna/tests/hex.h"
#include "zuna/zuna.h"

namespace engineio {
namespace {

using zuna::testing::H;
using zuna::testing::Hex;

// Goes through JSON text and not just the JSON value, so writing and parsing are covered as well.
// After a failed read the record is returned anyway, and the caller's comparison usually reports
// it a second time.
template <class T>
T roundTripJSON(const T& v) {
  T out;
  auto st = out.FromJSON(*ParseJSON(DumpJSON(v.ToJSON())));
  EXPECT_TRUE(st) << (st ? "" : st.error().Message());
  return out;
}

template <class T>
T roundTripZUNA(const T& v) {
  T out;
  auto st = zuna::Dezunarize(out, *zuna::Zunarize(v));
  EXPECT_TRUE(st) << (st ? "" : st.error().Message());
  return out;
}

TEST(Records, StoredFormsKeepFieldOrderAndNames) {
  const Callsite cs{3, DeployerCallsite};
  EXPECT_EQ(DumpJSON(cs.ToJSON()), R"({"Ptr":3,"Kind":"deployer"})");
  // The kind is stored as its word in ZUNA too: the last eight bytes are the ASCII letters of
  // "deployer".
  EXPECT_EQ(Hex(*zuna::Zunarize(cs)), "0E 2F 03 16 03 64 65 70 6C 6F 79 65 72");
  EXPECT_EQ(roundTripJSON(cs), cs);
  EXPECT_EQ(roundTripZUNA(cs), cs);

  const Classdef cd{7};
  EXPECT_EQ(DumpJSON(cd.ToJSON()), R"({"Ptr":7})");
  EXPECT_EQ(roundTripJSON(cd), cd);

  // Data is padded standard Base64 and Deps keeps absent (null) apart from
  // empty ([]): they are different bytes in the ZUNA form.
  const LogicElement withData{"routine", std::vector<std::uint64_t>{0, 2}, support::Bytes{0xfb, 0xff, 0x01, 0x02}};
  // The bytes fb ff 01 begin with the six-bit groups 62 and 63, which standard Base64 writes as +
  // and /. The fourth byte stands alone in its group and so brings two padding signs.
  EXPECT_EQ(DumpJSON(withData.ToJSON()), R"({"Kind":"routine","Deps":[0,2],"Data":"+/8BAg=="})");
  const LogicElement absent{"state", std::nullopt, std::nullopt};
  EXPECT_EQ(DumpJSON(absent.ToJSON()), R"({"Kind":"state","Deps":null,"Data":null})");
  const LogicElement empty{"state", std::vector<std::uint64_t>{}, support::Bytes{}};
  EXPECT_EQ(DumpJSON(empty.ToJSON()), R"({"Kind":"state","Deps":[],"Data":""})");
  EXPECT_NE(*zuna::Zunarize(absent), *zuna::Zunarize(empty));
  // Equality after each round trip also covers absent against empty, since the optional fields
  // compare unequal in that case.
  for (const LogicElement& e : {withData, absent, empty}) {
    EXPECT_EQ(roundTripJSON(e), e) << DumpJSON(e.ToJSON());
    EXPECT_EQ(roundTripZUNA(e), e) << DumpJSON(e.ToJSON());
  }
}

TEST(Records, JSONKeysMatchIgnoringCaseExactFirst) {
  Callsite cs;
  // Keys without a matching field, such as "Other", are skipped without an error.
  ASSERT_TRUE(cs.FromJSON(*ParseJSON(R"({"ptr":4,"KIND":"invokable","Other":1})")));
  EXPECT_EQ(cs, (Callsite{4, InvokableCallsite}));
  // The exact key wins wherever it stands.
  ASSERT_TRUE(cs.FromJSON(*ParseJSON(R"({"Kind":"deployer","kind":"local"})")));
  EXPECT_EQ(cs.kind, DeployerCallsite);
  // The same pair of spellings with the exact key second, so neither "first wins" nor "last wins"
  // would pass both checks.
  ASSERT_TRUE(cs.FromJSON(*ParseJSON(R"({"kind":"local","Kind":"enlister"})")));
  EXPECT_EQ(cs.kind, EnlisterCallsite);
}

TEST(Records, FailedJSONReadsKeepTheRecord) {
  struct Case {
    std::string json;
    std::string want;
  };
  // In the first row the pointer 9 is valid and only the kind is wrong: key names ignore case, but
  // the kind words do not. The pointer must not be stored either.
  const Case cases[] = {
      {R"({"Ptr":9,"Kind":"Deployer"})", "invalid CallsiteKind value"},
      {R"({"Ptr":-1})", "json: cannot unmarshal number -1 into value of type uint64"},
      {R"({"Ptr":1.5})", "json: cannot unmarshal number 1.5 into value of type uint64"},
      {R"([3])", "json: cannot unmarshal array into value of type Callsite"},
  };
  for (const Case& c : cases) {
    Callsite cs{1, LocalCallsite};
    auto st = cs.FromJSON(*ParseJSON(c.json));
    ASSERT_FALSE(st) << c.json;
    EXPECT_EQ(st.error().Message(), c.want);
    EXPECT_EQ(cs, (Callsite{1, LocalCallsite})) << c.json;
  }
  // "AQ=" lacks a padding sign. The valid kind "y" beside it must not replace "x".
  LogicElement e{"x", std::nullopt, support::Bytes{1}};
  auto st = e.FromJSON(*ParseJSON(R"({"Kind":"y","Data":"AQ="})"));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "illegal base64 data at input byte 0");
  EXPECT_EQ(e.kind, "x");
}

TEST(Records, ContextStateMatrix) {
  // Get tells a kind that was never set (nullopt) from one set to slot 0, which the matrix below
  // holds.
  ContextStateMatrix only({{EphemeralState, 3}});
  EXPECT_TRUE(only.Ephemeral());
  EXPECT_FALSE(only.Persistent());
  EXPECT_EQ(only.Get(EphemeralState), 3u);
  EXPECT_EQ(only.Get(PersistentState), std::nullopt);

  // Keyed by the kind's number in JSON, by its name word in ZUNA.
  const ContextStateMatrix both({{PersistentState, 0}, {EphemeralState, 3}});
  EXPECT_EQ(DumpJSON(both.ToJSON()), R"({"0":0,"1":3})");
  // The word persistent comes before ephemeral, so the entries follow the kind's number and not
  // the alphabet.
  EXPECT_EQ(Hex(*zuna::Zunarize(both)),
            "0E 7F 06 A3 01 A6 01 B3 02 70 65 72 73 69 73 74 65 6E 74 65 70 68 65 6D 65 72 61 6C 03");
  EXPECT_EQ(roundTripJSON(both), both);
  EXPECT_EQ(roundTripZUNA(both), both);
  EXPECT_EQ(roundTripZUNA(ContextStateMatrix()), ContextStateMatrix());

  // A kind number or name outside the table is refused rather than kept.
  ContextStateMatrix m = both;
  // The entry for 0 is valid and would change the matrix, so the comparison with both shows that
  // nothing is stored until the whole input has passed.
  auto st = m.FromJSON(*ParseJSON(R"({"0":1,"5":2})"));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "invalid ContextStateKind value");
  EXPECT_EQ(m, both);
  // Builds the wire by hand, one name and one slot, because the matrix itself cannot hold an
  // unknown kind.
  zuna::Zunarizer z;
  z.ZunarizeString("durable");
  z.ZunarizeUint(1);
  st = zuna::Dezunarize(m, z.Packed());
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "invalid ContextStateKind value");
  EXPECT_EQ(m, both);
}

TEST(Records, TablesAreWrittenInKeyTextOrder) {
  // Pointers 2 and 10 tell the two orders apart: as numbers 2 comes first, as text "10" does. For
  // names, the upper-case "Seed!" sorts before "b" by byte value.
  LogicElementTable elements;
  elements[2] = {"class", std::nullopt, support::Bytes{0x06}};
  elements[10] = {"method", std::vector<std::uint64_t>{2}, support::Bytes{}};
  EXPECT_EQ(DumpJSON(TableToJSON(elements)),
            R"({"10":{"Kind":"method","Deps":[2],"Data":""},"2":{"Kind":"class","Deps":null,"Data":"Bg=="}})");
  LogicElementTable back;
  ASSERT_TRUE(TableFromJSON(*ParseJSON(DumpJSON(TableToJSON(elements))), back));
  EXPECT_EQ(back, elements);

  CallsiteTable callsites{{"b", {1, InvokableCallsite}}, {"Seed!", {0, DeployerCallsite}}};
  EXPECT_EQ(DumpJSON(TableToJSON(callsites)),
            R"({"Seed!":{"Ptr":0,"Kind":"deployer"},"b":{"Ptr":1,"Kind":"invokable"}})");
  CallsiteTable cback;
  ASSERT_TRUE(TableFromJSON(*ParseJSON(DumpJSON(TableToJSON(callsites))), cback));
  EXPECT_EQ(cback, callsites);

  // The key must parse as an unsigned number. On failure the table filled earlier keeps its two
  // elements.
  auto st = TableFromJSON(*ParseJSON(R"({"x":{"Kind":"state"}})"), back);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "json: cannot unmarshal number x into value of type uint64");
  EXPECT_EQ(back, elements);
}

}  // namespace
}  // namespace engineio
