/*
 * Keeps one logger per target and gives each the level that a filter, capped by a maximum, allows.
 * StartFromEnvironment takes the filter's text from the environment, ParseFilter splits it and
 * SetFilter installs it. Filter, maximum and loggers sit in one registry behind a mutex, so a
 * logger gets the same level whether it was made before or after a change. A record that passes
 * the check in Logger::Write goes through the logger's own spdlog object to a sink shared by all.
 */
#include "support/log.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "common/unicode/unicode.h"

namespace support::logging {
namespace {

constexpr std::string_view kFilterVariable = "LOG_FILTER";

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Our upper-case level names in place of spdlog's own ("warning", ...).
class LevelFlag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    // Trace has no case below; it keeps this initial name.
    std::string_view name = "TRACE";
    switch (msg.level) {
      case spdlog::level::err:
      case spdlog::level::critical: name = "ERROR"; break;
      case spdlog::level::warn: name = "WARN"; break;
      case spdlog::level::info: name = "INFO"; break;
      case spdlog::level::debug: name = "DEBUG"; break;
      default: break;
    }
    dest.append(name.data(), name.data() + name.size());
  }
  // spdlog clones a formatter's custom flags along with it; this one has no state, so a new object
  // serves as the copy.
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelFlag>(); }
};

spdlog::level::level_enum ToSpdlog(Level level) {
  switch (level) {
    case Level::Error: return spdlog::level::err;
    case Level::Warn: return spdlog::level::warn;
    case Level::Info: return spdlog::level::info;
    case Level::Debug: return spdlog::level::debug;
    case Level::Trace: return spdlog::level::trace;
    case Level::Off: break;
  }
  return spdlog::level::off;
}

// One standard-error sink shared by every logger.
std::shared_ptr<spdlog::sinks::stderr_sink_mt> Sink() {
  static const auto sink = [] {
    auto s = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    auto formatter = std::make_unique<spdlog::pattern_formatter>(spdlog::pattern_time_type::utc);
    // The flag is registered first because set_pattern compiles the pattern and looks up custom
    // flags while doing so.
    formatter->add_flag<LevelFlag>('*').set_pattern("[%Y-%m-%dT%H:%M:%SZ %* %n] %v");
    s->set_formatter(std::move(formatter));
    return s;
  }();
  return sink;
}

// The mutex guards the other fields; LevelFor and ApplyAll expect the caller to hold it. Loggers
// are held by pointer, so the references GetLogger hands out stay valid as the map grows.
struct Registry {
  std::mutex mutex;
  Filter filter;
  Level max = Level::Trace;
  std::map<std::string, std::unique_ptr<Logger>, std::less<>> loggers;

  // Levels are numbered by verbosity, so the smaller is the quieter: a filter's Debug under a
  // maximum of Warn gives Warn.
  Level LevelFor(std::string_view target) const { return std::min(filter.LevelFor(target), max); }
  void ApplyAll() {
    for (auto& [target, logger] : loggers) logger->SetLevel(LevelFor(target));
  }
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// The "::" check keeps a match on whole name parts: "volm" covers "volm::x" but not
// "volm_codegen".
bool Covers(std::string_view item, std::string_view target) {
  if (!target.starts_with(item)) return false;
  return target.size() == item.size() || target.substr(item.size()).starts_with("::");
}

}  // namespace

std::optional<Level> ParseLevel(std::string_view text) {
  static constexpr std::pair<std::string_view, Level> kNames[] = {
      {"off", Level::Off},     {"error", Level::Error}, {"warn", Level::Warn},
      {"info", Level::Info},   {"debug", Level::Debug}, {"trace", Level::Trace},
  };
  for (const auto& [name, level] : kNames) {
    // Only the input is lowered, as the table is lower case already. Lengths must agree too, so
    // "warning" does not match "warn".
    if (std::ranges::equal(name, text, [](char a, char b) {
          return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
        })) {
      return level;
    }
  }
  return std::nullopt;
}

std::string_view LevelName(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
    case Level::Off: break;
  }
  return "OFF";
}

Level Filter::LevelFor(std::string_view target) const {
  std::size_t best = 0;
  bool found = false;
  Level level = defaultLevel;
  for (const auto& [name, item_level] : targets) {
    // With "a=info,a::b=debug,a=warn", target a::b::c gets Debug from the longer item, while a::c
    // gets Warn: >= lets the later of two equal names win.
    if (Covers(name, target) && (!found || name.size() >= best)) {
      found = true;
      best = name.size();
      level = item_level;
    }
  }
  return level;
}

// For "volm=debug, info,x=loud" the result is the target volm at Debug, a default of Info and the
// invalid item "x=loud". Empty items are skipped, and the last bare level wins. An invalid item
// does not count as a default, so "loud" alone leaves Error in force.
Filter ParseFilter(std::string_view text) {
  Filter filter;
  bool has_default = false;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view item = Trim(text.substr(0, comma));
    if (!item.empty()) {
      const std::size_t eq = item.find('=');
      if (eq == std::string_view::npos) {
        if (auto level = ParseLevel(item)) {
          filter.defaultLevel = *level;
          has_default = true;
        } else {
          filter.invalidItems.emplace_back(item);
        }
      } else {
        const std::string_view target = Trim(item.substr(0, eq));
        const auto level = ParseLevel(Trim(item.substr(eq + 1)));
        if (!target.empty() && level) {
          filter.targets.emplace_back(std::string(target), *level);
        } else {
          filter.invalidItems.emplace_back(item);
        }
      }
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  // Naming only some targets means "just these".
  if (!has_default && !filter.targets.empty()) filter.defaultLevel = Level::Off;
  return filter;
}

Logger::Logger(std::string target, Level level) : target_(std::move(target)), level_(level) {}

Logger::~Logger() = default;

void Logger::Write(Level level, std::string_view message) {
  // Checked here as well as in Log, since callers may hand a finished text straight to Write.
  if (!Enabled(level)) return;
  std::call_once(sinkOnce_, [this] {
    sinkLogger_ = std::make_shared<spdlog::logger>(target_, Sink());
    // The facade decides what is written; spdlog only formats and writes.
    sinkLogger_->set_level(spdlog::level::trace);
  });
  sinkLogger_->log(ToSpdlog(level), message);
}

Logger& GetLogger(std::string_view target) {
  Registry& r = TheRegistry();
  // Lookup, level and insertion share one lock, so two threads asking for a new target get the
  // same logger and no filter change slips in between.
  std::lock_guard lock(r.mutex);
  auto it = r.loggers.find(target);
  if (it == r.loggers.end()) {
    auto logger = std::make_unique<Logger>(std::string(target), r.LevelFor(target));
    it = r.loggers.emplace(std::string(target), std::move(logger)).first;
  }
  return *it->second;
}

void SetFilter(Filter filter) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.filter = std::move(filter);
  r.ApplyAll();
}

void SetMaxLevel(Level level) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  // The cap is stored apart from the filter, so raising it again brings the filter's own levels
  // back.
  r.max = level;
  r.ApplyAll();
}

Level MaxLevel() {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  return r.max;
}

std::vector<std::string> StartFromEnvironment() {
  const std::string name(kFilterVariable);
  const char* value = std::getenv(name.c_str());
  // A variable that is set but empty passes this test and yields the Error default, not "info".
  if (value == nullptr || !common::unicode::IsValidUtf8(value)) {
    ::setenv(name.c_str(), "info", 1);
    // Read again, because the old pointer is null or refers to the replaced value.
    value = std::getenv(name.c_str());
  }
  Filter filter = ParseFilter(value);
  // Taken out before the filter is moved into the registry.
  std::vector<std::string> invalid = std::move(filter.invalidItems);
  SetFilter(std::move(filter));
  return invalid;
}

}  // namespace support::logging
