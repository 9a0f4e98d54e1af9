// A save that fails after it happened (its journal in place) is reported as
// saved and left to the next session: run ends with status 1, and the loop
// ends as after a save, with nothing to try again and nothing to undo. The
// failures are put in the commit's system calls, in this process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <sstream>

#include "cmd/vornel/core/environment.h"
#include "cmd/vornel/core/tests/commit_fault.h"
#include "cmd/vornel/core/tests/labdir.h"
#include "cmd/vornel/lab/cli.h"
#include "cmd/vornel/lab/repl.h"

namespace vornel::lab {
namespace {

using core::testing::CommitFault;
using core::testing::CommitStep;
using core::testing::StepFault;
using ::testing::EndsWith;
using ::testing::HasSubstr;

// Lines typed one by one, then the end of input.
class ScriptedEditor final : public LineEditor {
 public:
  explicit ScriptedEditor(std::deque<std::string> lines) : lines_(std::move(lines)) {}
  Read ReadLine() override {
    if (lines_.empty()) return Read{.outcome = Outcome::EndOfInput, .line = {}, .error = {}};
    Read read{.outcome = Outcome::Line, .line = lines_.front(), .error = {}};
    lines_.pop_front();
    return read;
  }
  support::Status Close() override { return {}; }
  std::size_t Unread() const { return lines_.size(); }

 private:
  std::deque<std::string> lines_;
};

class UnfinishedSave : public core::testing::ScratchDir {
 protected:
  std::string saved(const std::string& step) const {
    return "the session was saved, but finishing the save failed: " + step + "; the next session finishes it";
  }
  // The users the next session finds.
  std::vector<std::string> users(const std::string& dir) const {
    auto env = core::LoadEnv(dir);
    EXPECT_TRUE(env) << env.error().Message();
    std::vector<std::string> names;
    if (env) {
      for (const auto& [name, address] : (*env)->Inventory().Users()) names.push_back(name);
    }
    return names;
  }
};

TEST_F(UnfinishedSave, RunEndsWithStatusOneAndTheNextSessionFinishesIt) {
  write(path("f.logic"), "register carol\nregister dave\nexit\n");
  const std::string dir = path("D");
  struct Case {
    std::vector<StepFault> faults;
    std::string failed;  // the step and its reason
  };
  // Every rename after the journal's (carol's file, dave's, the index), the
  // final sync, and a journal that could be neither synced nor removed.
  const Case cases[] = {
      {{{CommitStep::Rename, 2, EIO}}, "rename " + dir + "/user-carol.json: Input/output error"},
      {{{CommitStep::Rename, 3, EIO}}, "rename " + dir + "/user-dave.json: Input/output error"},
      {{{CommitStep::Rename, 4, EIO}}, "rename " + dir + "/inventory.json: Input/output error"},
      {{{CommitStep::SyncFolder, 3, EIO}}, "sync folder " + dir + ": Input/output error"},
      {{{CommitStep::SyncFolder, 2, EIO}, {CommitStep::Remove, 1, EIO}},
       "sync folder " + dir + ": Input/output error, then remove " + dir + "/.save-journal: Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failed);
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(core::InitEnv(dir));
    std::ostringstream out, err;
    const std::string formula = path("f.logic");
    const char* const argv[] = {"vornel", "run", formula.c_str(), "-e", dir.c_str(), "-s"};
    int status = 0;
    {
      CommitFault fault(c.faults);
      status = Main(6, argv, out, err, {});
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out.str(), saved(c.failed) + "\n");
    EXPECT_EQ(users(dir), (std::vector<std::string>{"carol", "dave"}));
    EXPECT_EQ(list(dir), (std::vector<std::string>{".lock", "inventory.json", "user-carol.json", "user-dave.json"}));
  }
}

TEST_F(UnfinishedSave, TheLoopEndsAsAfterASave) {
  const std::string dir = path("D");
  struct Case {
    std::vector<StepFault> faults;
    std::string failed;
  };
  // The second: without an end as after a save, exit! would leave a journal
  // that the next session carries out without the files it names.
  const Case cases[] = {
      {{{CommitStep::Rename, 4, EIO}}, "rename " + dir + "/inventory.json: Input/output error"},
      {{{CommitStep::SyncFolder, 2, EIO}, {CommitStep::Remove, 1, EIO}},
       "sync folder " + dir + ": Input/output error, then remove " + dir + "/.save-journal: Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failed);
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(core::InitEnv(dir));
    std::ostringstream out, err;
    ScriptedEditor editor({"register carol", "register dave", "exit", "exit!"});
    support::Status st;
    {
      auto env = core::LoadEnv(dir);
      ASSERT_TRUE(env);
      (*env)->Activate();
      CommitFault fault(c.faults);
      ::testing::internal::CaptureStderr();
      st = REPL(**env, editor, out, err);
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), kClosingMessage + "\n");
    }
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Message(), saved(c.failed));
    // No offer to try again or to leave unsaved, and no line read after exit.
    EXPECT_THAT(err.str(), EndsWith("'\n"));
    EXPECT_THAT(err.str(), ::testing::Not(HasSubstr("exit")));
    EXPECT_EQ(editor.Unread(), 1u);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(users(dir), (std::vector<std::string>{"carol", "dave"}));
    EXPECT_EQ(list(dir), (std::vector<std::string>{".lock", "inventory.json", "user-carol.json", "user-dave.json"}));
  }
}

}  // namespace
}  // namespace vornel::lab
