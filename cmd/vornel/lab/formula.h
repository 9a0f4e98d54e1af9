#pragma once
// Formulas: text files of lab commands, one per line, run without the
// interactive loop (vornel run FILE). Each non-blank line is trimmed, run,
// and printed as ">>  LINE" followed by its output; with suppress only the
// output of the last command that ran is printed, once, at the end. exit is
// never echoed: it ends the formula and saves the lab directory; exit! ends
// it without saving; a formula without either saves nothing.
#include <ostream>
#include <string>

#include "cmd/vornel/core/environment.h"
#include "support/error.h"

namespace vornel::lab {

// Runs the formula at path against env, printing on out. Fails only when
// the file cannot be opened or read to its end ("open PATH: ...", "read
// PATH: ...", out of memory and a line longer than 256 MiB included: the
// lines after it never run), when the save at exit fails, or at exit!
// (ErrNotSaved).
support::Status RunFormula(core::Environment& env, const std::string& path, bool suppress, std::ostream& out);

}  // namespace vornel::lab
