#include "cmd/mirel/entry.h"

#include <iostream>
#include <new>

#include "cmd/mirel/cmds/commands.h"
#include "cmd/mirel/project/sources.h"
#include "support/log.h"

namespace mirel {
namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// The ".mirel" names of the current folder in byte order. A folder that
// cannot be listed is logged and reads as empty: only labtest needs it.
std::vector<std::string> startup_sources(support::logging::Logger& log) {
  auto names = sorted_source_files(".");
  if (!names) {
    log.Error("Error reading the current folder: {}", names.error().Message());
    return {};
  }
  return std::move(*names);
}

// A command that ran out of memory.
constexpr int kOutOfMemory = 1;

}  // namespace

int compiler_main(int argc, const char* const* argv) {
  const auto invalid = support::logging::StartFromEnvironment();
  support::logging::Logger& log = support::logging::GetLogger("mirel");
  for (const std::string& item : invalid) log.Warn("Ignoring invalid LOG_FILTER item: {}", item);

  const std::vector<std::string> args(argv, argv + argc);
  auto cli = parse_command_line(args, std::cout, std::cerr);
  if (!cli) return cli.error();

  try {
    const std::vector<std::string> sources = startup_sources(log);
    return std::visit(Overloaded{
                          [&](const Compile& c) { return run_compile(c); },
                          [&](const Labtest& l) { return run_labtest(l, sources); },
                          [&](const Version& v) { return run_version(v, std::cout); },
                          [&](const Vusk& v) { return run_vusk(v); },
                      },
                      cli->subcommand);
  } catch (const std::bad_alloc&) {
    // Everything the command held is gone by now, so the record can be
    // written; also after `compile --ast` switched logging off, since it
    // goes to standard error and the command's output is over.
    std::cout.flush();
    support::logging::SetMaxLevel(support::logging::Level::Error);
    log.Error("out of memory");
    return kOutOfMemory;
  }
}

}  // namespace mirel
