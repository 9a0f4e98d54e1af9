/*
 * Covers the small shared helpers: errors with sentinels and the TRY macros, the printing of host
 * values, hex and quoting functions, and decimal parsing. Apart from kErrFixed the tests share no
 * state and can run in any order. Most expected texts follow Go's wording, so they are compared
 * letter for letter. The quoting tests build on kQuotedBytes, which limits how much of a value is
 * shown.
 */
#include <gtest/gtest.h>

#include <memory>

#include "support/error.h"
#include "support/format.h"
#include "support/hostvalue.h"
#include "support/strconv.h"

namespace support {
namespace {

// The identity that the error tests look for with Is; it goes with this object, not with its text.
const Sentinel kErrFixed{"fixed failure"};

TEST(Error, WrapKeepsIdentityAndReadsContextColonCause) {
  Error e(kErrFixed);
  // Each Wrap puts its context in front, so the last one applied reads first and the cause stays
  // at the end.
  Error w = e.Wrap("outer").Wrap("top");
  EXPECT_EQ(w.Message(), "top: outer: fixed failure");
  EXPECT_TRUE(w.Is(kErrFixed));
  EXPECT_FALSE(Error("fixed failure").Is(kErrFixed));  // same text, no identity
}

TEST(Error, KindWithOwnMessageIsIdentifiable) {
  const Sentinel kind{"some kind"};
  // The message replaces the sentinel's text, while Is still finds the sentinel, also through a
  // later Wrap.
  Error e(kind, "some kind: detail");
  EXPECT_EQ(e.Message(), "some kind: detail");
  EXPECT_TRUE(e.Wrap("ctx").Is(kind));
  EXPECT_FALSE(e.Is(kErrFixed));
}

TEST(Error, ResultCarriesValueOrError) {
  Result<int> ok = 5;
  // The failure from Failf converts to a Result of whatever value type is wanted.
  Result<int> bad = Failf("bad {}", 7);
  EXPECT_EQ(*ok, 5);
  EXPECT_EQ(bad.error().Message(), "bad 7");
  EXPECT_EQ(WrapErr(std::move(bad), "ctx").error().Message(), "ctx: bad 7");
}

// TRY yields the value on success and returns the error from the enclosing function otherwise, so
// that function must return a type that can hold the error.
TEST(Error, TryPassesValuesOnAndErrorsUp) {
  int calls = 0;
  const auto source = [&](bool ok) -> Result<std::unique_ptr<int>> {
    // Counts evaluations: a macro that expanded its argument twice would push the total above the
    // 2 expected below.
    ++calls;
    if (!ok) return Fail(kErrFixed);
    return std::make_unique<int>(7);
  };
  const auto doubled = [&](bool ok) -> Result<int> {
    const std::unique_ptr<int> p = TRY(source(ok));  // a value that can only move
    return *p * 2;
  };
  EXPECT_EQ(doubled(true), 14);
  const Result<int> failed = doubled(false);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().Is(kErrFixed));  // passed up unchanged
  EXPECT_EQ(calls, 2);                        // each expression evaluated once

  const auto check = [](bool ok) -> Status {
    // With a Status there is no value to use, so TRY stands as a statement of its own and the
    // function goes on when it succeeds.
    TRY(ok ? Status() : Status(Fail("refused")));
    return {};
  };
  EXPECT_TRUE(check(true));
  EXPECT_EQ(check(false).error().Message(), "refused");

  // A named result is copied from, not moved out of.
  const Result<std::string> kept = std::string("kept");
  // TRY gets a named object here, not a temporary, and the check after the call shows that the
  // source still holds its text.
  const auto extended = [&]() -> Result<std::string> { return TRY(kept) + "!"; };
  EXPECT_EQ(extended(), "kept!");
  EXPECT_EQ(*kept, "kept");

  // Any expected, with an error type of its own.
  const auto next = [](std::expected<int, std::string> e) -> std::expected<int, std::string> {
    // The error type is a plain string here. std::move makes the argument a temporary, so its
    // value may be moved out.
    return TRY_EXPECTED(std::move(e)) + 1;
  };
  EXPECT_EQ(next(1), 2);
  EXPECT_EQ(next(std::unexpected(std::string("boom"))).error(), "boom");
}

// Bytes print as a list of decimal numbers, not as text or hex, also when nested in a list.
TEST(FormatV, PrintsLikeGoPercentV) {
  struct Case {
    HostValue value;
    std::string want;
  };
  HostMap m;
  // The keys go in as 2 then 1, and as b then a in the object below, so the expected output shows
  // that printing sorts by key.
  m.emplace_back(std::uint64_t{2}, "x");
  m.emplace_back(std::uint64_t{1}, "y");
  HostObject obj{{"b", std::uint64_t{1}}, {"a", HostList{true, std::int64_t{-2}}}};
  const Case cases[] = {
      {HostValue(), "<nil>"},
      {false, "false"},
      {std::int64_t{-5}, "-5"},
      {BigInt("-123456789012345678901234567890"), "-123456789012345678901234567890"},
      {Bytes{1, 255}, "[1 255]"},
      {"text", "text"},
      {HostList{std::uint64_t{1}, Bytes{255}, "a"}, "[1 [255] a]"},
      {HostValue(m), "map[1:y 2:x]"},
      {HostValue(obj), "map[a:[true -2] b:1]"},
      {Reference{"x"}, "ref<x>"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatV(c.value), c.want);
}

// Empty input is where the two byte functions differ: one gives the bare prefix "0x", the other an
// empty string. HexUint writes no leading zeros, whereas bytes keep two digits each, as in 0x0aff.
TEST(Format, Hex) {
  const Bytes b{0x0a, 0xff};
  EXPECT_EQ(HexPrefixed(b), "0x0aff");
  EXPECT_EQ(HexPrefixed(Bytes{}), "0x");
  EXPECT_EQ(HexPrefixedOrEmpty(b), "0x0aff");
  EXPECT_EQ(HexPrefixedOrEmpty(Bytes{}), "");
  EXPECT_EQ(HexUint(0), "0x0");
  EXPECT_EQ(HexUint(0x42), "0x42");
}

TEST(Format, HexDecodeReadsEitherCaseAndWordsFaultsLikeGo) {
  // Mixed case within one byte is accepted: "Ff" is 0xff.
  EXPECT_EQ(HexDecode("0aFf").value(), (Bytes{0x0a, 0xff}));
  EXPECT_EQ(HexDecode("").value(), Bytes{});
  struct Case {
    std::string text;
    std::string want;
  };
  // Decoding reports the first bad byte and complains about the length only if there is none. A
  // "0X" prefix is not skipped, so its X is the bad byte.
  const Case cases[] = {
      {"abc", "encoding/hex: odd length hex string"},
      {"0X0a", "encoding/hex: invalid byte: U+0058 'X'"},
      {"0g", "encoding/hex: invalid byte: U+0067 'g'"},
      {"ab0", "encoding/hex: odd length hex string"},
      {"abz", "encoding/hex: invalid byte: U+007A 'z'"},  // bad byte beats odd length
      {"0\n", "encoding/hex: invalid byte: U+000A"},      // not printable: no quote
      {"\xc3\xa4", "encoding/hex: invalid byte: U+00C3 '\xc3\x83'"},  // byte read as Latin-1
  };
  for (const auto& c : cases) {
    auto r = HexDecode(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error().Message(), c.want) << c.text;
  }
}

TEST(Format, QuoteValueShowsAShortPrefixOfALongValueAndItsLength) {
  // A value of exactly the limit, 80 bytes, is shown whole; one more byte brings the dots and the
  // full length.
  const std::string limit(kQuotedBytes, 'a');
  EXPECT_EQ(QuoteValue("state"), "'state'");
  EXPECT_EQ(QuoteValue(""), "''");
  EXPECT_EQ(QuoteValue(limit, "\""), "\"" + limit + "\"");
  EXPECT_EQ(QuoteValue(limit + "b"), "'" + limit + "...' (81 bytes)");
  const std::string huge(20 << 20, 'k');
  // 20 << 20 is 20971520. The length given is that of the whole value, not of the part shown.
  EXPECT_EQ(QuoteValue(huge, ""), std::string(kQuotedBytes, 'k') + "... (20971520 bytes)");
  // A character across the cut is left out whole.
  const std::string wide = std::string(kQuotedBytes - 1, 'a') + "\xc3\xa4" + "tail";
  // The two-byte character occupies bytes 80 and 81, so a cut at 80 would split it. It is dropped
  // whole, which leaves 79 letters; the total is 79 + 2 + 4 = 85.
  EXPECT_EQ(QuoteValue(wide), "'" + std::string(kQuotedBytes - 1, 'a') + "...' (85 bytes)");
  // The quoting may escape what it shows.
  const auto braces = [](std::string_view v) { return "{" + std::string(v) + "}"; };
  EXPECT_EQ(QuoteValue("x", braces), "{x}");
  // The dots end up inside the braces and the byte count outside, so the quoting function receives
  // the shortened text with its dots.
  EXPECT_EQ(QuoteValue(limit + "b", braces), "{" + limit + "...} (81 bytes)");
}

TEST(Format, EscapeControlsLeavesNoControlCharacter) {
  struct Case {
    std::string text;
    std::string want;
  };
  const Case cases[] = {
      {"plain text, 'quoted' and \\ alone", "plain text, 'quoted' and \\ alone"},
      {"a\nb\x1b[31mc\r", "a\\nb\\x1b[31mc\\r"},
      {"\t\v\x01\x1f\x7f", "\\t\\x0b\\x01\\x1f\\x7f"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      // C1 characters (UTF-8 C2 80 to C2 9F), not the letters beside them.
      {"\u0085|\u009b|\u00a0|\u00e4|\u0080", "\\u0085|\\u009b|\u00a0|\u00e4|\\u0080"},
      // Bytes that are no UTF-8 stay as they are; a lone C2 at the end too.
      {"\xff\x9b\xc2", "\xff\x9b\xc2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeControls(c.text), c.want) << c.want;
    // Escaped once, nothing more changes.
    EXPECT_EQ(EscapeControls(c.want), c.want) << c.want;
  }
  // QuoteValue escapes what it shows, after the cut.
  EXPECT_EQ(QuoteValue("a\nb\x1b[31m"), "'a\\nb\\x1b[31m'");
  // The limit counts bytes before escaping: 80 carriage returns are shown as 160 characters, and
  // the length still reads 81.
  EXPECT_EQ(QuoteValue(std::string(kQuotedBytes, '\r') + "x", ""), [] {
    std::string escaped;
    for (std::size_t i = 0; i < kQuotedBytes; ++i) escaped += "\\r";
    return escaped;
  }() + "... (81 bytes)");
}

// With no base given, numbers are decimal: leading zeros are accepted, and underscores are refused
// even though base 0 allows them.
TEST(Strconv, DecimalParsingWithGoErrors) {
  EXPECT_EQ(ParseUint("18446744073709551615").value(), UINT64_MAX);
  EXPECT_EQ(ParseUint("007").value(), 7u);
  // The negative range reaches one further than the positive one, so 9223372036854775808 parses
  // with a minus sign and overflows without it.
  EXPECT_EQ(ParseInt("-9223372036854775808").value(), INT64_MIN);
  EXPECT_EQ(ParseInt("9223372036854775807").value(), INT64_MAX);
  EXPECT_EQ(ParseInt("+5").value(), 5);
  EXPECT_EQ(ParseInt("-5").value(), -5);
  struct Case {
    std::string text;
    // Chooses ParseInt or ParseUint, whose name also appears in the message. A sign is a syntax
    // error for ParseUint.
    bool is_signed;
    std::string want;
  };
  const Case cases[] = {
      {"18446744073709551616", false,
       "strconv.ParseUint: parsing \"18446744073709551616\": value out of range"},
      {"184467440737095516160x", false,  // the overflow comes first
       "strconv.ParseUint: parsing \"184467440737095516160x\": value out of range"},
      {"", false, "strconv.ParseUint: parsing \"\": invalid syntax"},
      {"-1", false, "strconv.ParseUint: parsing \"-1\": invalid syntax"},
      {"1_0", false, "strconv.ParseUint: parsing \"1_0\": invalid syntax"},
      {"a\"\t", false, "strconv.ParseUint: parsing \"a\\\"\\t\": invalid syntax"},
      {"-9223372036854775809", true,
       "strconv.ParseInt: parsing \"-9223372036854775809\": value out of range"},
      {"9223372036854775808", true,
       "strconv.ParseInt: parsing \"9223372036854775808\": value out of range"},
      {"-", true, "strconv.ParseInt: parsing \"-\": invalid syntax"},
      {"--1", true, "strconv.ParseInt: parsing \"--1\": invalid syntax"},
  };
  for (const auto& c : cases) {
    const std::string got = c.is_signed ? ParseInt(c.text).error().Message()
                                        : ParseUint(c.text).error().Message();
    EXPECT_EQ(got, c.want) << c.text;
  }
}

}  // namespace
}  // namespace support
