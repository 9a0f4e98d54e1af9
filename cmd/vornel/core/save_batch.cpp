#include "cmd/vornel/core/save_batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cmd/vornel/core/filestore.h"
#include "support/invariant.h"
#include "support/readfile.h"
#include "support/replacefile.h"

namespace vornel::core {

namespace {

constexpr std::string_view kJournalHead = "vornel save journal";
constexpr std::string_view kJournalEnd = "end";
constexpr std::string_view kJournalRemove = "remove ";

support::Error writeError(std::string_view step, const std::string& path, int err) {
  return support::Error(fmt::format("{} {}: {}", step, path, std::strerror(err))).Wrap("failed to write file");
}

// The lab files a save writes: the index and the account files.
bool isSavedFile(std::string_view file) {
  return file == "inventory.json" || AccountOfFile(file, "user-") || AccountOfFile(file, "logic-");
}

// One step of a journal: a rename of a staged file, or (no temporary) the
// removal of an account file.
struct Step {
  std::string temporary;
  std::string file;
};

// The steps of a complete journal, in order; nothing for an incomplete or
// foreign one. Each temporary must be the one the file writer makes beside
// that very file, and only account files are removed.
std::optional<std::vector<Step>> readJournal(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kJournalHead) return std::nullopt;
  std::vector<Step> steps;
  while (std::getline(in, line)) {
    if (line == kJournalEnd) return in.peek() == std::char_traits<char>::eof() ? std::optional(steps) : std::nullopt;
    if (line.starts_with(kJournalRemove)) {
      std::string file = line.substr(kJournalRemove.size());
      if (!AccountOfFile(file, "user-") && !AccountOfFile(file, "logic-")) return std::nullopt;
      steps.push_back(Step{"", std::move(file)});
      continue;
    }
    const auto blank = line.find(' ');
    if (blank == std::string::npos) return std::nullopt;
    std::string temporary = line.substr(0, blank), file = line.substr(blank + 1);
    if (!isSavedFile(file) || !temporary.starts_with(fmt::format(".{}.tmp-", file)) ||
        !support::IsReplaceTemporary(temporary)) {
      return std::nullopt;
    }
    steps.push_back(Step{std::move(temporary), std::move(file)});
  }
  return std::nullopt;
}

// A file the index no longer names: one that cannot be removed stays, and
// the next session names it in a warning.
void removeFile(const std::string& path) { ::unlink(path.c_str()); }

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
  staged_.push_back(Staged{std::move(*temporary), std::move(file)});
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
  std::string journal = fmt::format("{}\n", kJournalHead);
  for (const Staged& s : staged_) {
    journal += fmt::format("{} {}\n", s.temporary.substr(s.temporary.rfind('/') + 1), s.file);
  }
  for (const std::string& file : removed_) journal += fmt::format("{}{}\n", kJournalRemove, file);
  journal += fmt::format("{}\n", kJournalEnd);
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

support::Status FinishInterruptedSave(const std::string& dir) {
  const std::string journalPath = labFilename(dir, std::string(kSaveJournal));
  auto text = support::ReadWholeFileNamed(journalPath, kMaxLabFileBytes);
  if (!text) {
    if (!PathExists(journalPath)) return {};
    return std::unexpected(text.error().Wrap("failed to finish the last save"));
  }
  if (const auto steps = readJournal(*text)) {
    for (const auto& [temporary, file] : *steps) {
      const std::string from = labFilename(dir, temporary), to = labFilename(dir, file);
      if (temporary.empty()) {
        removeFile(to);
        continue;
      }
      // A staged file that is gone was renamed before the session stopped.
      if (!PathExists(from)) continue;
      if (::rename(from.c_str(), to.c_str()) != 0) {
        return support::Failf("failed to finish the last save: rename {}: {}", to, std::strerror(errno));
      }
    }
    if (const int err = support::SyncFolder(dir); err != 0) {
      return support::Failf("failed to finish the last save: sync folder {}: {}", dir, std::strerror(err));
    }
  }
  // A journal left in place would be carried out again later, over saves
  // made since: its removals would take files registered anew.
  if (commitCalls.unlink(journalPath.c_str()) != 0 && errno != ENOENT) {
    return support::Failf("failed to finish the last save: remove {}: {}", journalPath, std::strerror(errno));
  }
  return {};
}

}  // namespace vornel::core
