#pragma once
// The vornel program: its command line (version, init, start, run, with the
// options --env/-e and --suppress/-s accepted before or after the
// subcommand) and the engine runtimes it carries.
//
//   vornel init -e ./lab          successfully initialized Vornel directory at './lab'
//   vornel run f.logic -e ./lab   runs a formula, printing on standard output
//   vornel start -e ./lab         the interactive loop, printing on standard error
//   vornel version -s             Vornel 0.2.4
#include <ostream>

namespace vornel::lab {

// Enters the VOLM engine runtime in the engine registry together with the
// cryptography driver that its signature checks use. Runs once, before the
// command line is read: reading a logic's file needs its runtime.
void RegisterEngines();

// Which of the two output streams is a terminal: only there does the lab
// print colour sequences.
struct Terminals {
  bool out = false;
  bool err = false;
};

// Runs the command line and answers the exit status: 1 when the command
// line is refused (its error and usage then go to err), when init fails,
// when start or run cannot open the lab directory, when run cannot read its
// formula file, when start or run end without saving the lab (a failed
// save, exit!), or when their save failed after it happened (the next
// session finishes it), else 0. Every failure but a refused command line is
// printed on out, its values' control characters escaped; warnings of
// opening a lab go to err. start reads the terminal on standard input.
// Colour goes to out (run's answers, the banners) and to err (start's
// answers) only as terminals says.
int Main(int argc, const char* const* argv, std::ostream& out, std::ostream& err, Terminals terminals);

}  // namespace vornel::lab
