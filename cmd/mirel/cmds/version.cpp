/*
 * Prints the compiler's release for `mirel version`, with a text banner above it unless the
 * arguments suppress that.
 */
#include <string_view>

#include "cmd/mirel/cmds/commands.h"
#include "cmd/mirel/cmds/version.h"

namespace mirel {
namespace {

// Adjacent literals join into one string at compile time. Each row brings its own line feed, so
// the release line that follows starts at the left edge.
constexpr std::string_view kBanner =
    "=====================================================================\n"
    "888b     d888 d8b                  888 888\n"
    "8888b   d8888 Y8P                  888 888\n"
    "88888b.d88888                      888 888\n"
    "888Y88888P888 888 888d888  .d88b.  888 888  8888b.  88888b.   .d88888\n"
    "888 Y888P 888 888 888P\"   d8P  Y8b 888 888     \"88b 888 \"88b d88\" 888\n"
    "888  Y8P  888 888 888     88888888 888 888 .d888888 888  888 888  888\n"
    "888   \"   888 888 888     Y8b.     888 888 888  888 888  888 Y88b 888\n"
    "888       888 888 888      \"Y8888  888 888 \"Y888888 888  888  \"Y88888\n"
    "                                                             Y8b.d88P\n"
    "====================================================================\n";

}  // namespace

int run_version(const Version& args, std::ostream& out) {
  if (!args.suppress_banner) out << kBanner;
  // The flush hands the text to the stream's target before the status is returned.
  out << "Mirel " << kMirelVersion << '\n' << std::flush;
  return 0;
}

}  // namespace mirel
