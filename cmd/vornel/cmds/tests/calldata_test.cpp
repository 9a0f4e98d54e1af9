/*
 * Runs command lines for encoding call arguments, decoding outputs and errors, hashing slots and
 * listing engines, and compares the replies with fixed text. Each test walks a table of lines in
 * one lab session, and values stored by a set line stay in that session for the lines after it, so
 * the order of the rows matters. The fixture opens a new scratch lab for each test, so nothing
 * stored carries over to another. Where a reply ends in text from a decoder, just its beginning is
 * checked.
 */
#include <gtest/gtest.h>

#include "cmd/vornel/cmds/tests/lab.h"

namespace vornel::cmds {
namespace {

using testing::green;
using testing::kManifestA;

// Error data that the Errdecode test expects to read as a builtin.CallError with the message
// "boom" and no revert.
constexpr std::string_view kBoom = "0x0e7f069602d002d1026275696c74696e2e43616c6c4572726f72626f6f6d";

// One command line and the whole reply it must give, compared exactly.
struct Case {
  std::string line;
  std::string want;
};

class CallData : public testing::Lab {
 protected:
  // Just the start of the reply is compared, since the rest holds a logic ID made from a random
  // address. A failed ASSERT leaves this helper alone, not the test that called it.
  void compileA() {
    const std::string out = run("compile L from manifest(\"" + file("a.yaml", kManifestA) + "\")");
    ASSERT_TRUE(out.starts_with("logic 'L'")) << out;
  }
  // EXPECT lets the remaining rows run after a mismatch, and the line is printed to tell which row
  // failed.
  void check(const Case& c) { EXPECT_EQ(run(c.line), c.want) << c.line; }
};

TEST_F(CallData, Callencode) {
  // The calldata of {a: 5}. The literal, a member naming a stored 5 and a stored object must all
  // encode to these same bytes.
  const std::string a5 = "0x0d2f0615610305";
  const Case cases[] = {
      {"callencode {a: 5}", a5},
      {"callencode {}", "value is not an object"},  // an empty mapping, not an object
      {"callencode 5", "value is not an object"},
      {"callencode [1, 2]", "value is not an object"},
      {"callencode {1: 5}", "value is not an object"},
      {"callencode {a: undefinedname}",
       "could not encode value into calldata: unable to resolve reference 'ref<undefinedname>'"},
      {"callencode nothing", "no value set for 'nothing'"},
      // Members name memory values; the object itself may be one.
      {"set five 5", "five: 5"},
      {"callencode {a: five}", a5},
      {"set obj {a: five}", "obj: map[a:ref<five>]"},
      {"callencode obj", a5},
      // A memory value that is a reference is not followed at the top.
      {"set alias obj", "alias: ref<obj>"},
      {"callencode alias", "value is not an object"},
  };
  for (const Case& c : cases) check(c);
}

TEST_F(CallData, Calldecode) {
  // The rows name callsites of L, so it must be compiled first. Get has one output, value, and F
  // has none; M is never compiled, which gives the missing logic reply.
  compileA();
  const Case cases[] = {
      {"calldecode 0x0d2f065576616c7565032a from L.Get", "Outputs ||| value: 42 "},
      {"set out 0x0d2f065576616c7565032a", "out: 0x0d2f065576616c7565032a"},
      {"calldecode out from L.Get", "Outputs ||| value: 42 "},
      // Any kind of callsite decodes, and no outputs print none.
      {"calldecode 0x0d0f from L.F", "Outputs ||| "},
      {"calldecode 0x0d0f from M.Get", "logic 'M' does not exist"},
      {"calldecode 0x0d0f from L.Nope", "logic 'L' does not have callsite 'Nope'"},
      {"calldecode 0x0d0f from L.Get!", "logic 'L' does not have callsite 'Get!'"},
      {"calldecode unset from L.Get", "no value set for 'unset'"},
      {"set n 5", "n: 5"},
      {"calldecode n from L.Get", "'n' is not an hex value"},
      // Odd digits make no bytes: refused, never run.
      {"calldecode 0x0d0 from L.Get", "invalid command: invalid hex token: encoding/hex: odd length hex string"},
      // Neither do digits that are not hex, run into the token.
      {"calldecode 0xzz from L.Get", "invalid command: invalid hex token: encoding/hex: invalid byte: U+007A 'z'"},
      {"calldecode 0x0d0g from L.Get", "invalid command: invalid hex token: encoding/hex: invalid byte: U+0067 'g'"},
      // No data is no output document, even for a callsite without outputs.
      {"calldecode 0x from L.F", "failed decode data for callsite 'F': no data, and so no output document"},
      {"calldecode 0x from L.Get", "failed decode data for callsite 'Get': no data, and so no output document"},
      {"set none 0x", "none: "},
      {"calldecode none from L.F", "failed decode data for callsite 'F': no data, and so no output document"},
  };
  for (const Case& c : cases) check(c);
  const std::string bad = run("calldecode 0x05 from L.Get");
  EXPECT_TRUE(bad.starts_with("failed decode data for callsite 'Get': ")) << bad;
}

TEST_F(CallData, Errdecode) {
  // The reply keeps its final line feed, and stored error data must decode to the same text as a
  // literal.
  const std::string boom = "volm.Exception [builtin.CallError] [Revert: false]\nerror: boom\n";
  const Case cases[] = {
      {"errdecode " + std::string(kBoom) + " from VOLM", boom},
      {"set err " + std::string(kBoom), "err: " + std::string(kBoom)},
      {"errdecode err from VOLM", boom},
      {"errdecode unset from VOLM", "no value set for 'unset'"},
      {"set t \"text\"", "t: text"},
      {"errdecode t from VOLM", "'t' is not an hex value"},
      {"errdecode 0x0e7 from VOLM", "invalid command: invalid hex token: encoding/hex: odd length hex string"},
      {"errdecode 0xzz from VOLM", "invalid command: invalid hex token: encoding/hex: invalid byte: U+007A 'z'"},
  };
  for (const Case& c : cases) check(c);
  const std::string bad = run("errdecode 0x05 from VOLM");
  EXPECT_TRUE(bad.starts_with("failed to decode error data into ErrorResult: ")) << bad;
  // Data that holds no exception (null, a call's document) is no error
  // data: refused, never printed as an empty exception.
  const std::string notError =
      "failed to decode error data into ErrorResult: not error data: it holds no exception class";
  // The second value is the calldata that Callencode expects for {a: 5}, so well-formed call data
  // is refused here as well.
  for (const std::string data : {"0x00", "0x0d2f0615610305", "0x0d0f"}) {
    EXPECT_EQ(run("errdecode " + data + " from VOLM"), notError) << data;
  }
}

// Slots run from 0 to 255, so 256 is the first one refused. The largest uint64 still parses and
// fails on the range, while -1 already fails as a command line.
TEST_F(CallData, Slothash) {
  const Case cases[] = {
      {"slothash 0", "03170a2e7597b7b7e3d84c05391d139a62b157e78786d8c082f29dcf4c111314"},
      {"slothash 256", "slot number is too large"},
      {"slothash 18446744073709551615", "slot number is too large"},
      {"slothash -1", "invalid command: slot is not an uint64"},
  };
  for (const Case& c : cases) check(c);
  const std::string last = run("slothash 255");
  // A hash prints as 64 lower-case hex digits, which is 32 bytes, without a 0x prefix.
  EXPECT_EQ(last.size(), 64u);
  EXPECT_EQ(last.find_first_not_of("0123456789abcdef"), std::string::npos) << last;
  EXPECT_NE(last, run("slothash 1"));
}

TEST_F(CallData, EnginesListsTheRegisteredRuntime) {
  // The name is in colour because the lab session turns colour on. SetUp registers the runtime for
  // every test, and the list must still hold one entry.
  EXPECT_EQ(run("engines"), "1] " + green("VOLM") + " (0.1.6)");
}

}  // namespace
}  // namespace vornel::cmds
