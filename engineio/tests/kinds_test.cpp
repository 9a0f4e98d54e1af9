/*
 * Pins down the text, ZUNA, JSON and YAML forms of the callsite and context state kinds. The first
 * test writes each listed kind in the four forms and reads it back, the second feeds bad input and
 * checks both the error message and that the target is unchanged, and the last checks that a
 * number without a name aborts the process. The expected strings are exact, so a change to a name
 * or an error text shows up here.
 */
#include <gtest/gtest.h>

#include "engineio/kinds.h"
#include "zuna/tests/hex.h"
#include "zuna/zuna.h"

namespace engineio {
namespace {

using zuna::testing::H;
using zuna::testing::Hex;

// Every outside form of a kind is its name.
TEST(Kinds, EveryValueWritesItsNameInEachForm) {
  struct Case {
    std::string text;
    std::string zuna;
    std::string json;
    std::string yaml;
  };
  // A generic lambda, because callsite kinds and state kinds are separate types that share the
  // same set of methods.
  auto check = [](const auto& kind, const Case& c) {
    using K = std::decay_t<decltype(kind)>;
    EXPECT_EQ(kind.String(), c.text);
    EXPECT_EQ(Hex(*zuna::Zunarize(kind)), c.zuna) << c.text;
    EXPECT_EQ(DumpJSON(kind.ToJSON()), c.json);
    EXPECT_EQ(*EmitYAML(kind.ToYAML()), c.yaml);

    // Each form reads back to the same value.
    K z(99), j(99), y(99);
    // The targets start at 99, which equals none of the kinds checked, so the comparisons below
    // can pass only if the read stored a value.
    ASSERT_TRUE(zuna::Dezunarize(z, H(c.zuna)));
    ASSERT_TRUE(j.FromJSON(*ParseJSON(c.json)));
    ASSERT_TRUE(y.FromYAML(*ParseYAML(c.yaml)));
    EXPECT_EQ(z, kind);
    EXPECT_EQ(j, kind);
    EXPECT_EQ(y, kind);
    EXPECT_EQ(*K::Parse(c.text), kind);
  };
  // In the ZUNA column a leading 06 is followed by the name in ASCII: 6C 6F 63 61 6C spells
  // "local". The YAML column ends in a newline because the emitter adds one.
  check(LocalCallsite, {"local", "06 6C 6F 63 61 6C", "\"local\"", "local\n"});
  check(InvokableCallsite, {"invokable", "06 69 6E 76 6F 6B 61 62 6C 65", "\"invokable\"", "invokable\n"});
  check(InteractableCallsite,
        {"interactable", "06 69 6E 74 65 72 61 63 74 61 62 6C 65", "\"interactable\"", "interactable\n"});
  check(DeployerCallsite, {"deployer", "06 64 65 70 6C 6F 79 65 72", "\"deployer\"", "deployer\n"});
  check(EnlisterCallsite, {"enlister", "06 65 6E 6C 69 73 74 65 72", "\"enlister\"", "enlister\n"});
  check(PersistentState, {"persistent", "06 70 65 72 73 69 73 74 65 6E 74", "\"persistent\"", "persistent\n"});
  check(EphemeralState, {"ephemeral", "06 65 70 68 65 6D 65 72 61 6C", "\"ephemeral\"", "ephemeral\n"});
}

// A failed read names the kind's own error for unknown names, the reader's
// error for data of the wrong type, and never changes the target.
TEST(Kinds, FailedReadsKeepTheTarget) {
  enum Form { ZUNA, JSON, YAML };
  struct Case {
    const char* name;
    Form form;
    std::string input;
    std::string want;
  };
  // The capitalised cases differ from a valid name in one letter: 44 is 'D' where the accepted
  // word has 64, 'd'. They show that matching is case-sensitive.
  const Case callsite[] = {
      {"capitalised word", ZUNA, "06 44 65 70 6C 6F 79 65 72", "invalid CallsiteKind value"},
      {"null reads as empty text", ZUNA, "00", "invalid CallsiteKind value"},
      {"number is the wrong wire", ZUNA, "03 03", "incompatible wire: unexpected wiretype 'posint'. expected one of: {null, word}"},
      {"capitalised string", JSON, "\"Deployer\"", "invalid CallsiteKind value"},
      {"number is a type error", JSON, "1", "json: cannot unmarshal number 1 into value of type CallsiteKind"},
      {"json null reads as empty text", JSON, "null", "invalid CallsiteKind value"},
      {"capitalised scalar", YAML, "Deployer", "invalid CallsiteKind value"},
      {"sequence", YAML, "[deployer]", "yaml: line 1: cannot unmarshal !!seq into CallsiteKind"},
  };
  for (const Case& c : callsite) {
    // No input below names this kind, so a read that stored something before failing would be
    // noticed.
    CallsiteKind k = InvokableCallsite;
    support::Status st;
    switch (c.form) {
      case ZUNA: st = zuna::Dezunarize(k, H(c.input)); break;
      case JSON: st = k.FromJSON(*ParseJSON(c.input)); break;
      case YAML: st = k.FromYAML(*ParseYAML(c.input)); break;
    }
    ASSERT_FALSE(st) << c.name;
    EXPECT_EQ(st.error().Message(), c.want) << c.name;
    EXPECT_EQ(k, InvokableCallsite) << c.name;
  }

  // Repeats the null case with the other kind type, whose message must carry its own type name.
  ContextStateKind s = EphemeralState;
  auto st = zuna::Dezunarize(s, H("00"));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "invalid ContextStateKind value");
  EXPECT_EQ(s, EphemeralState);
  EXPECT_EQ(ContextStateKind::Parse("Persistent").error().Message(), "invalid ContextStateKind value");
}

// EXPECT_DEATH runs the statement in a child process and matches its error output, so the abort
// does not end the test run. The two values lie on either side of a table, 5 above and -1 below.
TEST(KindsDeathTest, ValueOutsideTheTableAborts) {
  EXPECT_DEATH(CallsiteKind(5).String(), "unknown CallsiteKind variant");
  EXPECT_DEATH((void)zuna::Zunarize(ContextStateKind(-1)), "unknown ContextStateKind variant");
}

}  // namespace
}  // namespace engineio
