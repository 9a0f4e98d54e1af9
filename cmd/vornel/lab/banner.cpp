#include "cmd/vornel/lab/banner.h"

#include <fmt/format.h>

#include "cmd/vornel/parse/display.h"

namespace vornel::lab {

const std::string kRule(54, '=');

const std::string kArt =
    "                                                      \n"
    " #     #   #####   ######   #     #  #######  #       \n"
    " #     #  #     #  #     #  ##    #  #        #       \n"
    " #     #  #     #  #     #  # #   #  #        #       \n"
    "  #   #   #     #  ######   #  #  #  #####    #       \n"
    "   # #    #     #  #   #    #   # #  #        #       \n"
    "    #      #####   #    ##  #    ##  #######  ####### \n"
    "                                                      \n";

std::string VersionBanner() { return fmt::format("{}\n{}{}{}{}\n", kRule, kGreen, kArt, kReset, kRule); }

std::string StartBanner(std::string_view dir) {
  return fmt::format(
      "{}Vornel Initialized @ {}{}{}\nVornel Documentation: {}\n{}Starting REPL ...{} (use 'exit' or 'ctrl-c' to "
      "close)\n{}",
      VersionBanner(), kGreen, dir, kReset, kDocumentation, kGreen, kReset, kRule);
}

}  // namespace vornel::lab
