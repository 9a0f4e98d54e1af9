#pragma once
// The interactive loop of vornel start: lines from a line editor are parsed
// and run against the session, and each output is printed on standard
// error. exit, the interrupt key (Ctrl-C), the end of input, and at any
// moment a SIGINT, SIGTERM, SIGHUP or SIGQUIT (a terminal that hangs up
// sends SIGHUP) end the loop; the session is then closed, which prints the
// closing message and saves the lab directory.
#include <signal.h>

#include <cstdio>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>

#include "cmd/vornel/core/environment.h"
#include "support/error.h"

namespace vornel::lab {

// A source of lines for the loop.
class LineEditor {
 public:
  enum class Outcome {
    Line,       // a line was read (it may be empty)
    Interrupt,  // the user pressed the interrupt key
    EndOfInput,
    Failed,     // reading failed; error says why
  };
  struct Read {
    Outcome outcome = Outcome::Line;
    std::string line;
    support::Error error;
  };

  virtual ~LineEditor() = default;
  virtual Read ReadLine() = 0;
  virtual support::Status Close() = 0;
};

// The loop's prompt and the message that closes the loop: "\r", a rule of
// 54 "=" and "\nClosing Vornel REPL".
inline constexpr std::string_view kPrompt = ">>> ";
inline constexpr std::string_view kInterruptPrompt = "^C";
extern const std::string kClosingMessage;

// The signals that ask the loop to end, as the interrupt key does.
inline constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// While it lives, the signals that ask a program to end (kEndingSignals)
// no longer end the process: each one sets the session's abort flag and
// makes wakeFd readable, so the loop ends as with the interrupt key and the
// session is closed and saved. A command that runs when one comes finishes
// first, except a logic call that a second SIGINT or SIGTERM reaches: that
// one is stopped (InterruptRunningCall). Destroying it puts the previous
// actions back. One at a time.
class InterruptCatcher {
 public:
  static support::Result<std::unique_ptr<InterruptCatcher>> Start(core::Environment& env);
  InterruptCatcher(const InterruptCatcher&) = delete;
  InterruptCatcher& operator=(const InterruptCatcher&) = delete;
  ~InterruptCatcher();

  int WakeFd() const { return wake_[0]; }

 private:
  InterruptCatcher() = default;
  int wake_[2] = {-1, -1};
  struct sigaction previous_[std::size(kEndingSignals)]{};
};

// An editor over a terminal (libedit): the prompt in green, ^C and the end
// of input (Ctrl-D on an empty line) reported as such. When in is not a
// terminal it reads plain lines. The prompt and the echo go to out. Once
// wakeFd (when not -1) is readable, every read ends as an interrupt.
support::Result<std::unique_ptr<LineEditor>> NewTerminalEditor(std::FILE* in, std::FILE* out, std::FILE* err,
                                                               int wakeFd = -1);

// Runs the loop until exit, an interrupt or the end of input, printing each
// output on err and a failed read on out; then closes the session and
// returns the error of its save. An abort flag set while a command runs (by
// one of kEndingSignals) still lets the command's output show. When the save
// of a typed exit fails, its error is printed on err ("the session was not
// saved: ERROR; type exit to try again, or exit! to leave without saving")
// and the loop goes on; one that failed after the save happened
// (core::ErrSaveUnfinished) ends the loop as a save does, and is returned.
// exit! leaves without saving: ErrNotSaved.
support::Status REPL(core::Environment& env, LineEditor& editor, std::ostream& out, std::ostream& err);

}  // namespace vornel::lab
