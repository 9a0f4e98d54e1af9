/*
 * Checks the syntax of values on a command line: text becomes a token parser, and ParseValue turns
 * that into a HostValue or an error whose message is compared word for word. Further tests cover
 * where the cursor rests afterwards, the limit on nesting, and the two functions that take the
 * text between brackets directly, ParseArguments and ParseKeyedValues. ParseValue moves the cursor
 * of the parser it is given, so each case starts with a new one.
 */
#include <gtest/gtest.h>

#include <string>

#include "cmd/vornel/parse/parse.h"
#include "cmd/vornel/parse/values.h"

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

HostValue U(std::uint64_t v) { return HostValue(v); }
// The sign in the text decides the integer type: "0" is expected as U(0) and "-5" as I(-5).
HostValue I(std::int64_t v) { return HostValue(v); }

// A value written at the top level of a command line.
support::Result<HostValue> Read(std::string_view text) {
  // The parser is a named variable because ParseValue works on it in place; it is dropped on
  // return, so tests that need the cursor build their own.
  auto tokens = NewCommandParser(text);
  return ParseValue(tokens);
}

// Spells in 64 hex digits the same 32 bytes that AddressOne builds, so the two must change
// together.
const std::string kAddressHex = "0x" + std::string(62, '0') + "01";
Bytes32 AddressOne() {
  Bytes32 b{};
  b[31] = 1;
  return b;
}

TEST(ParseValue, ReadsEveryLiteralForm) {
  struct Case {
    std::string text;
    HostValue want;
  };
  // Two cases share this map. The second writes key 1 twice, first with "z" and then with "a",
  // which shows that the last value for a key wins.
  HostMap numbers{{U(1), "a"}, {U(2), "b"}};
  HostMap textKeys{{"x", U(1)}};
  HostMap addressKey{{AddressOne(), U(1)}};
  // The kind of key picks the container: identifiers give a HostObject, other keys a HostMap, and
  // "{}", having no key, is an empty HostMap. One trailing comma is allowed in lists and objects.
  // Inside big, a leading zero means octal and may follow a minus sign, so big(-010) is -8. True,
  // FALSE and the like become booleans only inside brackets; at the top level True stays a
  // reference.
  const Case cases[] = {
      {"0", U(0)},
      {"18446744073709551615", U(18446744073709551615ull)},
      {"-5", I(-5)},
      {"true", true},
      {"false", false},
      {"\"Hello world\"", "Hello world"},
      {"\"\"", ""},
      {"0xf6cd", Bytes{0xf6, 0xcd}},
      {"0x", Bytes{}},
      {"addr1", Reference{"addr1"}},
      // At the top level only the lower-case booleans are booleans.
      {"True", Reference{"True"}},
      {"big(100)", BigInt(100)},
      {"big(-7)", BigInt(-7)},
      {"big(0x10)", BigInt(16)},
      {"big(010)", BigInt(8)},
      {"big(-010)", BigInt(-8)},
      {"big(0)", BigInt(0)},
      {"big()", BigInt(0)},    // zero as the lab prints it in hex
      {"big(5x)", BigInt(5)},  // only the first token counts
      {"big(123456789012345678901234567890)", BigInt("123456789012345678901234567890")},
      {"big(0xffffffffffffffffffffffffffffffff)", BigInt("0xffffffffffffffffffffffffffffffff")},
      // The hex display of a negative big integer reads back.
      {"big(-0x05)", BigInt(-5)},
      {"[1, -2, \"a\", 0xff, true, big(10)]", HostList{U(1), I(-2), "a", Bytes{0xff}, true, BigInt(10)}},
      {"[]", HostList{}},
      {"[1, 2,]", HostList{U(1), U(2)}},
      {"[True, FALSE, TRUE, False]", HostList{true, false, true, false}},
      // Command words are plain references inside brackets.
      {"[get, set]", HostList{Reference{"get"}, Reference{"set"}}},
      {"[[1], [2, [3]], big(4), 5]",
       HostList{HostList{U(1)}, HostList{U(2), HostList{U(3)}}, BigInt(4), U(5)}},
      {"{a: 1}", HostObject{{"a", U(1)}}},
      {"{name: \"a\", value: 5,}", HostObject{{"name", "a"}, {"value", U(5)}}},
      {"{a: 1, a: 2}", HostObject{{"a", U(2)}}},
      {"{a: [1, 2], b: {c: x}, d: 3}",
       HostObject{{"a", HostList{U(1), U(2)}}, {"b", HostObject{{"c", Reference{"x"}}}}, {"d", U(3)}}},
      {"{1: \"a\", 2: \"b\"}", numbers},
      {"{1: \"z\", 2: \"b\", 1: \"a\"}", numbers},
      {"{\"x\": 1}", textKeys},
      {"{}", HostMap{}},
      {"{" + kAddressHex + ": 1}", addressKey},
      // Keys take the forms values take: big integers, bytes of any length
      // (32 of them an address key), texts.
      {"{big(255): 1, big(-0x05): 2, big(): 3}", HostMap{{BigInt(255), U(1)}, {BigInt(-5), U(2)}, {BigInt(0), U(3)}}},
      {"{0x01: 1, 0x: 2, " + kAddressHex + ": 3}", HostMap{{Bytes{0x01}, U(1)}, {Bytes{}, U(2)}, {AddressOne(), U(3)}}},
      {"{0x01: 1, 0x01: 2}", HostMap{{Bytes{0x01}, U(2)}}},
  };
  for (const auto& c : cases) {
    auto got = Read(c.text);
    // This must stop the test, since reading *got without a value is undefined. The text after <<
    // is evaluated only on failure, so error() is not called on a success.
    ASSERT_TRUE(got.has_value()) << c.text << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.text;
  }
}

TEST(ParseValue, WordsEachFaultExactly) {
  struct Case {
    std::string text;
    std::string want;
  };
  // Each level of nesting puts its own prefix in front of the inner fault. For "{1: {a: [1 2]}}"
  // the message runs object, key '1', object, key 'a', list, and ends with the missing delimiter.
  // A missing closing bracket has a different prefix, "value" instead of "values", so those cases
  // are spelled out in full.
  const std::string list = "cannot convert to values: list malformed: ";
  const std::string object = "cannot convert to values: object malformed: ";
  // The two range cases lie one step outside their types: 18446744073709551616 is the unsigned
  // maximum plus one, and -9223372036854775809 the signed minimum minus one. The first key fixes
  // the kind for the rest, so "{a: 1, 2: 3}" fails at 2. big(09) is a number token but not valid
  // octal, so it gets the short message, while big(x) is refused for its form.
  const Case cases[] = {
      {"", "unsupported argument"},
      {"-", "unsupported argument"},
      {"\"abc", "unsupported argument"},  // unterminated string
      {"0x1", "invalid hex token: encoding/hex: odd length hex string"},
      {"18446744073709551616",
       "invalid numeric token: strconv.ParseUint: parsing \"18446744073709551616\": value out of range"},
      {"-9223372036854775809",
       "invalid signed numeric token: strconv.ParseInt: parsing \"-9223372036854775809\": value out of range"},
      {"[1 2]", list + "missing delimiter after argument"},
      {"[[1] 2]", list + "missing delimiter after argument"},
      {"[1,,2]", list + "unsupported argument"},
      {"[,]", list + "unsupported argument"},
      {"[1, [2 3]]", list + "cannot convert to values: list malformed: missing delimiter after argument"},
      {"[1", "cannot convert to value: list malformed: missing end of enclosure: ']'"},
      {"{a: 1", "cannot convert to value: object malformed: missing end of enclosure: '}'"},
      {"{a: 1, 2: 3}", object + "inconsistent key kind"},
      {"{1: 1, a: 3}", object + "inconsistent key kind"},
      {"{0x1: 1}", object + "malformed value for key: invalid hex token: encoding/hex: odd length hex string"},
      {"{-: 1}", object + "malformed value for key: unsupported argument"},
      {"{a 1}", object + "missing colon after key"},
      {"{1 1}", object + "missing colon after key"},
      // Keys that cannot be: the refusal says why, not that a colon is
      // missing.
      {"{[1]: 2}", object + "malformed value for key: cannot use a list as a key"},
      {"{{a: 1}: 2}", object + "malformed value for key: cannot use an object as a key"},
      {"{{1: 1}: 2}", object + "malformed value for key: cannot use an object as a key"},
      {"{big(1): 2, 3: 4}", object + "inconsistent key kind"},
      {"{big(x): 2}", object + "malformed value for key: invalid 'big' expression: unsupported value form"},
      {"{big(1) 2}", object + "missing colon after key"},
      {"{a: }", object + "malformed value for key 'a': unsupported argument"},
      {"{a: 1 b: 2}", object + "missing delimiter after argument for key 'a'"},
      {"{" + kAddressHex + ": 0x1}",
       object + "malformed value for key '" + kAddressHex + "': invalid hex token: encoding/hex: odd length hex string"},
      {"{1: {a: [1 2]}}",
       object + "malformed value for key '1': " + object + "malformed value for key 'a': " + list +
           "missing delimiter after argument"},
      {"big 5", "invalid big expression: missing '('"},
      {"big", "invalid big expression: missing '('"},
      {"big(5", "invalid 'big' expression: missing end of enclosure: ')'"},
      {"big( 5)", "invalid 'big' expression: unsupported value form"},
      {"big(x)", "invalid 'big' expression: unsupported value form"},
      {"big(09)", "invalid 'big' expression"},
      {"big(0x)", "invalid 'big' expression"},
      {"big(-0xg)", "invalid 'big' expression"},
  };
  for (const auto& c : cases) {
    auto got = Read(c.text);
    // error() is meaningful only without a value, so an accepted text has to end the test here.
    ASSERT_FALSE(got.has_value()) << c.text;
    EXPECT_EQ(got.error().Message(), c.want) << c.text;
  }
}

// After a scalar the cursor still rests on that token, but after a closing bracket it has moved on
// to the next one. Code that reads on after a value must allow for both, or it would skip a token
// or read one twice.
TEST(ParseValue, CursorEndsAfterBracketsButOnScalars) {
  struct Case {
    std::string text;
    std::string cursor;
  };
  const Case cases[] = {
      {"5 next", "5"},
      {"x next", "x"},
      {"[1] next", "next"},
      {"{a: 1} next", "next"},
      {"big(1) next", "next"},
  };
  for (const auto& c : cases) {
    auto tokens = NewCommandParser(c.text);
    ASSERT_TRUE(ParseValue(tokens).has_value()) << c.text;
    EXPECT_EQ(tokens.Cursor().literal, c.cursor) << c.text;
  }
}

TEST(ParseValue, RefusesDeepNestingBeforeReadingIt) {
  // Wraps inner in depth pairs of brackets: a depth of 2 with "[", "1" and "]" gives "[[1]]".
  auto nested = [](int depth, std::string_view open, std::string_view inner, std::string_view close) {
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    s += inner;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
  };
  EXPECT_TRUE(Read(nested(kMaxValueDepth, "[", "1", "]")).has_value());
  // The inner list counts as a level too, so one object fewer reaches exactly the limit, and
  // objects and lists share one count.
  EXPECT_TRUE(Read(nested(kMaxValueDepth - 1, "{a: ", "[1]", "}")).has_value());
  // Brackets inside quoted texts do not nest.
  EXPECT_TRUE(Read("[\"" + nested(kMaxValueDepth + 1, "[", "", "{") + "\", 1]").has_value());

  // The first two texts are one level over the limit, once with lists alone and once with a list
  // inside objects.
  for (const auto& text : {nested(kMaxValueDepth + 1, "[", "", "]"), nested(kMaxValueDepth, "{a: ", "[1]", "}"),
                           // A hostile line, far too deep.
                           nested(30000, "[", "", "]")}) {
    auto got = Read(text);
    ASSERT_FALSE(got.has_value());
    // The error can be recognised by identity as well as by its text, and it arrives without the
    // list or object prefixes that other nested faults collect.
    EXPECT_TRUE(got.error().Is(ErrValueTooDeep));
    EXPECT_EQ(got.error().Message(), "value nested deeper than 64 levels");
  }
}

TEST(ParseArguments, ReadsNamedValuesOrNothing) {
  auto none = ParseArguments("");
  ASSERT_TRUE(none.has_value());
  // Two layers are checked: the call succeeded, yet it holds no arguments. Empty text is therefore
  // not an error and differs from an empty object.
  EXPECT_FALSE(none->has_value());

  auto args = ParseArguments("amount: 5, to: addr1, tags: [TRUE, big(1)]");
  ASSERT_TRUE(args.has_value());
  ASSERT_TRUE(args->has_value());
  // The first star opens the Result and the second the optional inside it, which is why both were
  // asserted before.
  EXPECT_EQ(**args, (HostObject{{"amount", U(5)},
                                {"to", Reference{"addr1"}},
                                {"tags", HostList{true, BigInt(1)}}}));

  struct Case {
    std::string text;
    std::string want;
  };
  // A single space is not empty text and fails for want of keys. Numbers and quoted texts are
  // refused as keys even though "{1: ...}" is a valid value, because arguments must be named by
  // identifiers.
  const Case faults[] = {
      {" ", "malformed arguments: missing identifier keys"},
      {"1: 2", "malformed arguments: missing identifier keys"},
      {"\"a\": 2", "malformed arguments: missing identifier keys"},
      {"a: 1, 2: 3", "malformed arguments: inconsistent key kind"},
      {"a: 1 b: 2", "malformed arguments: missing delimiter after argument for key 'a'"},
      {"a", "malformed arguments: missing colon after key"},
  };
  for (const auto& c : faults) {
    auto got = ParseArguments(c.text);
    ASSERT_FALSE(got.has_value()) << c.text;
    EXPECT_EQ(got.error().Message(), c.want) << c.text;
  }
}

TEST(ParseKeyedValues, ReportsTheKeyKind) {
  auto object = ParseKeyedValues("a: 1", ',');
  ASSERT_TRUE(object.has_value());
  EXPECT_EQ(object->keyKind, symbolizer::TokenIdent);
  // The delimiter is the caller's choice, here a semicolon. Boolean keys are reported as their own
  // kind and lead to a HostMap.
  auto mapping = ParseKeyedValues("true: 1; false: 0", ';');
  ASSERT_TRUE(mapping.has_value());
  EXPECT_EQ(mapping->keyKind, symbolizer::TokenBoolean);
  EXPECT_EQ(mapping->values, HostValue(HostMap{{true, U(1)}, {false, U(0)}}));
  auto empty = ParseKeyedValues("", ',');
  ASSERT_TRUE(empty.has_value());
  // With no key to report, the kind is the end-of-input token, and the values are the same empty
  // HostMap that "{}" gives.
  EXPECT_EQ(empty->keyKind, symbolizer::TokenEoF);
  EXPECT_EQ(empty->values, HostValue(HostMap{}));
}

}  // namespace
}  // namespace vornel
