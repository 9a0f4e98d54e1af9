#include "cmd/vornel/lab/formula.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include <fmt/format.h>

#include "cmd/vornel/lab/dispatch.h"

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
// The buffer that getline grows to hold any line whole: a compile with a
// manifest of several mebibytes of hex is one command.
struct LineBuffer {
  char* data = nullptr;
  std::size_t capacity = 0;
  ~LineBuffer() { std::free(data); }
};

}  // namespace

support::Status RunFormula(core::Environment& env, const std::string& path, bool suppress, std::ostream& out) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (file == nullptr) return support::Failf("open {}: {}", path, std::strerror(errno));

  LineBuffer buffer;
  std::string last;
  for (;;) {
    errno = 0;
    const ssize_t n = ::getline(&buffer.data, &buffer.capacity, file.get());
    if (n < 0) {
      // Only the end of the file ends the formula: a line that does not fit
      // in memory is a failure like any other, never a shorter formula.
      if (std::feof(file.get()) && !std::ferror(file.get())) break;
      const int err = errno != 0 ? errno : EIO;
      out.flush();
      return support::Failf("read {}: {}", path, std::strerror(err));
    }
    const std::string_view line = trim(std::string_view(buffer.data, static_cast<std::size_t>(n)));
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
