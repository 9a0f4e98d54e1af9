#include "cmd/mirel/labtest/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "support/invariant.h"

namespace mirel::labtest {

namespace {

// Written from the handler: only what is safe there.
volatile std::sig_atomic_t g_received = 0;
int g_pipe[2] = {-1, -1};

void on_signal(int signal) {
  const int saved = errno;
  if (g_received == 0) g_received = signal;
  const char byte = 1;
  // The pipe is never read, so one byte keeps it readable for good.
  [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

StopSignals::StopSignals() {
  support::Check(g_pipe[0] < 0, "only one StopSignals at a time");
  support::Check(::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) == 0, "cannot make the signal pipe");
  g_received = 0;
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait in progress returns and looks at the pipe.
  action.sa_flags = 0;
  for (std::size_t i = 0; i < std::size(kCaught); ++i) ::sigaction(kCaught[i], &action, &old_[i]);
}

StopSignals::~StopSignals() {
  for (std::size_t i = 0; i < std::size(kCaught); ++i) ::sigaction(kCaught[i], &old_[i], nullptr);
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

int StopSignals::fd() const { return g_pipe[0]; }

int StopSignals::received() const { return g_received; }

}  // namespace mirel::labtest
