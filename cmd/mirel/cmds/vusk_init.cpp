/*
 * Creates the project file "mirel.vusk" in the current folder. The module name is checked first,
 * since the template puts it between quotation marks without escaping; then the filled-in text is
 * written, either exclusively or by replacing the old file. Failures travel up as text, and
 * run_vusk logs them and turns them into the exit status.
 */
#include "cmd/mirel/cmds/vusk_init.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "cmd/mirel/cmds/commands.h"
#include "support/log.h"
#include "support/replacefile.h"

namespace mirel {

namespace {

constexpr const char* kFileName = "mirel.vusk";

// Plain range checks keep the answer independent of the locale, and a byte above 127 is simply no
// letter.
bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::unexpected<support::Error> system_error(int code) { return support::Fail(std::strerror(code)); }

}  // namespace

bool is_valid_module_name(std::string_view name) {
  if (name.empty() || !(ascii_letter(name.front()) || name.front() == '_')) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return ascii_letter(c) || (c >= '0' && c <= '9') || c == '_'; });
}

// For "MyMod" the text holds name = "MyMod" and output = "mymod".
std::string mirelvusk_template(std::string_view module) {
  std::string lower(module);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return fmt::format(
      "[mirel]\n"
      "version = \"0.3.4\"\n"
      "\n"
      "[module]\n"
      "name = \"{}\"\n"
      "version = \"0.0.1\"\n"
      "license = \"\"\n"
      "repository = \"\"\n"
      "authors = \"\"\n"
      "\n"
      "[target]\n"
      "os = \"XARO\"\n"
      "arch = \"VOLM\"\n"
      "\n"
      "[target.xaro]\n"
      "format = \"YAML\"\n"
      "output = \"{}\"\n"
      "\n"
      "[target.volm]\n"
      "format = \"BIN\"\n",
      module, lower);
}

support::Status create_mirelvusk(std::string_view module, bool force) {
  const std::string text = mirelvusk_template(module);
  if (force) {
    auto written = support::ReplaceFile(kFileName, text, support::FileMode::LikeOverwrite());
    if (!written) return system_error(written.error().code);
    return {};
  }
  // Created exclusively: whatever stands at the name, a dangling link
  // included, is never followed or truncated.
  const int fd = ::open(kFileName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return support::Fail("mirel.vusk already exists");
    return system_error(errno);
  }
  int err = support::WriteAll(fd, text);
  // Closing can report a write error that came late, so its result counts too, but it must not
  // hide an earlier error from WriteAll.
  if (::close(fd) != 0 && err == 0) err = errno;
  // The exclusive open proves that this call made the file, so removing it cannot destroy older
  // content. Left behind, a partial file would make the next run without force fail as already
  // existing.
  if (err != 0) {
    ::unlink(kFileName);
    return system_error(err);
  }
  return {};
}

// The optional holds the failure, so an empty one means success.
std::optional<std::string> vusk_init(std::string_view module, bool overwrite) {
  if (!is_valid_module_name(module)) return fmt::format("Invalid module name: {}", module);
  auto created = create_mirelvusk(module, overwrite);
  if (!created) return fmt::format("Error crating mirel.vusk file: {}", created.error().Message());
  return std::nullopt;
}

int run_vusk(const Vusk& args) {
  auto failure = vusk_init(args.module, args.overwrite);
  if (!failure) return 0;
  support::logging::GetLogger("mirel").Error("{}", *failure);
  return 1;
}

}  // namespace mirel
