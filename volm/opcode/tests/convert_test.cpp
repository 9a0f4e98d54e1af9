/*
 * Checks hex decoding and encoding, then the assembler and the disassembler, against fixed tables
 * of input and expected result. Failures are compared by their full message text, so rewording an
 * error in the converters breaks rows here. The last test joins both directions: it builds
 * bytecode from the opcode table, disassembles it, assembles the listing again and requires the
 * same bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "volm/opcode/convert.h"
#include "volm/opcode/opcode.h"

namespace volm::opcode {
namespace {

using support::Bytes;

TEST(Hex2Bin, DropsLowerCasePrefixAndDecodes) {
  EXPECT_EQ(Hex2Bin("0x0a0B").value(), (Bytes{0x0A, 0x0B}));
  EXPECT_EQ(Hex2Bin("0a0B").value(), (Bytes{0x0A, 0x0B}));
  EXPECT_EQ(Hex2Bin("").value(), Bytes{});
  // A bare prefix leaves no digits, which decodes to no bytes just as the empty string does.
  EXPECT_EQ(Hex2Bin("0x").value(), Bytes{});
  // Only "0x" counts as a prefix, so this text is decoded whole: '0' is a valid digit and 'X' is
  // the first bad byte.
  EXPECT_EQ(Hex2Bin("0X0a").error().Message(),
            "unable to decode hex string encoding/hex: invalid byte: U+0058 'X'");
  // The prefix is gone before the digits are counted: "abc" has three, which is not a whole number
  // of bytes.
  EXPECT_EQ(Hex2Bin("0xabc").error().Message(),
            "unable to decode hex string encoding/hex: odd length hex string");
  EXPECT_EQ(Bin2Hex(Bytes{0x0A, 0xFF}), "0x0aff");
  EXPECT_EQ(Bin2Hex(Bytes{}), "0x");
}

// Mnemonics match in either case, and a single digit stands for a full byte. "CALLM $a &1F $FF"
// gives the opcode 0x0D and then 0x0A, 0x1F, 0xFF; the DEST line after it appends 0x01.
TEST(Asm2Bin, AssemblesLines) {
  struct Case {
    std::vector<std::string> lines;
    Bytes want;
  };
  const Case cases[] = {
      {{"add $1 $2 $3"}, {0x65, 0x01, 0x02, 0x03}},
      {{"TERM"}, {0x00}},
      {{}, {}},
      {{"CALLM $a &1F $FF", "DEST"}, {0x0D, 0x0A, 0x1F, 0xFF, 0x01}},
      {{"LDPTR2 $1 0x0100"}, {0x12, 0x01, 0x01, 0x00}},
      {{"LDPTR1 $2 0x5"}, {0x11, 0x02, 0x05}},
      {{"LDPTR8 $0 0x0102030405060708"}, {0x18, 0x00, 1, 2, 3, 4, 5, 6, 7, 8}},
      // A short pointer is left-padded so the next instruction stays aligned.
      {{"LDPTR2 $1 0x05", "TERM"}, {0x12, 0x01, 0x00, 0x05, 0x00}},
      {{"LDPTR4 $1 0x0102"}, {0x14, 0x01, 0x00, 0x00, 0x01, 0x02}},
      // Any run of leading '$' and '&' is stripped from the value.
      {{"JUMP $$&7"}, {0x02, 0x07}},
  };
  for (const Case& c : cases) {
    auto got = Asm2Bin(c.lines);
    // Has to be an ASSERT, because the comparison below dereferences the result, which holds no
    // bytes after an error.
    ASSERT_TRUE(got.has_value()) << (c.lines.empty() ? "" : c.lines[0]) << ": "
                                 << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.lines[0];
  }
}

// A wrong operand count and a wrong operand sign share the "wrong prefix" message, which shows the
// mnemonic in upper case. An empty word is reported before the count is looked at: "ADD $1  $2 $3"
// splits into four operands, yet the message names the empty one.
TEST(Asm2Bin, RefusesBadLinesWithoutPartialOutput) {
  struct Case {
    std::vector<std::string> lines;
    std::string want;
  };
  // Quoted text is cut at 80 bytes. In the last row "ADD $1 $2 $" takes 11 of them, which leaves
  // room for 69 of the 1000 threes, and the full length is 11 + 1000 = 1011.
  const Case cases[] = {
      {{"ADD $1 $2"}, "wrong prefix of opcode: ADD"},
      {{"JUMP &1"}, "wrong prefix of opcode: JUMP"},
      {{"TERM $1"}, "wrong prefix of opcode: TERM"},
      {{"LDPTR2 $1 $0100"}, "wrong prefix of opcode: LDPTR2"},
      {{"emit $1"}, "wrong prefix of opcode: EMIT"},
      {{"EMIT"}, "wrong prefix of opcode: EMIT"},
      {{"FOO $1"}, "undefined opcode: FOO"},
      {{"ädd $1"}, "undefined opcode: ÄDD"},
      {{""}, "undefined opcode: "},
      {{" ADD $1 $2 $3"}, "undefined opcode: "},
      // A tab is no blank; the message shows it escaped.
      {{"ADD\t$1 $2 $3"}, "undefined opcode: ADD\\t$1"},
      {{"LDPTR1 $1 0x1234"}, "LDPTR excessive ptr size [line LDPTR1 $1 0x1234]"},
      {{"LDPTR2 $1 0x100"}, "encoding/hex: odd length hex string"},
      {{"ADD $1 $g $3"}, "encoding/hex: invalid byte: U+0067 'g'"},
      {{"ADD $1 $ $3"}, "encoding/hex: odd length hex string"},
      {{"ADD $123 $2 $3"}, "encoding/hex: odd length hex string"},
      // An operand that spans several bytes would shift every later opcode.
      {{"ADD $0102 $2 $3"}, "excessive operand size [line ADD $0102 $2 $3]"},
      {{"PMAKE $1 &0001"}, "excessive operand size [line PMAKE $1 &0001]"},
      {{"ADD $1  $2 $3"}, "empty operand word [line ADD $1  $2 $3]"},
      {{"ADD $1 $2 $3 "}, "empty operand word [line ADD $1 $2 $3 ]"},
      // The first failing line ends the conversion.
      {{"TERM", "FOO", "BAR"}, "undefined opcode: FOO"},
      // A long line is quoted by its first bytes and its length.
      {{std::string(1000, 'X')}, "undefined opcode: " + std::string(80, 'X') + "... (1000 bytes)"},
      {{"ADD $1 $2 $" + std::string(1000, '3')},
       "excessive operand size [line ADD $1 $2 $" + std::string(69, '3') + "... (1011 bytes)]"},
  };
  for (const Case& c : cases) {
    auto got = Asm2Bin(c.lines);
    // Stops the test on an unexpected success, since there would be no error to read on the next
    // line.
    ASSERT_FALSE(got.has_value()) << c.lines[0];
    EXPECT_EQ(got.error().Message(), c.want) << c.lines[0];
  }
}

TEST(Bin2Asm, DisassemblesInstructions) {
  struct Case {
    Bytes code;
    std::vector<std::string> want;
  };
  // Register and pointer operands are printed in upper-case hex without padding for single bytes,
  // so 0x0A becomes &A and LDPTR1's 0x05 becomes 0x5. The two bytes of LDPTR2 keep their zeros:
  // 0x05 0x00 becomes 0x0500.
  const Case cases[] = {
      {{0x10, 0x00, 0x1F}, {"CONST $0 $1F"}},
      {{0x11, 0x02, 0x05}, {"LDPTR1 $2 0x5"}},
      {{0x12, 0x02, 0x05, 0x00}, {"LDPTR2 $2 0x0500"}},
      {{0x23, 0x01, 0x02, 0x03, 0x00}, {"SAME $1 $2 $3", "TERM"}},
      {{0x0D, 0x00, 0x0A, 0xAB}, {"CALLM $0 &A $AB"}},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Bin2Asm(c.code).value(), c.want);

  // The message gives the byte in decimal: 0x42 is 66.
  EXPECT_EQ(Bin2Asm(Bytes{0x42}).error().Message(), "invalid opcode: 66");
  // The leading TERM decodes, but the bad byte after it fails the whole call, so no partial
  // listing comes back.
  EXPECT_EQ(Bin2Asm(Bytes{0x00, 0x07}).error().Message(), "invalid opcode: 7");
  EXPECT_EQ(Bin2Asm(Bytes{0x65, 0x01}).error().Message(),
            "truncated instruction ADD at byte 0: needs 3 operand bytes, has 1");
  // LDPTR8 needs nine operand bytes, one register and eight for the pointer; only eight follow
  // 0x18 here.
  EXPECT_FALSE(Bin2Asm(Bytes{0x00, 0x18, 1, 2, 3, 4, 5, 6, 7, 8}).has_value());
}

TEST(Bin2Asm, AssemblingTheListingGivesTheBytesBack) {
  std::vector<OpCode> defined;
  for (const OpcodeMetadata& m : kOpcodeTable) {
    // Name-only rows are left out because the disassembler refuses their bytes, as it does 0x42
    // above.
    if (m.defined) defined.push_back(m.code);
  }
  // The constant seed repeats the same sequence on each run with a given standard library, so a
  // failing round can be reproduced.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 50; ++round) {
    // Every opcode once per round, in a new order with new operands.
    std::shuffle(defined.begin(), defined.end(), rng);
    Bytes code;
    for (OpCode op : defined) {
      code.push_back(static_cast<std::uint8_t>(op));
      // The operand count includes the pointer bytes, so LDPTR8 gets nine bytes from this loop.
      for (int i = 0; i < Operands(op).first; ++i) {
        // Small bytes now and then: leading zeros are where padding bites.
        code.push_back(static_cast<std::uint8_t>(round % 3 == 0 ? byte(rng) % 2 : byte(rng)));
      }
    }
    auto listing = Bin2Asm(code);
    ASSERT_TRUE(listing.has_value()) << listing.error().Message();
    auto again = Asm2Bin(*listing);
    ASSERT_TRUE(again.has_value()) << again.error().Message();
    // Bytes are compared rather than text, because different spellings such as $A and $0a stand
    // for the same operand.
    EXPECT_EQ(*again, code);
  }
}

}  // namespace
}  // namespace volm::opcode
