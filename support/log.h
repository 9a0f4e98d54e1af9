#pragma once
// The compiler's levelled log facade. Records go through named loggers (the
// name is the record's target: "mirel", "volm_codegen::module", ...) to
// standard error, one line each: "[<UTC time> <LEVEL> <target>] <message>".
// Which records are written is decided per target by a filter read from
// LOG_FILTER at start-up, capped by a process-wide maximum level that the
// program can lower (to off, for output that must stay clean).
#include <atomic>
#include <concepts>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace spdlog {
class logger;
}

namespace support::logging {

// Ordered by verbosity: a logger at level L writes records at L and below.
enum class Level : std::uint8_t { Off, Error, Warn, Info, Debug, Trace };

// "error", "warn", "info", "debug", "trace", "off", in any letter case.
std::optional<Level> ParseLevel(std::string_view text);
// The upper-case name written in records ("ERROR", ...; "OFF" for Off).
std::string_view LevelName(Level level);

// A level, then optional "target=level" items, comma-separated:
// "info,volm_codegen::module=trace". An item's target covers itself and
// every target below it ("volm_codegen" covers "volm_codegen::module"); the
// longest matching item decides, a later item of the same target wins.
// Without a bare level, targets no item covers are off; an empty filter
// means error.
struct Filter {
  Level defaultLevel = Level::Error;
  std::vector<std::pair<std::string, Level>> targets;
  // Items that are neither a level nor target=level; they are ignored.
  std::vector<std::string> invalidItems;

  Level LevelFor(std::string_view target) const;
};
Filter ParseFilter(std::string_view text);

class Logger {
 public:
  Logger(std::string target, Level level);
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  const std::string& Target() const { return target_; }
  Level CurrentLevel() const { return level_.load(std::memory_order_relaxed); }
  bool Enabled(Level level) const { return level != Level::Off && level <= CurrentLevel(); }

  // Writes one record when its level is enabled. The text is formatted, or
  // the callable producing it called, only then.
  template <class... Args>
  void Log(Level level, fmt::format_string<Args...> format, Args&&... args) {
    if (Enabled(level)) Write(level, fmt::format(format, std::forward<Args>(args)...));
  }
  template <class Make>
    requires std::invocable<Make&>
  void Log(Level level, Make&& make) {
    if (Enabled(level)) Write(level, std::string_view(make()));
  }

  template <class... Args>
  void Error(fmt::format_string<Args...> format, Args&&... args) {
    Log(Level::Error, format, std::forward<Args>(args)...);
  }
  template <class Make>
    requires std::invocable<Make&>
  void Error(Make&& make) {
    Log(Level::Error, std::forward<Make>(make));
  }
  template <class... Args>
  void Warn(fmt::format_string<Args...> format, Args&&... args) {
    Log(Level::Warn, format, std::forward<Args>(args)...);
  }
  template <class Make>
    requires std::invocable<Make&>
  void Warn(Make&& make) {
    Log(Level::Warn, std::forward<Make>(make));
  }
  template <class... Args>
  void Info(fmt::format_string<Args...> format, Args&&... args) {
    Log(Level::Info, format, std::forward<Args>(args)...);
  }
  template <class Make>
    requires std::invocable<Make&>
  void Info(Make&& make) {
    Log(Level::Info, std::forward<Make>(make));
  }
  template <class... Args>
  void Debug(fmt::format_string<Args...> format, Args&&... args) {
    Log(Level::Debug, format, std::forward<Args>(args)...);
  }
  template <class Make>
    requires std::invocable<Make&>
  void Debug(Make&& make) {
    Log(Level::Debug, std::forward<Make>(make));
  }
  template <class... Args>
  void Trace(fmt::format_string<Args...> format, Args&&... args) {
    Log(Level::Trace, format, std::forward<Args>(args)...);
  }
  template <class Make>
    requires std::invocable<Make&>
  void Trace(Make&& make) {
    Log(Level::Trace, std::forward<Make>(make));
  }

  // The already-made text of a record; written when the level is enabled.
  void Write(Level level, std::string_view message);

  // Used by the registry when the filter or the maximum level changes.
  void SetLevel(Level level) { level_.store(level, std::memory_order_relaxed); }

 private:
  std::string target_;
  std::atomic<Level> level_;
  // Made at the first record written: most loggers of a run write none.
  std::once_flag sinkOnce_;
  std::shared_ptr<spdlog::logger> sinkLogger_;
};

// The logger of a target, created on first use with the level that the
// current filter and maximum give it. The reference lives as long as the
// process.
Logger& GetLogger(std::string_view target);

// Replaces the filter and re-applies it to every logger made so far.
void SetFilter(Filter filter);
// Caps every logger, present and future, at this level (Off silences all).
void SetMaxLevel(Level level);
Level MaxLevel();

// Start-up: when LOG_FILTER is absent or not valid UTF-8 it is set to
// "info" in the process environment; then its value becomes the filter.
// Returns the filter's invalid items for the caller to report.
std::vector<std::string> StartFromEnvironment();

}  // namespace support::logging
