#pragma once
// Running another program to its end and reading what it printed. The
// program gets an argument vector, never a shell line: no word splitting, no
// quoting, no expansion. It runs in a folder given per call, while this
// process's own working folder stays as it is.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace support {

// How a program's run ended: by itself, or stopped by this side. OutputHeld:
// the program exited, but a process it started still held its output open
// when ProcessLimits::heldOutput had passed.
enum class ProcessEnd : std::uint8_t { Exited, TimeLimit, OutputLimit, Cancelled, OutputHeld };

// What a run may take before the program is stopped. A stopped program is
// killed together with its process group (every program starts in a group
// of its own) and waited for.
struct ProcessLimits {
  // Wall-clock time from the start until both streams end and the program
  // has exited.
  std::chrono::milliseconds time = std::chrono::milliseconds::max();
  // Bytes of standard output and standard error together; what is read is
  // kept up to this size.
  std::size_t outputBytes = std::numeric_limits<std::size_t>::max();
  // A descriptor that, once readable, stops the program (-1: none). It is
  // only polled, never read.
  int cancelFd = -1;
  // How long after the program's exit its streams may stay open, held by a
  // process it started, before that process's group is stopped.
  std::chrono::milliseconds heldOutput = std::chrono::milliseconds::max();
};

struct ProcessOutput {
  // The exit status; -1 when a signal ended the program.
  int status = -1;
  // The signal that ended the program; 0 when it exited.
  int signal = 0;
  ProcessEnd end = ProcessEnd::Exited;
  // Standard output and standard error, byte for byte as printed: a byte
  // that is not UTF-8 stays what it is, so that it is never taken for
  // another byte or for U+FFFD itself.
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
// error together until both end, and waits for the program. The program
// starts in a process group of its own, and when the run ends, however it
// ends, every process still in that group is killed: nothing the program
// started outlives the run, unless it left the group (setsid), which puts it
// out of reach. Failing to start it is an error with the system's text alone.
Result<ProcessOutput> RunProcess(const std::vector<std::string>& argv, const std::string& dir);
// The same with exactly the given environment ("NAME=value" entries).
Result<ProcessOutput> RunProcess(const std::vector<std::string>& argv, const std::string& dir,
                                 const std::vector<std::string>& environment);
// The same within limits: a program that passes one is stopped, and the
// output read so far is returned with the limit as its end.
Result<ProcessOutput> RunProcess(const std::vector<std::string>& argv, const std::string& dir,
                                 const ProcessLimits& limits);

}  // namespace support
