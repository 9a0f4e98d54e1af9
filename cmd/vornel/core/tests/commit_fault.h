#pragma once
// Makes system calls of a save's commit fail while it lives: the nth rename,
// removal or folder sync (counted from 1 for each kind, as strace's
// inject=...:when=N counts), with the given errno; several at once for a
// disk that fails twice in a row. The others run as usual.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cmd/vornel/core/save_batch.h"

namespace vornel::core::testing {

enum class CommitStep { Rename, Remove, SyncFolder };

struct StepFault {
  CommitStep step;
  int nth;
  int err;
};

class CommitFault {
 public:
  CommitFault(CommitStep step, int nth, int err) : CommitFault({StepFault{step, nth, err}}) {}
  explicit CommitFault(std::vector<StepFault> faults) {
    saved_ = commitCalls;
    faults_ = std::move(faults);
    seen_[0] = seen_[1] = seen_[2] = 0;
    commitCalls = CommitCalls{
        [](const char* from, const char* to) { return fails(CommitStep::Rename) ? -1 : ::rename(from, to); },
        [](const char* path) { return fails(CommitStep::Remove) ? -1 : ::unlink(path); },
        [](const std::string& dir) { return fails(CommitStep::SyncFolder) ? errno : saved_.syncFolder(dir); },
    };
  }
  CommitFault(const CommitFault&) = delete;
  CommitFault& operator=(const CommitFault&) = delete;
  ~CommitFault() { commitCalls = saved_; }

 private:
  static bool fails(CommitStep step) {
    const int seen = ++seen_[static_cast<int>(step)];
    for (const StepFault& f : faults_) {
      if (f.step == step && f.nth == seen) {
        errno = f.err;
        return true;
      }
    }
    return false;
  }

  static inline CommitCalls saved_{};
  static inline std::vector<StepFault> faults_;
  static inline int seen_[3] = {};
};

}  // namespace vornel::core::testing
