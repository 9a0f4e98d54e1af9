/*
 * Checks the whole step from a command line to a Command: accepted lines are compared as complete
 * records, refused lines by the text of their InvalidCommand. No command is run, and the expected
 * record of a manifest named by path holds the path and no contents. Two smaller tests cover the
 * manifest that a refused convert carries along, and the helpers that build refusals from a text
 * or a format string.
 */
#include <gtest/gtest.h>

#include <string>

#include "cmd/vornel/parse/parse.h"

namespace vornel {
namespace {

using support::BigInt;
using support::Bytes;
using support::HostList;
using support::HostObject;
using support::HostValue;
using support::Reference;

// Makes a failed comparison readable: a refusal yields its own text, and a record of another kind
// yields a fixed placeholder. get_if returns null when the variant holds another alternative,
// where std::get would throw.
std::string OutputOf(const Command& command) {
  const auto* invalid = std::get_if<InvalidCommand>(&command);
  return invalid ? invalid->Output() : "(parsed)";
}

// Builds the address a one-byte literal must become. Short bytes are aligned to the right, so 0x01
// ends up in b[31] after 31 zeros.
common::Address AddressEndingIn(std::uint8_t last) {
  support::Bytes32 b{};
  b[31] = last;
  return common::Address(b);
}

TEST(Parse, BuildsTheRecordOfEveryCommand) {
  struct Case {
    std::string line;
    // Variants are equal only if they hold the same alternative, so a line that is read as the
    // wrong command fails even when the name inside matches.
    Command want;
  };
  // Holds 0x02 to 0x21, and the loop sets all 32 bytes. The literal in the bob case is 34 bytes
  // long, 0xff followed by 0x01 to 0x21; dropping the first two, 0xff and 0x01, leaves exactly
  // this array.
  support::Bytes32 long_address;
  for (int i = 0; i < 32; ++i) long_address[i] = static_cast<std::uint8_t>(i + 2);
  // A manifest expression has two forms: hex digits fill the byte field and leave the text empty,
  // while a quoted text fills the last field and leaves the bytes empty.
  const ManifestSource raw{ManifestSource::Form::Raw, Bytes{0x0d, 0x2f}, {}};
  const ManifestSource file{ManifestSource::Form::File, {}, "./manifests/ledger.yaml"};
  // Words after a complete command are ignored in several forms, as in "exit now", "get
  // users.alice extra" and "set b big(010) ignored", where the leading zero also makes the number
  // octal, so 8. Call arguments stay unparsed text: for "(a: (1), b: [2]) tail" the inner
  // parentheses are matched, and the record keeps "a: (1), b: [2]". An identifier after
  // callencode, calldecode or errdecode selects the Memory record, and a literal selects the Value
  // record. The largest slot accepted is 18446744073709551615, the top of the unsigned 64-bit
  // range.
  const Case cases[] = {
      {"exit", ExitCommand{}},
      {"exit now", ExitCommand{}},
      {"exit!", ExitCommand{.save = false}},
      {"exit !", ExitCommand{.save = false}},
      {"  users all", UsersCommand{}},
      {"logics", LogicsCommand{}},
      {"engines", EnginesCommand{}},
      {"help", HelpCommand{""}},
      {"help register", HelpCommand{"register"}},
      {"help help", HelpCommand{"help"}},

      {"get x", GetMemoryCommand{"x"}},
      {"get", GetMemoryCommand{""}},
      {"get logics.Ledger", GetLogicCommand{"Ledger"}},
      {"get users.alice extra", GetUserCommand{"alice"}},
      {"get designated.other", GetDesignatedCommand{"other"}},
      {"get designated.sender", GetDesignatedCommand{"sender"}},
      {"get config.basefuel", GetConfigCommand{ConfigParam::BaseFuel}},
      {"get config.hexbigint", GetConfigCommand{ConfigParam::HexBigInt}},
      {"get config.hexbytes", GetConfigCommand{ConfigParam::HexBytes}},

      {"set x [1, -2, \"a\", 0xff, true, big(10)]",
       SetMemoryCommand{"x", HostList{std::uint64_t{1}, std::int64_t{-2}, "a", Bytes{0xff}, true, BigInt(10)}}},
      {"set with 5", SetMemoryCommand{"with", std::uint64_t{5}}},
      {"set b big(010) ignored", SetMemoryCommand{"b", BigInt(8)}},
      {"set t True", SetMemoryCommand{"t", Reference{"True"}}},
      {"set designated.sender ghost", SetDesignatedCommand{"sender", "ghost"}},
      {"set designated.nobody ghost", SetDesignatedCommand{"nobody", "ghost"}},
      {"set config.basefuel 50000", SetConfigCommand{ConfigParam::BaseFuel, std::uint64_t{50000}}},
      {"set config.hexbytes True", SetConfigCommand{ConfigParam::HexBytes, Reference{"True"}}},
      {"set config.hexbigint false", SetConfigCommand{ConfigParam::HexBigInt, false}},

      {"wipe x", WipeMemoryCommand{"x"}},
      {"wipe nothing", WipeMemoryCommand{"nothing"}},
      {"wipe logics.Ledger", WipeLogicCommand{"Ledger"}},
      {"wipe users.alice", WipeUserCommand{"alice"}},
      {"wipe designated.receiver", WipeDesignatedCommand{"receiver"}},

      {"register alice", RegisterUserCommand{"alice", common::NilAddress}},
      {"register alice as 0x01", RegisterUserCommand{"alice", AddressEndingIn(1)}},
      // Longer bytes keep their last 32.
      {"register bob as 0xff0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f2021",
       RegisterUserCommand{"bob", common::Address(long_address)}},

      {"manifest(0x0d2f)", PrintManifestCommand{raw}},
      {"compile Ledger from manifest(\"./manifests/ledger.yaml\")", CompileLogicCommand{"Ledger", file}},
      {"convert manifest(0x0d2f) as JSON", ConvertEncodingCommand{raw, "JSON"}},
      {"convert manifest(\"./manifests/ledger.yaml\") into ASM", ConvertCodeformCommand{file, "ASM"}},

      {"invoke Ledger.Transfer!(amount: 5)", LogicCallCommand{CallKind::Invoke, "Ledger", "Transfer!", "amount: 5"}},
      {"deploy Ledger.Seeder$(a: (1), b: [2]) tail",
       LogicCallCommand{CallKind::Deploy, "Ledger", "Seeder$", "a: (1), b: [2]"}},
      {"invoke L.F()", LogicCallCommand{CallKind::Invoke, "L", "F", ""}},
      {"invoke L.F(0x0d2f)", LogicCallCommand{CallKind::Invoke, "L", "F", "0x0d2f"}},

      {"callencode C", CallencodeMemoryCommand{"C"}},
      {"callencode {name: A, value: B}",
       CallencodeValueCommand{HostObject{{"name", Reference{"A"}}, {"value", Reference{"B"}}}}},
      {"callencode 5", CallencodeValueCommand{std::uint64_t{5}}},
      {"calldecode 0x0d2f from Ledger.Mint!", CalldecodeValueCommand{Bytes{0x0d, 0x2f}, "Ledger", "Mint!"}},
      {"calldecode A from Ledger.Mint", CalldecodeMemoryCommand{"A", "Ledger", "Mint"}},
      {"errdecode 0x0d2f from VOLM", ErrdecodeValueCommand{Bytes{0x0d, 0x2f}, "VOLM"}},
      {"errdecode err from VOLM", ErrdecodeMemoryCommand{"err", "VOLM"}},
      {"slothash 0", SlothashCommand{0}},
      {"slothash 256", SlothashCommand{256}},
      {"slothash 18446744073709551615", SlothashCommand{18446744073709551615ull}},
  };
  for (const auto& c : cases) {
    const Command got = Parse(c.line);
    // EXPECT lets the remaining lines run after a mismatch, and the message shows the refusal if
    // there was one.
    EXPECT_TRUE(got == c.want) << c.line << " -> " << OutputOf(got);
  }
}

// The reasons are compared in full, so rewording a message in the parser means changing it here
// too.
TEST(Parse, RefusesWithTheReason) {
  struct Case {
    std::string line;
    std::string want;  // after "invalid command: "; empty for the bare text
  };
  // Command words are case-sensitive, hence the bare refusal of "Exit". Unlike "get users.alice
  // extra", a word after a logic name is refused as malformed. Keywords cannot serve as names, so
  // "get logics.get" counts as a missing name, just like "get logics.". Odd hex digits are
  // reported differently by command: register calls 0x1 a missing address, while manifest,
  // callencode, calldecode and errdecode pass on the hex error. In convert the preposition picks
  // the check: "as" expects an encoding and "into" a codeform, so JSON is refused after "into".
  // The slot 18446744073709551616 is one above the unsigned 64-bit maximum.
  const Case cases[] = {
      {"", ""},
      {"   ", ""},
      {"Exit", ""},
      {"with", ""},
      {"5", ""},
      {"as alice", ""},
      {"x = 1", ""},

      {"get logics.Ledger extra", "malformed"},
      {"get logics.", "missing logic name"},
      {"get logics.get", "missing logic name"},
      {"get users.5", "missing username"},
      {"get config.other", "invalid config parameter: other"},
      {"get config.", "invalid config parameter: "},
      {"get foo.bar", "unsupported prefix 'foo'"},
      {"get 5.x", "unsupported prefix '5'"},

      {"set", "invalid argument value: unsupported argument"},
      {"set x", "invalid argument value: unsupported argument"},
      {"set o {a: 1, 2: 3}",
       "invalid argument value: cannot convert to values: object malformed: inconsistent key kind"},
      {"set x big( 5)", "invalid argument value: invalid 'big' expression: unsupported value form"},
      {"set x \"open", "invalid argument value: unsupported argument"},
      {"set logics.x 5", "unsupported prefix 'logics'"},
      {"set users.x 5", "unsupported prefix 'users'"},
      {"set config.fuel 5", "invalid config parameter: fuel"},
      {"set config.basefuel", "invalid argument value: unsupported argument"},
      {"set designated.sender 5", "value for designated.sender must be an ident"},
      {"set designated.other [1]", "value for designated.other must be an ident"},
      // A keyword is never an identifier.
      {"set designated.sender receiver", "invalid argument value: unsupported argument"},
      {"set designated.sender [1",
       "invalid argument value: cannot convert to value: list malformed: missing end of enclosure: ']'"},

      {"wipe config.basefuel", "cannot wipe config values"},
      {"wipe logics.", "missing logic name"},
      {"wipe users.", "missing username"},
      {"wipe x.y", "unsupported prefix 'x'"},

      {"deploy Ledger.Init", "malformed args: missing start of enclosure: '('"},
      {"invoke L.F(a: (1)", "malformed args: missing end of enclosure: ')'"},
      {"invoke Ledger Transfer()", "missing . after logic name"},
      {"invoke", "missing logic identifier"},
      {"invoke get.F()", "missing logic identifier"},
      {"invoke L.()", "missing logic callsite"},
      {"deploy L.exit()", "missing logic callsite"},

      {"register alice bob", "invalid register command"},
      {"register with", "missing username for register"},
      {"register", "missing username for register"},
      {"register alice as", "missing address for register"},
      {"register alice as 0x1", "missing address for register"},
      {"register alice as 5", "invalid address for register: must be bytes"},

      {"compile", "missing name for compile"},
      {"compile L manifest(0x01)", "missing from preposition"},
      {"compile L from 0x01", "missing manifest expression"},
      {"compile L from manifest 0x01", "invalid manifest expression: missing '('"},
      {"compile L from manifest(0x01", "invalid manifest expression: missing end of enclosure: ')'"},
      {"compile L from manifest( 0x01)", "invalid manifest expression"},
      {"manifest(5)", "invalid manifest expression"},
      {"manifest()", "invalid manifest expression"},
      {"manifest(0x1)", "invalid manifest expression: invalid hex token: encoding/hex: odd length hex string"},

      {"callencode", "invalid 'callencode' command: invalid argument value: unsupported argument"},
      {"callencode 0x1",
       "invalid 'callencode' command: invalid argument value: invalid hex token: encoding/hex: odd length hex string"},

      {"calldecode 0x01 Ledger.Mint", "missing from preposition"},
      {"calldecode 0x01 from 5", "missing logic name for calldecode"},
      {"calldecode 0x01 from Ledger Mint", "missing . after logic name"},
      {"calldecode 5 from Ledger.Mint", "invalid calldata"},
      {"calldecode 0x1 from Ledger.Mint", "invalid hex token: encoding/hex: odd length hex string"},
      {"errdecode 0x01 VOLM", "missing from preposition"},
      {"errdecode 0x01 from volm", "missing valid engine"},
      {"errdecode \"x\" from VOLM", "invalid error data"},
      {"errdecode 0x1 from VOLM", "invalid hex token: encoding/hex: odd length hex string"},

      {"slothash -1", "slot is not an uint64"},
      {"slothash 18446744073709551616", "slot is not an uint64"},
      {"slothash x", "missing slot number for slothash"},
      {"slothash", "missing slot number for slothash"},

      {"convert", "missing manifest expression for convert"},
      {"convert 0x01 as JSON", "missing manifest expression for convert"},
      {"convert manifest(5) as XML", "invalid manifest expression"},
      {"convert manifest(0x01) as XML", "missing encoding format for convert"},
      {"convert manifest(0x01) as BIN", "missing encoding format for convert"},
      {"convert manifest(0x01) into JSON", "missing codeform for convert"},
      {"convert manifest(0x01) to JSON", "invalid preposition after manifest expr for convert"},
      {"convert manifest(0x01)", "invalid preposition after manifest expr for convert"},
  };
  for (const auto& c : cases) {
    const Command got = Parse(c.line);
    // ASSERT is needed here because std::get below throws when the variant holds another
    // alternative. The price is that the first line wrongly accepted ends the test, and later
    // cases do not run.
    ASSERT_TRUE(std::holds_alternative<InvalidCommand>(got)) << c.line;
    // Only a wholly empty reason drops the colon. "get config." still expects one, and its text
    // ends in a space because the parameter name after it is empty.
    const std::string want = c.want.empty() ? "invalid command" : "invalid command: " + c.want;
    EXPECT_EQ(std::get<InvalidCommand>(got).Output(), want) << c.line;
  }
}

TEST(Parse, ConvertFaultsAfterTheExpressionKeepItsManifest) {
  // Reading the manifest comes first on the line, so the record keeps it for
  // the run to report a reading error before the later fault.
  const Command got = Parse("convert manifest(\"m.yaml\") as XML");
  const ManifestSource file{ManifestSource::Form::File, {}, "m.yaml"};
  // Comparing the whole Command checks the reason and the kept manifest together.
  EXPECT_TRUE(got == Command(InvalidCommand{"missing encoding format for convert", file}));
  // Faults before or inside the expression carry none.
  const Command early = Parse("compile L from manifest(5)");
  ASSERT_TRUE(std::holds_alternative<InvalidCommand>(early));
  EXPECT_FALSE(std::get<InvalidCommand>(early).manifestFirst.has_value());
}

// Both helpers return something std::get can open, so a parsing function can hand their result
// straight back as its Command. An empty text gives the bare wording without a colon, and the
// format version fills its placeholders in order, here 3 and then "x".
TEST(InvalidCommandError, FormatsItsText) {
  EXPECT_EQ(std::get<InvalidCommand>(InvalidCommandError("")).Output(), "invalid command");
  EXPECT_EQ(std::get<InvalidCommand>(InvalidCommandErrorf("slot {} of {}", 3, "x")).Output(),
            "invalid command: slot 3 of x");
}

}  // namespace
}  // namespace vornel
