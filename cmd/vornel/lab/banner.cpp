/*
 * Builds the banner texts as strings for the caller to print, the start banner beginning with the
 * whole version banner.
 */
#include "cmd/vornel/lab/banner.h"

#include <fmt/format.h>

#include "cmd/vornel/parse/display.h"

namespace vornel::lab {

// Parentheses matter: braces would make a two-character string from 54 and '='.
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

namespace {

// Without color this is empty, so one format string serves both cases.
std::string_view green(bool color) { return color ? kGreen : ""; }
std::string_view reset(bool color) { return color ? kReset : ""; }

}  // namespace

std::string VersionBanner(bool color) {
  // The art ends in its own line feed, so none stands before the closing rule.
  return fmt::format("{}\n{}{}{}{}\n", kRule, green(color), kArt, reset(color), kRule);
}

std::string StartBanner(std::string_view dir, bool color) {
  // dir goes in unchanged; runStart escapes its control characters beforehand.
  return fmt::format(
      "{}Vornel Initialized @ {}{}{}\nVornel Documentation: {}\n{}Starting REPL ...{} (use 'exit' or 'ctrl-c' to "
      "close)\n{}",
      VersionBanner(color), green(color), dir, reset(color), kDocumentation, green(color), reset(color), kRule);
}

}  // namespace vornel::lab
