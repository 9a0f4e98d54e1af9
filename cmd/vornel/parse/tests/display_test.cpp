/*
 * Pins the exact text that FormatValue, FormatPlain and Colorize return, by comparing it with
 * literal strings. One table of values goes through FormatValue twice, with both display settings
 * on and then with both off, and a table of containers goes through FormatPlain. The values are
 * built directly rather than read from command text, so parsing plays no part in the results. The
 * tests share no state and may run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "cmd/vornel/parse/display.h"

namespace vornel {
namespace {

using support::BigInt;
using support::Bytes;
using support::Bytes32;
using support::HostList;
using support::HostMap;
using support::HostObject;
using support::HostValue;
using support::Reference;

// Fixes the number as unsigned 64-bit before it becomes a HostValue; a bare literal such as 1 is
// an int.
HostValue U(std::uint64_t v) { return HostValue(v); }

TEST(FormatValue, FollowsTheTwoDisplaySettings) {
  struct Case {
    HostValue value;
    std::string hex;    // both settings on
    std::string plain;  // both settings off
  };
  Bytes32 array{};
  array[0] = 0xab;
  array[31] = 0x01;
  // Bytes 1 to 30 stay zero, which gives 60 zero digits in hex and 30 separate " 0" items in
  // decimal; the first byte, 0xab, is 171.
  const std::string arrayHex = "0xab" + std::string(60, '0') + "01";
  const std::string arrayDec = "[171" + [] {
    std::string s;
    for (int i = 0; i < 30; ++i) s += " 0";
    return s;
  }() + " 1]";
  // Hex big integers show whole bytes, so 8 gives 0x08 and 256 gives 0x0100, while zero has no
  // bytes and leaves the parentheses empty. Empty Bytes give an empty string in hex, without even
  // the 0x.
  const Case cases[] = {
      {Bytes{0xf6, 0xcd}, "0xf6cd", "[246 205]"},
      {Bytes{0x00, 0x01}, "0x0001", "[0 1]"},
      {Bytes{}, "", "[]"},
      {array, arrayHex, arrayDec},
      {BigInt(16), "big(0x10)", "big(16)"},
      {BigInt(8), "big(0x08)", "big(8)"},
      {BigInt(256), "big(0x0100)", "big(256)"},
      {BigInt(0), "big()", "big(0)"},
      {BigInt(-5), "big(-0x05)", "big(-5)"},
      {BigInt("0x123456789abcdef0123456789"), "big(0x0123456789abcdef0123456789)",
       "big(" + BigInt("0x123456789abcdef0123456789").str() + ")"},
      // Inside containers the settings do not apply.
      {HostList{U(1), std::int64_t{-2}, "a", Bytes{0xff}, true, BigInt(10)}, "[1 -2 a [255] true 10]",
       "[1 -2 a [255] true 10]"},
      {U(10000), "10000", "10000"},
      {true, "true", "true"},
      {"text", "text", "text"},
      {Reference{"True"}, "ref<True>", "ref<True>"},
      {HostValue(), "<nil>", "<nil>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatValue(c.value, {.hexBigInt = true, .hexBytes = true}), c.hex) << c.plain;
    EXPECT_EQ(FormatValue(c.value, {.hexBigInt = false, .hexBytes = false}), c.plain) << c.plain;
  }
  // Each setting governs its own kind only.
  EXPECT_EQ(FormatValue(BigInt(16), {.hexBigInt = true, .hexBytes = false}), "big(0x10)");
  EXPECT_EQ(FormatValue(Bytes{1}, {.hexBigInt = false, .hexBytes = true}), "0x01");
}

TEST(FormatPlain, PrintsContainersInKeyOrderWithAddressKeys) {
  struct Case {
    HostValue value;
    std::string want;
  };
  Bytes32 one{};
  one[31] = 1;
  Bytes32 two{};
  two[31] = 2;
  // The 62 zeros stand for the first 31 bytes of an address, so each expected key adds only the
  // two digits of its last byte.
  const std::string addr = "0x" + std::string(62, '0');
  // Entries are written out of order on purpose: the keys 2, 10 and 1 must print as 1, 2, 10,
  // whereas comparing them as text would put 10 before 2.
  const Case cases[] = {
      {HostObject{{"b", U(2)}, {"a", U(1)}}, "map[a:1 b:2]"},
      {HostMap{{U(2), "b"}, {U(10), "c"}, {U(1), "a"}}, "map[1:a 2:b 10:c]"},
      {HostMap{{"b", U(1)}, {"a", U(2)}}, "map[a:2 b:1]"},
      {HostMap{{true, U(1)}, {false, U(0)}}, "map[false:0 true:1]"},
      {HostMap{}, "map[]"},
      {HostMap{{two, Bytes{1}}, {one, Bytes{1}}}, "map[" + addr + "01:[1] " + addr + "02:[1]]"},
      // The zero address as every other, so that it reads back.
      {HostMap{{Bytes32{}, U(1)}}, "map[" + addr + "00:1]"},
      {HostList{HostObject{{"k", HostMap{{one, U(1)}}}}}, "[map[k:map[" + addr + "01:1]]]"},
      {HostList{"", "a"}, "[ a]"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatPlain(c.value), c.want);
}

TEST(Colorize, ReplacesEveryMarkerOrDropsItWithoutColor) {
  EXPECT_EQ(Colorize("[@>exit<@] and @>help<@", true), "[\x1b[32mexit\x1b[0m] and \x1b[32mhelp\x1b[0m");
  EXPECT_EQ(Colorize("[@>exit<@] and @>help<@", false), "[exit] and help");
  // A spaced "< @ >" is not a marker, so it must survive under both flags.
  for (const bool color : {true, false}) {
    EXPECT_EQ(Colorize("plain < @ > text", color), "plain < @ > text");
    EXPECT_EQ(Colorize("", color), "");
  }
}

}  // namespace
}  // namespace vornel
