#pragma once
// SIGINT and SIGTERM while lab tests run: instead of ending the process at
// once, which would leave the lab child running and the temporary folder in
// place, a signal is noted and makes a descriptor readable, on which the
// runner stops the child, cleans up and ends.
#include <csignal>

namespace mirel::labtest {

// Catches SIGINT and SIGTERM from construction to destruction (one at a
// time in a process), then puts the earlier handlers back.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Readable once a signal has come; never read, so it stays readable.
  int fd() const;
  // The first signal caught, or 0.
  int received() const;
  // The exit status for it: 128 + the signal's number (130, 143).
  int exit_status() const { return 128 + received(); }

 private:
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
};

}  // namespace mirel::labtest
