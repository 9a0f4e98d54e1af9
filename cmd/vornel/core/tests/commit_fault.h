#pragma once
// Makes one system call of a save's commit fail while it lives: the nth
// rename, removal or folder sync (counted from 1 for each kind, as strace's
// inject=...:when=N counts), with the given errno. The others run as usual.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "cmd/vornel/core/save_batch.h"

namespace vornel::core::testing {

enum class CommitStep { Rename, Remove, SyncFolder };

class CommitFault {
 public:
  CommitFault(CommitStep step, int nth, int err) {
    saved_ = commitCalls;
    step_ = step;
    nth_ = nth;
    err_ = err;
    seen_[0] = seen_[1] = seen_[2] = 0;
    commitCalls = CommitCalls{
        [](const char* from, const char* to) { return fails(CommitStep::Rename) ? -1 : ::rename(from, to); },
        [](const char* path) { return fails(CommitStep::Remove) ? -1 : ::unlink(path); },
        [](const std::string& dir) { return fails(CommitStep::SyncFolder) ? err_ : saved_.syncFolder(dir); },
    };
  }
  CommitFault(const CommitFault&) = delete;
  CommitFault& operator=(const CommitFault&) = delete;
  ~CommitFault() { commitCalls = saved_; }

 private:
  static bool fails(CommitStep step) {
    if (++seen_[static_cast<int>(step)] != nth_ || step != step_) return false;
    errno = err_;
    return true;
  }

  static inline CommitCalls saved_{};
  static inline CommitStep step_{};
  static inline int nth_ = 0;
  static inline int err_ = 0;
  static inline int seen_[3] = {};
};

}  // namespace vornel::core::testing
