#include <gtest/gtest.h>

#include "support/error.h"
#include "support/format.h"
#include "support/hostvalue.h"

namespace support {
namespace {

const Sentinel kErrFixed{"fixed failure"};

TEST(Error, WrapKeepsIdentityAndReadsContextColonCause) {
  Error e(kErrFixed);
  Error w = e.Wrap("outer").Wrap("top");
  EXPECT_EQ(w.Message(), "top: outer: fixed failure");
  EXPECT_TRUE(w.Is(kErrFixed));
  EXPECT_FALSE(Error("fixed failure").Is(kErrFixed));  // same text, no identity
}

TEST(Error, ResultCarriesValueOrError) {
  Result<int> ok = 5;
  Result<int> bad = Failf("bad {}", 7);
  EXPECT_EQ(*ok, 5);
  EXPECT_EQ(bad.error().Message(), "bad 7");
  EXPECT_EQ(WrapErr(std::move(bad), "ctx").error().Message(), "ctx: bad 7");
}

TEST(FormatV, PrintsLikeGoPercentV) {
  struct Case {
    HostValue value;
    std::string want;
  };
  HostMap m;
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

TEST(Format, Hex) {
  const Bytes b{0x0a, 0xff};
  EXPECT_EQ(HexPrefixed(b), "0x0aff");
  EXPECT_EQ(HexPrefixed(Bytes{}), "0x");
  EXPECT_EQ(HexUint(0), "0x0");
  EXPECT_EQ(HexUint(0x42), "0x42");
}

}  // namespace
}  // namespace support
