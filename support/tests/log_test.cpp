/*
 * Checks the logging registry from filter text to the bytes on standard error. Filter parsing is
 * tested on plain values; the other tests set the process-wide filter, level cap or LOG_FILTER
 * variable and then look at logger levels or captured output. Those tests use the LogTest fixture,
 * which puts the variable back and resets filter and cap, so that one test's settings do not leak
 * into the next.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "support/log.h"

namespace support::logging {
namespace {

// Counts how often it is formatted, to see that disabled records cost none.
struct Counted {
  // A pointer, so that the formatter can count through a const reference and the test still sees
  // the total in its own variable.
  int* count;
};

}  // namespace
}  // namespace support::logging

// A specialization of fmt's template cannot be declared inside support::logging, so that namespace
// is closed above and opened again below.
template <>
struct fmt::formatter<support::logging::Counted> : fmt::formatter<std::string_view> {
  auto format(const support::logging::Counted& c, format_context& ctx) const {
    ++*c.count;
    return fmt::formatter<std::string_view>::format("counted", ctx);
  }
};

namespace support::logging {
namespace {

// The registry is process-wide: every test leaves it as it found it.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* v = std::getenv("LOG_FILTER");
    // An unset variable is kept apart from an empty one, since TearDown has to unset the first and
    // restore the second. The text is copied because a later setenv may invalidate the pointer
    // from getenv.
    saved_ = v ? std::optional<std::string>(v) : std::nullopt;
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("LOG_FILTER", saved_->c_str(), 1);
    } else {
      ::unsetenv("LOG_FILTER");
    }
    // Cap and filter are separate settings, so both are reset: a cap left at Off would silence
    // later tests whatever filter they set.
    SetMaxLevel(Level::Trace);
    SetFilter(Filter{});
  }

 private:
  std::optional<std::string> saved_;
};

// Writes one record of each given (target, level) and returns stderr.
std::string Emit(std::initializer_list<std::pair<const char*, Level>> records) {
  ::testing::internal::CaptureStderr();
  // The message repeats the level name, as in "INFO record", so a test can tell from the message
  // alone which records got through.
  for (const auto& [target, level] : records) GetLogger(target).Log(level, "{} record", LevelName(level));
  return ::testing::internal::GetCapturedStderr();
}

TEST(LogFilter, ParsesLevelsAndTargets) {
  struct Case {
    const char* text;
    const char* target;
    Level want;
  };
  // A target item covers its own name and the names below it after "::", and the longest match
  // wins over the bare level. Empty text still lets errors through, whereas a text with nothing
  // but target items turns the other targets off.
  const Case cases[] = {
      {"info", "mirel", Level::Info},
      {"WARN", "mirel", Level::Warn},
      {"", "mirel", Level::Error},
      {" debug , mirel = trace ", "mirel", Level::Trace},
      {"info,volm_codegen::module=trace", "volm_codegen::module", Level::Trace},
      {"info,volm_codegen::module=trace", "volm_codegen::compiler", Level::Info},
      {"info,volm_codegen=debug", "volm_codegen::module", Level::Debug},
      {"info,volm_codegen=debug", "volm_codegenx", Level::Info},  // not below it
      {"info,mirel=off", "mirel::testing", Level::Off},
      {"info,mirel=off,mirel::testing=warn", "mirel::testing", Level::Warn},  // longest
      {"mirel=error,mirel=trace", "mirel", Level::Trace},                      // later
      {"mirel::testing=debug", "mirel", Level::Off},  // only named targets
      {"mirel::testing=debug,warn", "mirel", Level::Warn},
      {"off", "volm_codegen::module", Level::Off},
  };
  for (const auto& c : cases) {
    const Filter f = ParseFilter(c.text);
    EXPECT_EQ(f.LevelFor(c.target), c.want) << c.text << " / " << c.target;
    EXPECT_TRUE(f.invalidItems.empty()) << c.text;
  }
  const Filter bad = ParseFilter("verbose,info,=debug,mirel=loud,,");
  // Bad items come back in the order they stood in the text and do not stop "info" from taking
  // effect. The empty items made by the trailing commas are not reported.
  EXPECT_EQ(bad.invalidItems, (std::vector<std::string>{"verbose", "=debug", "mirel=loud"}));
  EXPECT_EQ(bad.LevelFor("mirel"), Level::Info);
}

TEST_F(LogTest, RecordIsOneLineWithUtcTimeLevelAndTarget) {
  SetFilter(ParseFilter("info"));
  ::testing::internal::CaptureStderr();
  GetLogger("mirel").Error("No files found for module {}", "Ledger");
  GetLogger("mirel::testing").Warn("careful");
  const std::string out = ::testing::internal::GetCapturedStderr();
  // The time is checked by its shape alone. regex_match has to cover the whole output, so a stray
  // byte before, between or after the two records fails the test.
  const std::regex want(
      R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ ERROR mirel\] No files found for module Ledger\n)"
      R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ WARN mirel::testing\] careful\n)");
  EXPECT_TRUE(std::regex_match(out, want)) << out;
}

TEST_F(LogTest, StartUpReadsLogFilter) {
  struct Case {
    // No value means the variable is unset at start-up. That case and the one with invalid UTF-8
    // both end with "info" written into the variable.
    std::optional<std::string> env;
    std::string env_after;
    std::vector<std::string> shown;  // level names of the records written
  };
  // Records: mirel error, mirel info, compiler debug, module trace, module debug.
  const Case cases[] = {
      {std::nullopt, "info", {"ERROR record", "INFO record"}},
      {"\xff", "info", {"ERROR record", "INFO record"}},
      {"error", "error", {"ERROR record"}},
      {"info,volm_codegen::module=trace", "info,volm_codegen::module=trace",
       {"ERROR record", "INFO record", "TRACE record", "DEBUG record"}},
  };
  for (const auto& c : cases) {
    if (c.env) {
      ::setenv("LOG_FILTER", c.env->c_str(), 1);
    } else {
      ::unsetenv("LOG_FILTER");
    }
    EXPECT_TRUE(StartFromEnvironment().empty());
    // Has to stop the test here, because the next line would build a std::string from a null
    // pointer.
    ASSERT_NE(std::getenv("LOG_FILTER"), nullptr);
    EXPECT_EQ(std::getenv("LOG_FILTER"), c.env_after);
    // In the last case the order identifies the debug record: the compiler's is sent before the
    // trace record and the module's after it, so TRACE followed by DEBUG means the compiler's was
    // dropped.
    const std::string out = Emit({{"mirel", Level::Error},
                                  {"mirel", Level::Info},
                                  {"volm_codegen::compiler", Level::Debug},
                                  {"volm_codegen::module", Level::Trace},
                                  {"volm_codegen::module", Level::Debug}});
    std::vector<std::string> shown;
    std::size_t pos = 0;
    // The first "] " ends a record's header, and the message runs from two characters further on
    // to the line feed. The next search starts at that line feed, so each record is taken once.
    while ((pos = out.find("] ", pos)) != std::string::npos) {
      const std::size_t end = out.find('\n', pos);
      shown.push_back(out.substr(pos + 2, end - pos - 2));
      pos = end;
    }
    EXPECT_EQ(shown, c.shown) << c.env_after;
    if (shown.size() > 2) {
      EXPECT_NE(out.find("TRACE volm_codegen::module]"), std::string::npos);
    }
  }
}

TEST_F(LogTest, StartUpReturnsInvalidItemsAndKeepsTheValue) {
  ::setenv("LOG_FILTER", "warn,chatty", 1);
  EXPECT_EQ(StartFromEnvironment(), std::vector<std::string>{"chatty"});
  EXPECT_STREQ(std::getenv("LOG_FILTER"), "warn,chatty");
  // The valid part of the text applies even though "chatty" was refused.
  EXPECT_EQ(GetLogger("mirel").CurrentLevel(), Level::Warn);
}

TEST_F(LogTest, FilterChangesReachExistingLoggers) {
  // Taken before either filter is set; the same reference must follow both changes.
  Logger& early = GetLogger("log_test::early");
  SetFilter(ParseFilter("error"));
  EXPECT_FALSE(early.Enabled(Level::Debug));
  SetFilter(ParseFilter("error,log_test=debug"));
  EXPECT_TRUE(early.Enabled(Level::Debug));
  EXPECT_FALSE(early.Enabled(Level::Trace));
  // Off is a threshold, not a level a record can have, so it is not enabled even while Debug is.
  EXPECT_FALSE(early.Enabled(Level::Off));
  EXPECT_EQ(&GetLogger("log_test::early"), &early);
}

TEST_F(LogTest, AllOffSilencesPresentAndLaterLoggers) {
  SetFilter(ParseFilter("trace"));
  GetLogger("log_test::present");
  SetMaxLevel(Level::Off);
  SetFilter(ParseFilter("trace"));  // a filter cannot lift the cap
  EXPECT_EQ(Emit({{"log_test::present", Level::Error}, {"log_test::later", Level::Error}}), "");
  SetMaxLevel(Level::Warn);
  // This logger was first made inside Emit, while the cap was Off. Raising the cap must reach it
  // as well, and the lower of the trace filter and the Warn cap decides.
  EXPECT_EQ(GetLogger("log_test::later").CurrentLevel(), Level::Warn);
}

TEST_F(LogTest, DisabledRecordsAreNeverMade) {
  SetFilter(ParseFilter("info"));
  Logger& log = GetLogger("log_test::lazy");
  int made = 0;
  int formatted = 0;
  ::testing::internal::CaptureStderr();
  // The callable form puts off building the message: under "info" this lambda must not run, while
  // the one given to Info runs once.
  log.Trace([&] {
    ++made;
    return std::string("lazy");
  });
  log.Debug("{}", Counted{&formatted});
  log.Info([&] {
    ++made;
    return std::string("eager");
  });
  log.Info("{}", Counted{&formatted});
  const std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(made, 1);
  // Debug and Info each got a Counted, so 1 means that the dropped record's argument was not
  // formatted.
  EXPECT_EQ(formatted, 1);
  EXPECT_NE(out.find("INFO log_test::lazy] eager\n"), std::string::npos);
  EXPECT_NE(out.find("] counted\n"), std::string::npos);
  EXPECT_EQ(out.find("] lazy\n"), std::string::npos);
}

}  // namespace
}  // namespace support::logging
