#pragma once
// Running another program to its end and reading what it printed. The
// program gets an argument vector, never a shell line: no word splitting, no
// quoting, no expansion. It runs in a folder given per call, while this
// process's own working folder stays as it is.
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace support {

struct ProcessOutput {
  // The exit status; -1 when a signal ended the program.
  int status = -1;
  // Standard output and standard error, each read as UTF-8 text in which
  // every byte that is not part of a valid sequence reads as U+FFFD.
  std::string out;
  std::string err;
};

// The path by which a program is started: a name holding "/" is taken as a
// path, made absolute against the current folder; a bare name is looked up
// in the folders of PATH as the shell would. An error carries the system's
// text ("No such file or directory" for a name found nowhere).
Result<std::string> FindProgram(std::string_view name);

// Starts argv[0] (found by FindProgram, so before any change of folder) with
// the arguments argv, in the folder dir, with the null device as standard
// input and this process's environment; reads standard output and standard
// error together until both end, and waits for the program. Failing to start
// it is an error with the system's text alone.
Result<ProcessOutput> RunProcess(const std::vector<std::string>& argv, const std::string& dir);
// The same with exactly the given environment ("NAME=value" entries).
Result<ProcessOutput> RunProcess(const std::vector<std::string>& argv, const std::string& dir,
                                 const std::vector<std::string>& environment);

}  // namespace support
