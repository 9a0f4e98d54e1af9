#pragma once
// SIGINT, SIGTERM, SIGHUP and SIGQUIT while lab tests run: instead of ending
// the process at once, which would leave the lab child running and the
// temporary folder in place, a signal is noted and makes a descriptor
// readable, on which the runner stops the child, cleans up and ends.
#include <csignal>
#include <iterator>

namespace mirel::labtest {

// Catches the stop signals from construction to destruction (one at a time
// in a process), then puts the earlier handlers back.
class StopSignals {
 public:
  // The signals caught: Ctrl-C, a kill, a closed terminal, Ctrl-\.
  static constexpr int kCaught[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Readable once a signal has come; never read, so it stays readable.
  int fd() const;
  // The first signal caught, or 0.
  int received() const;
  // The exit status for it: 128 + the signal's number (130, 143, 129, 131).
  int exit_status() const { return 128 + received(); }

 private:
  struct sigaction old_[std::size(kCaught)] {};
};

}  // namespace mirel::labtest
