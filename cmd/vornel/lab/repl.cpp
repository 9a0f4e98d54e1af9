#include "cmd/vornel/lab/repl.h"

#include <fcntl.h>
#include <histedit.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <cwchar>
#include <optional>

#include <fmt/format.h>

#include "cmd/vornel/lab/dispatch.h"
#include "cmd/vornel/lab/logiccall.h"
#include "support/format.h"
#include "support/invariant.h"

namespace vornel::lab {

const std::string kClosingMessage = "\r" + std::string(54, '=') + "\nClosing Vornel REPL";

namespace {

// What the signal handler reaches: the session to abort and the pipe to wake.
// A lock-free atomic store is safe in a signal handler.
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<core::Environment*>::is_always_lock_free);
std::atomic<core::Environment*> interruptedSession{nullptr};
std::atomic<int> interruptWake{-1};

void onInterruptSignal(int sig) {
  const int saved = errno;
  if (core::Environment* env = interruptedSession.load()) {
    // The first signal lets a running call finish; a SIGINT or SIGTERM
    // after it, while the call still runs, stops the call.
    if ((sig == SIGINT || sig == SIGTERM) && env->Aborted()) InterruptRunningCall();
    env->Abort();
  }
  const char byte = 1;
  // The pipe never blocks: when full, it is readable already.
  if (::write(interruptWake.load(), &byte, 1) < 0) {
  }
  errno = saved;
}

// Bytes between two '\1' take no room on the screen: libedit then knows the
// prompt is four columns wide. libedit drops such bytes at the very end of a
// prompt, so the reset comes before the final blank (which shows no colour).
char* coloredPrompt(EditLine*) {
  static char prompt[] = "\1\x1b[32m\1>>>\1\x1b[0m\1 ";
  return prompt;
}

class TerminalEditor final : public LineEditor {
 public:
  TerminalEditor(EditLine* el, History* history, std::FILE* in, std::FILE* out, int wakeFd)
      : el_(el), history_(history), out_(out), inFd_(::fileno(in)), wakeFd_(wakeFd) {}
  ~TerminalEditor() override { static_cast<void>(Close()); }

  Read ReadLine() override {
    interrupted_ = false;
    int count = 0;
    // el_gets shows the prompt before it sets up the terminal: a ^C or ^D
    // typed as soon as the prompt shows would meet the usual settings and
    // become a signal or be lost. The terminal is set up first instead.
    el_set(el_, EL_PREP_TERM, 1);
    errno = 0;
    const char* line = el_gets(el_, &count);
    if (interrupted_) {
      fmt::print(out_, "{}\n", kInterruptPrompt);
      std::fflush(out_);
      return Read{.outcome = Outcome::Interrupt, .line = {}, .error = {}};
    }
    if (line == nullptr) {
      const int err = errno;
      // A terminal that hung up answers every later read with the same
      // failure: it is an end of input, not something to retry forever.
      if (count == 0 || err == 0 || err == EIO || err == EBADF || err == ENXIO) return Read{.outcome = Outcome::EndOfInput, .line = {}, .error = {}};
      return Read{.outcome = Outcome::Failed, .line = {}, .error = support::Error(std::strerror(err))};
    }
    std::string_view text(line, static_cast<std::size_t>(count));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    if (!text.empty()) {
      HistEvent ev;
      history(history_, &ev, H_ENTER, std::string(text).c_str());
    }
    return Read{.outcome = Outcome::Line, .line = std::string(text), .error = {}};
  }

  support::Status Close() override {
    if (el_ != nullptr) el_end(el_);
    if (history_ != nullptr) history_end(history_);
    el_ = nullptr;
    history_ = nullptr;
    return {};
  }

  // Bound to ^C: ends the read and marks it as interrupted.
  static unsigned char onInterrupt(EditLine* el, int) {
    TerminalEditor* self = nullptr;
    el_get(el, EL_CLIENTDATA, &self);
    if (self != nullptr) self->interrupted_ = true;
    return CC_EOF;
  }

  // libedit's reader of one character. It waits on the wake pipe too: a
  // SIGINT may come before the editor owns the terminal or between two
  // keys, and a plain read would then wait for the next key. Once woken it
  // ends every read as an interrupt. Bytes are decoded as libedit does: an
  // invalid byte is dropped, a sequence cut short starts again at its last
  // byte. Waiting with poll also copes with an input left non-blocking.
  static int onReadChar(EditLine* el, wchar_t* out) {
    TerminalEditor* self = nullptr;
    el_get(el, EL_CLIENTDATA, &self);
    *out = L'\0';
    char bytes[MB_LEN_MAX];
    std::size_t have = 0;
    for (;;) {
      pollfd fds[2] = {{self->inFd_, POLLIN, 0}, {self->wakeFd_, POLLIN, 0}};
      if (::poll(fds, self->wakeFd_ < 0 ? 1 : 2, -1) < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      if (self->wakeFd_ >= 0 && fds[1].revents != 0) {
        self->interrupted_ = true;
        return 0;
      }
      const ssize_t got = ::read(self->inFd_, bytes + have, 1);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) return static_cast<int>(got);
      ++have;
      for (;;) {
        std::mbstate_t state{};
        const std::size_t used = std::mbrtowc(out, bytes, have, &state);
        if (used == static_cast<std::size_t>(-2)) {
          if (have < sizeof bytes) break;
          errno = EILSEQ;
          return -1;
        }
        if (used != static_cast<std::size_t>(-1)) return 1;
        if (have == 1) {
          have = 0;
          break;
        }
        bytes[0] = bytes[have - 1];
        have = 1;
      }
    }
  }

 private:
  EditLine* el_;
  History* history_;
  std::FILE* out_;
  int inFd_;
  int wakeFd_;
  bool interrupted_ = false;
};

}  // namespace

support::Result<std::unique_ptr<InterruptCatcher>> InterruptCatcher::Start(core::Environment& env) {
  support::Check(interruptedSession.load() == nullptr, "a second interrupt catcher started");
  std::unique_ptr<InterruptCatcher> catcher(new InterruptCatcher());
  if (::pipe2(catcher->wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    return support::Failf("failed to catch interrupts: {}", std::strerror(errno));
  }
  interruptedSession = &env;
  interruptWake = catcher->wake_[1];
  struct sigaction action {};
  action.sa_handler = onInterruptSignal;
  sigemptyset(&action.sa_mask);
  // Commands go on undisturbed; the loop sees the flag once they end.
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    if (::sigaction(kEndingSignals[i], &action, &catcher->previous_[i]) != 0) {
      const int err = errno;
      while (i-- > 0) ::sigaction(kEndingSignals[i], &catcher->previous_[i], nullptr);
      interruptedSession = nullptr;
      interruptWake = -1;
      return support::Failf("failed to catch interrupts: {}", std::strerror(err));
    }
  }
  return catcher;
}

InterruptCatcher::~InterruptCatcher() {
  if (wake_[1] >= 0 && interruptWake.load() == wake_[1]) {
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      ::sigaction(kEndingSignals[i], &previous_[i], nullptr);
    }
    interruptedSession = nullptr;
    interruptWake = -1;
  }
  for (int fd : wake_) {
    if (fd >= 0) ::close(fd);
  }
}

support::Result<std::unique_ptr<LineEditor>> NewTerminalEditor(std::FILE* in, std::FILE* out, std::FILE* err,
                                                               int wakeFd) {
  EditLine* el = el_init("vornel", in, out, err);
  if (el == nullptr) return support::Fail("failed to open the line editor");
  History* history = history_init();
  if (history == nullptr) {
    el_end(el);
    return support::Fail("failed to open the line editor history");
  }
  HistEvent ev;
  ::history(history, &ev, H_SETSIZE, 1000);
  auto editor = std::make_unique<TerminalEditor>(el, history, in, out, wakeFd);

  el_set(el, EL_EDITOR, "emacs");
  // libedit's handlers put the terminal back before passing a signal on to
  // the program's own action.
  el_set(el, EL_SIGNAL, 1);
  el_set(el, EL_GETCFN, &TerminalEditor::onReadChar);
  el_set(el, EL_PROMPT_ESC, coloredPrompt, '\1');
  el_set(el, EL_HIST, ::history, history);
  el_set(el, EL_CLIENTDATA, static_cast<void*>(editor.get()));
  // While a line is edited ^C reaches the editor as a key rather than as a
  // signal, so it ends the read with the "^C" echo; commands still run with
  // the terminal's usual settings (a ^C then is a SIGINT, which the
  // program's catcher turns into the end of the loop).
  el_set(el, EL_SETTY, "-d", "-isig", nullptr);
  // Wide names: given narrow ones, libedit keeps wide copies it never frees.
  el_wset(el, EL_ADDFN, L"vornel-interrupt", L"end the REPL", &TerminalEditor::onInterrupt);
  el_set(el, EL_BIND, "^C", "vornel-interrupt", nullptr);
  return editor;
}

namespace {

// Reads and runs lines until the session is to end; the exit or exit! that
// ended it, none for an interrupt or the end of input.
std::optional<ExitCommand> runLines(core::Environment& env, LineEditor& editor, std::ostream& out, std::ostream& err) {
  while (!env.Aborted()) {
    LineEditor::Read read = editor.ReadLine();
    if (read.outcome == LineEditor::Outcome::Interrupt || read.outcome == LineEditor::Outcome::EndOfInput) break;
    if (read.outcome == LineEditor::Outcome::Failed) {
      out << "failed to readline: " << read.error.Message() << '\n' << std::flush;
      continue;
    }
    if (read.line.empty()) continue;
    LineRun run = RunLine(env, read.line);
    // exit prints nothing; a command an ending signal came during still
    // shows what it did before the loop ends.
    if (run.exit) return run.exit;
    if (env.Aborted() && run.output.empty()) break;
    err << run.output << '\n' << std::flush;
  }
  return std::nullopt;
}

}  // namespace

support::Status REPL(core::Environment& env, LineEditor& editor, std::ostream& out, std::ostream& err) {
  for (;;) {
    const std::optional<ExitCommand> exit = runLines(env, editor, out, err);
    if (exit && !exit->save) {
      if (env.Active()) err << kClosingMessage << '\n' << std::flush;
      return support::Fail(ErrNotSaved);
    }
    auto saved = env.Close(kClosingMessage);
    // Someone typed exit and is at the prompt to read why it failed; a
    // signal or the end of input leave no one to ask. A save that has
    // happened cannot be tried again or left undone: the loop ends.
    if (saved || !exit || saved.error().Is(core::ErrSaveUnfinished)) return saved;
    err << fmt::format("{}: {}; type exit to try again, or exit! to leave without saving\n", ErrNotSaved.text,
                       support::EscapeControls(saved.error().Message()))
        << std::flush;
    env.Resume();
  }
}

}  // namespace vornel::lab
