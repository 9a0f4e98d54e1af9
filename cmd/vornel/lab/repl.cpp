#include "cmd/vornel/lab/repl.h"

#include <histedit.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "cmd/vornel/lab/dispatch.h"

namespace vornel::lab {

const std::string kClosingMessage = "\r" + std::string(54, '=') + "\nClosing Vornel REPL";

namespace {

// Bytes between two '\1' take no room on the screen: libedit then knows the
// prompt is four columns wide. libedit drops such bytes at the very end of a
// prompt, so the reset comes before the final blank (which shows no colour).
char* coloredPrompt(EditLine*) {
  static char prompt[] = "\1\x1b[32m\1>>>\1\x1b[0m\1 ";
  return prompt;
}

class TerminalEditor final : public LineEditor {
 public:
  TerminalEditor(EditLine* el, History* history, std::FILE* out) : el_(el), history_(history), out_(out) {}
  ~TerminalEditor() override { static_cast<void>(Close()); }

  Read ReadLine() override {
    interrupted_ = false;
    int count = 0;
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

 private:
  EditLine* el_;
  History* history_;
  std::FILE* out_;
  bool interrupted_ = false;
};

}  // namespace

support::Result<std::unique_ptr<LineEditor>> NewTerminalEditor(std::FILE* in, std::FILE* out, std::FILE* err) {
  EditLine* el = el_init("vornel", in, out, err);
  if (el == nullptr) return support::Fail("failed to open the line editor");
  History* history = history_init();
  if (history == nullptr) {
    el_end(el);
    return support::Fail("failed to open the line editor history");
  }
  HistEvent ev;
  ::history(history, &ev, H_SETSIZE, 1000);
  auto editor = std::make_unique<TerminalEditor>(el, history, out);

  el_set(el, EL_EDITOR, "emacs");
  el_set(el, EL_SIGNAL, 1);
  el_set(el, EL_SAFEREAD, 1);
  el_set(el, EL_PROMPT_ESC, coloredPrompt, '\1');
  el_set(el, EL_HIST, ::history, history);
  el_set(el, EL_CLIENTDATA, static_cast<void*>(editor.get()));
  // While a line is edited ^C reaches the editor as a key rather than as a
  // signal, so it ends the read instead of the process; commands still run
  // with the terminal's usual settings.
  el_set(el, EL_SETTY, "-d", "-isig", nullptr);
  el_set(el, EL_ADDFN, "vornel-interrupt", "end the REPL", &TerminalEditor::onInterrupt);
  el_set(el, EL_BIND, "^C", "vornel-interrupt", nullptr);
  return editor;
}

support::Status REPL(core::Environment& env, LineEditor& editor, std::ostream& out, std::ostream& err) {
  for (;;) {
    LineEditor::Read read = editor.ReadLine();
    if (read.outcome == LineEditor::Outcome::Interrupt || read.outcome == LineEditor::Outcome::EndOfInput) break;
    if (read.outcome == LineEditor::Outcome::Failed) {
      out << "failed to readline: " << read.error.Message() << '\n' << std::flush;
      continue;
    }
    if (read.line.empty()) continue;
    const std::string output = ExecuteLine(env, read.line);
    if (env.Aborted()) break;
    err << output << '\n' << std::flush;
  }
  return env.Close(kClosingMessage);
}

}  // namespace vornel::lab
