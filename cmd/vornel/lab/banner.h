#pragma once
// The texts that vornel version and vornel start print around the lab's
// name drawn in large letters.
#include <string>
#include <string_view>

namespace vornel::lab {

// A rule of 54 "=" characters.
extern const std::string kRule;
// Eight lines of 54 columns, each ending in a line feed.
extern const std::string kArt;
// Where the start banner sends readers for the language: the section of the
// toolchain's README that walks from a Mirel module to the lab (the project
// publishes no site of its own).
inline constexpr std::string_view kDocumentation = "README.md, \"Writing and testing a Mirel logic\"";

// The rule, the art, the rule; every line ends in a line feed. With color
// the art is green.
std::string VersionBanner(bool color);
// The version banner, then where the lab runs, the documentation, how to
// leave, and a closing rule (no line feed after it); with color the
// directory and "Starting REPL ..." are green too.
std::string StartBanner(std::string_view dir, bool color);

}  // namespace vornel::lab
