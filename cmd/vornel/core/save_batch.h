#pragma once
// A save of several lab files that happens whole or not at all, whenever the
// process is killed:
//
//   1. Stage: each new file is written beside its target as a temporary
//      file ("." NAME ".tmp-…") and made durable; the targets are untouched.
//   2. Journal: ".save-journal" names each rename still to do, in order,
//      with the digest of its staged content, then each file to remove,
//      and ends with a checksum (save_journal.h); it is written through a
//      temporary file and a rename, so it is either absent or complete.
//      From here the save has happened, once the folder is synced: should
//      that sync fail the journal is removed and the save undone, and if the
//      journal cannot be removed either the save goes on from it.
//   3. The renames, the index last; then the removals, so that no file goes
//      while an index in place names it; then the folder is synced and the
//      journal removed. A step of these that fails leaves the journal for
//      the next session to finish with.
//
// A session that opens the lab first finishes what a killed save left
// (FinishInterruptedSave, save_journal.h), after checking that the journal
// is what a save wrote; the staged files go with the other leftovers. A
// save of one file and no removal needs no journal: its one rename is
// atomic, and once it is done the save has happened.
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace vornel::core {

// The kind of a commit's failure once the save has happened (its journal,
// or its one file, in place): the lab holds the new save, or will once the
// next session finished it. The message is the step and its reason:
// "rename D/user-k1.json: Input/output error; the next session finishes
// it" ("sync folder D: ..." for a save of one file, which leaves nothing to
// finish; "sync folder D: ..., then remove D/.save-journal: ...; the next
// session finishes it" for a journal that could be neither synced nor
// removed).
inline constexpr support::Sentinel ErrSaveUnfinished{"the session was saved, but finishing the save failed"};

// The system calls with which a commit puts its files in place: renames,
// removals and folder syncs, each answering as the system does (-1 and
// errno; SyncFolder its errno). Tests swap them to make one step fail.
struct CommitCalls {
  int (*rename)(const char* from, const char* to);
  int (*unlink)(const char* path);
  int (*syncFolder)(const std::string& dir);
};
extern CommitCalls commitCalls;

class SaveBatch {
 public:
  explicit SaveBatch(std::string dir) : dir_(std::move(dir)) {}
  SaveBatch(const SaveBatch&) = delete;
  SaveBatch& operator=(const SaveBatch&) = delete;
  // Removes the staged files of a batch that was not committed.
  ~SaveBatch();

  // Writes text beside the file at path, a file of the lab directory (mode
  // 0600), and makes it durable; the file itself is untouched until Commit.
  // Failures read "failed to write file: STEP PATH: ..."; a folder where the
  // file belongs is refused here (step "rename"), since no rename could
  // replace it.
  support::Status Stage(const std::string& path, std::string_view text);

  // Removes the file at path, an account file of the lab directory, once
  // every staged file is in place.
  void Remove(const std::string& path);

  // Puts every staged file in its place, in the order staged, then makes
  // the removals. Fails like Stage, naming the journal or the file whose
  // step failed, when nothing changed: a failure before the journal is in
  // place (or, for one file, before its rename) changes no file. A failure
  // after that is of kind ErrSaveUnfinished: the steps left stay in the
  // journal for the next session to do (a removal the next session cannot
  // make either leaves the file, which the index no longer names).
  support::Status Commit();

 private:
  struct Staged {
    std::string temporary;  // path
    std::string file;       // name in the lab directory
    std::string digest;     // of its content, for the journal
  };

  std::string dir_;
  std::vector<Staged> staged_;
  std::vector<std::string> removed_;  // names in the lab directory
};

// Whether a file name (without folder) is that of a file a save stages: the
// temporary of the index, of an account file or of the journal
// (".inventory.json.tmp-311-2-5f0c9").
bool IsStagedFile(std::string_view file);

}  // namespace vornel::core
