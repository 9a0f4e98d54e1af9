#pragma once
// The lab's command parser: one line of command text into one Command record
// (commands.h). Parsing never fails: a line that does not parse becomes an
// InvalidCommand carrying the reason.
//
//   Parse("set x [1, 2]")        -> SetMemoryCommand{"x", [1 2]}
//   Parse("invoke L.F!(a: 1)")   -> LogicCallCommand{Invoke, "L", "F!", "a: 1"}
//   Parse("deploy L.Init")       -> InvalidCommand{"malformed args: missing start of enclosure: '('"}
#include <string_view>

#include "cmd/vornel/parse/commands.h"
#include "symbolizer/parser.h"

namespace vornel {

Command Parse(std::string_view line);

// A tokenizer over a whole command line: blanks skipped, command words known.
symbolizer::Parser NewCommandParser(std::string_view line);

}  // namespace vornel
