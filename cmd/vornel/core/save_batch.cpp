#include "cmd/vornel/core/save_batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cmd/vornel/core/filestore.h"
#include "cmd/vornel/core/save_journal.h"
#include "support/invariant.h"
#include "support/replacefile.h"

namespace vornel::core {

namespace {

support::Error writeError(std::string_view step, const std::string& path, int err) {
  return support::Error(fmt::format("{} {}: {}", step, path, std::strerror(err))).Wrap("failed to write file");
}

// The lab files a save writes: the index and the account files.
bool isSavedFile(std::string_view file) {
  return file == "inventory.json" || AccountOfFile(file, "user-") || AccountOfFile(file, "logic-");
}

// A failed step of a commit that has happened.
std::unexpected<support::Error> unfinished(std::string_view step, const std::string& path, int err,
                                           std::string_view after) {
  return support::Fail(
      support::Error(ErrSaveUnfinished, fmt::format("{} {}: {}{}", step, path, std::strerror(err), after)));
}

}  // namespace

CommitCalls commitCalls{::rename, ::unlink, support::SyncFolder};

bool IsStagedFile(std::string_view file) {
  if (!support::IsReplaceTemporary(file)) return false;
  const std::string_view target = file.substr(1, file.rfind(".tmp-") - 1);
  return isSavedFile(target) || target == kSaveJournal;
}

SaveBatch::~SaveBatch() {
  for (const Staged& s : staged_) ::unlink(s.temporary.c_str());
}

support::Status SaveBatch::Stage(const std::string& path, std::string_view text) {
  std::string file = path.substr(path.rfind('/') + 1);
  support::Check(labFilename(dir_, file) == path, "a staged file outside the lab directory");
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return support::Fail(writeError("rename", path, EISDIR));
  // The mode is set explicitly: lab files hold state that is the owner's
  // alone, whatever the process umask says.
  auto temporary = support::StageFile(path, text, support::FileMode::Exactly(0600));
  if (!temporary) return support::Fail(writeError(temporary.error().step, path, temporary.error().code));
  staged_.push_back(Staged{std::move(*temporary), std::move(file), JournalDigest(text)});
  return {};
}

void SaveBatch::Remove(const std::string& path) {
  std::string file = path.substr(path.rfind('/') + 1);
  support::Check(labFilename(dir_, file) == path, "a removed file outside the lab directory");
  support::Check(AccountOfFile(file, "user-") || AccountOfFile(file, "logic-"), "a removed file that is no account's");
  removed_.push_back(std::move(file));
}

support::Status SaveBatch::Commit() {
  if (staged_.empty() && removed_.empty()) return {};
  // A journal left by an earlier commit whose rename failed is finished
  // first, so that it can never replay over this one.
  if (auto st = FinishInterruptedSave(dir_); !st) return st;
  if (staged_.size() == 1 && removed_.empty()) {
    const std::string path = labFilename(dir_, staged_.front().file);
    // Should the rename fail, the destructor removes the staged file.
    if (commitCalls.rename(staged_.front().temporary.c_str(), path.c_str()) != 0) {
      return support::Fail(writeError("rename", path, errno));
    }
    staged_.clear();
    // The file is in place, if perhaps not yet on disk.
    if (const int err = commitCalls.syncFolder(dir_); err != 0) return unfinished("sync folder", dir_, err, "");
    return {};
  }

  // The staged files must be on disk under their names before a journal
  // names them.
  if (const int err = commitCalls.syncFolder(dir_); err != 0) {
    return support::Fail(writeError("sync folder", dir_, err));
  }
  std::vector<JournalRename> renames;
  for (const Staged& s : staged_) {
    renames.push_back(JournalRename{s.temporary.substr(s.temporary.rfind('/') + 1), s.file, s.digest});
  }
  const std::string journal = JournalText(renames, removed_);
  const std::string journalPath = labFilename(dir_, std::string(kSaveJournal));
  // Written whole beside its place and renamed there, so that it is either
  // absent or complete.
  auto temporary = support::StageFile(journalPath, journal, support::FileMode::Exactly(0600));
  if (!temporary) return support::Fail(writeError(temporary.error().step, journalPath, temporary.error().code));
  if (commitCalls.rename(temporary->c_str(), journalPath.c_str()) != 0) {
    const int err = errno;
    ::unlink(temporary->c_str());
    return support::Fail(writeError("rename", journalPath, err));
  }

  // The save has happened: what is left of it is the next session's to
  // finish should a step fail or this one stop.
  constexpr std::string_view kFinishedLater = "; the next session finishes it";
  std::optional<support::Status> failed;
  if (const int err = commitCalls.syncFolder(dir_); err != 0) {
    // The journal may not last, so the save is undone: without the journal
    // its staged files rename nothing.
    if (commitCalls.unlink(journalPath.c_str()) == 0 || errno == ENOENT) {
      return support::Fail(writeError("sync folder", journalPath, err));
    }
    // A journal that stays is carried out by the next session, staged files
    // or not: the save is completed from it here, so that the next session
    // finds it whole.
    const int removeErr = errno;
    failed = unfinished("sync folder", dir_, err,
                        fmt::format(", then remove {}: {}{}", journalPath, std::strerror(removeErr), kFinishedLater));
  }
  const std::vector<Staged> staged = std::move(staged_);
  staged_.clear();
  for (const Staged& s : staged) {
    const std::string path = labFilename(dir_, s.file);
    // Stopping at the first failure keeps the index, renamed last, from
    // naming a file that is not in place.
    if (commitCalls.rename(s.temporary.c_str(), path.c_str()) != 0) {
      if (failed) return *failed;
      return unfinished("rename", path, errno, kFinishedLater);
    }
  }
  for (const std::string& file : removed_) {
    const std::string path = labFilename(dir_, file);
    if (commitCalls.unlink(path.c_str()) != 0 && errno != ENOENT && !failed) {
      failed = unfinished("remove", path, errno, kFinishedLater);
    }
  }
  if (const int err = commitCalls.syncFolder(dir_); err != 0 && !failed) {
    failed = unfinished("sync folder", dir_, err, kFinishedLater);
  }
  if (failed) return *failed;
  // A journal that outlives this removal names steps already done.
  ::unlink(journalPath.c_str());
  return {};
}

}  // namespace vornel::core
