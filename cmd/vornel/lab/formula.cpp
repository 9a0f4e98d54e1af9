#include "cmd/vornel/lab/formula.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "cmd/vornel/core/filestore.h"
#include "cmd/vornel/lab/dispatch.h"
#include "support/readfile.h"

namespace vornel::lab {

namespace {

std::string_view trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const auto first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Reads a formula a line at a time, each line whole (a compile with a
// manifest of several mebibytes of hex is one command), up to the lab's
// file cap: an endless line (a formula linked to /dev/zero) ends the run
// with an error long before the system runs out of memory and kills it.
class LineReader {
 public:
  enum class Got { Line, End, TooLong, Failed };

  explicit LineReader(std::FILE* file) : file_(file) {}

  // The next line without its line feed (Line), or the end of the file; on
  // Failed, errno tells why. Allocation failures escape as std::bad_alloc.
  Got Next(std::string& line) {
    line.clear();
    for (;;) {
      if (at_ == size_) {
        errno = 0;
        size_ = std::fread(chunk_, 1, sizeof chunk_, file_);
        at_ = 0;
        if (size_ == 0) {
          if (std::ferror(file_)) return Got::Failed;
          return line.empty() ? Got::End : Got::Line;
        }
      }
      const char* from = chunk_ + at_;
      const auto* feed = static_cast<const char*>(std::memchr(from, '\n', size_ - at_));
      const std::size_t take = feed != nullptr ? static_cast<std::size_t>(feed - from) : size_ - at_;
      if (take > kMaxLineBytes - line.size()) return Got::TooLong;
      line.append(from, take);
      at_ += take;
      if (feed != nullptr) {
        ++at_;
        return Got::Line;
      }
    }
  }

  static constexpr std::size_t kMaxLineBytes = core::kMaxLabFileBytes;

 private:
  std::FILE* file_;
  char chunk_[65536];
  std::size_t at_ = 0;
  std::size_t size_ = 0;
};

}  // namespace

support::Status RunFormula(core::Environment& env, const std::string& path, bool suppress, std::ostream& out) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (file == nullptr) return support::Failf("open {}: {}", path, std::strerror(errno));

  // Only the end of the file ends the formula: a line that cannot be read
  // whole is a failure like any other, never a shorter formula.
  const auto unread = [&](std::string_view why) {
    out.flush();
    return support::Failf("read {}: {}", path, why);
  };
  auto reader = std::make_unique<LineReader>(file.get());
  std::string text;
  std::string last;
  for (;;) {
    LineReader::Got got;
    try {
      got = reader->Next(text);
    } catch (const std::bad_alloc&) {
      text = std::string();
      return unread(std::strerror(ENOMEM));
    }
    if (got == LineReader::Got::End) break;
    if (got == LineReader::Got::Failed) return unread(std::strerror(errno != 0 ? errno : EIO));
    if (got == LineReader::Got::TooLong) {
      return unread(fmt::format("a line is longer than {}", support::ByteSizeText(LineReader::kMaxLineBytes)));
    }
    const std::string_view line = trim(text);
    if (line.empty()) continue;

    LineRun run = RunLine(env, line);
    last = std::move(run.output);
    if (run.exit && !run.exit->save) {
      out.flush();
      return support::Fail(ErrNotSaved);
    }
    if (env.Aborted()) {
      out.flush();
      return env.Close("");
    }
    if (!suppress) out << ">>  " << line << '\n' << last << '\n';
  }
  if (suppress && !last.empty()) out << last << '\n';
  out.flush();
  return {};
}

}  // namespace vornel::lab
