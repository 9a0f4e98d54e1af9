#include "cmd/vornel/core/save_journal.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "cmd/vornel/core/filestore.h"
#include "cmd/vornel/core/inventory.h"
#include "cmd/vornel/core/save_batch.h"
#include "common/crypto/hash.h"
#include "support/format.h"
#include "support/readfile.h"
#include "support/replacefile.h"

namespace vornel::core {

namespace {

constexpr std::string_view kHead = "vornel save journal 2";
// An earlier build's head: its renames carry no digest, its end no checksum.
constexpr std::string_view kUncheckedHead = "vornel save journal";
constexpr std::string_view kEnd = "end";
constexpr std::string_view kRemove = "remove ";
constexpr std::string_view kIndex = "inventory.json";
constexpr std::string_view kTemporaryMark = ".tmp-";

constexpr std::string_view kByHand =
    "nothing was changed: finish it by hand (its renames in order, then its removals) and remove it, or remove it "
    "to drop that save";

// A check that a journal without digests fails, though an earlier build may
// have written it so: what the digests would have told is not at hand.
constexpr support::Sentinel kCannotTell{"cannot be told from a damaged journal"};

bool isDigest(std::string_view s) {
  return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// No file system has longer file names; nor are longer ones ever quoted.
constexpr std::size_t kMaxFileNameBytes = 255;

bool isAccountFile(std::string_view file) {
  return file.size() <= kMaxFileNameBytes && (AccountOfFile(file, "user-") || AccountOfFile(file, "logic-"));
}

// The file a staged file's name is made for: ".user-a.json.tmp-…" gives
// user-a.json.
std::string_view targetOf(std::string_view temporary) {
  return temporary.substr(1, temporary.rfind(kTemporaryMark) - 1);
}

// The process that made a staged file and its count of files made:
// ".user-a.json.tmp-PID-N-STAMP".
struct Maker {
  std::uint64_t pid = 0;
  std::uint64_t count = 0;
};
std::optional<Maker> makerOf(std::string_view temporary) {
  std::string_view rest = temporary.substr(temporary.rfind(kTemporaryMark) + kTemporaryMark.size());
  auto field = [&rest](std::uint64_t& out) {
    const char* end = rest.data() + rest.size();
    const auto [stop, ec] = std::from_chars(rest.data(), end, out);
    if (ec != std::errc() || stop == end || *stop != '-') return false;
    rest.remove_prefix(static_cast<std::size_t>(stop - rest.data()) + 1);
    return true;
  };
  Maker m;
  if (!field(m.pid) || !field(m.count)) return std::nullopt;
  return m;
}

struct Rename {
  std::size_t line;  // counted from 1
  std::string temporary;
  std::string file;
  std::string digest;  // empty without digests
};

struct Removal {
  std::size_t line;
  std::string file;
};

struct Journal {
  bool checked = false;  // with digests and checksum
  std::vector<Rename> renames;
  std::vector<Removal> removals;

  bool installsIndex() const { return !renames.empty() && renames.back().file == kIndex; }
};

// The journal in text, when its lines are those a save writes, in a save's
// order; else the reason.
support::Result<Journal> parseJournal(std::string_view text) {
  // Every line a save writes ends with a newline.
  if (!text.ends_with('\n')) return support::Fail("its last line is cut short");
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t newline = text.find('\n', at);
    lines.push_back(text.substr(at, newline - at));
    at = newline + 1;
  }
  const auto foreign = [](std::size_t line) { return support::Failf("line {} is not one a save writes", line); };
  Journal j;
  j.checked = lines.front() == kHead;
  if (!j.checked && lines.front() != kUncheckedHead) return foreign(1);
  const std::string_view last = lines.back();
  if (j.checked) {
    if (lines.size() < 2 || !last.starts_with("end ") || !isDigest(last.substr(4))) {
      return support::Fail("its last line is not its checksum");
    }
    if (JournalDigest(text.substr(0, text.size() - last.size() - 1)) != last.substr(4)) {
      return support::Fail("its checksum does not match its lines");
    }
  } else if (lines.size() < 2 || last != kEnd) {
    return support::Fail("its last line is not \"end\"");
  }

  std::set<std::string, std::less<>> named;
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::size_t number = i + 1;
    std::string_view file, temporary, digest;
    if (line.starts_with(kRemove)) {
      file = line.substr(kRemove.size());
      if (!isAccountFile(file)) return foreign(number);
    } else {
      // "STAGED FILE", and " DIGEST" with digests.
      const auto blank = line.find(' ');
      if (blank == std::string_view::npos) return foreign(number);
      temporary = line.substr(0, blank);
      file = line.substr(blank + 1);
      if (j.checked) {
        const auto second = file.find(' ');
        if (second == std::string_view::npos) return foreign(number);
        digest = file.substr(second + 1);
        file = file.substr(0, second);
        if (!isDigest(digest)) return foreign(number);
      }
      if ((file != kIndex && !isAccountFile(file)) || temporary.size() > kMaxFileNameBytes ||
          !support::IsReplaceTemporary(temporary) || targetOf(temporary) != file || !makerOf(temporary)) {
        return foreign(number);
      }
    }
    if (!named.emplace(file).second) return support::Failf("line {} names {} a second time", number, file);
    if (temporary.empty()) {
      j.removals.push_back(Removal{number, std::string(file)});
      continue;
    }
    // Staged one after the other by one process, the index last, and
    // renamed before any removal.
    if (!j.removals.empty() || j.installsIndex()) return support::Failf("line {} is out of a save's order", number);
    if (!j.renames.empty()) {
      const Rename& before = j.renames.back();
      const Maker was = *makerOf(before.temporary), is = *makerOf(temporary);
      if (is.pid != was.pid || is.count <= was.count) {
        return support::Failf("line {} names a staged file that was not made after that of line {}", number,
                              before.line);
      }
    }
    j.renames.push_back(Rename{number, std::string(temporary), std::string(file), std::string(digest)});
  }
  if (j.renames.empty() && j.removals.empty()) return support::Fail("it names no step");
  if (!j.removals.empty() && !j.installsIndex()) {
    return support::Failf("line {} removes {}, but no new index is put in place", j.removals.front().line,
                          j.removals.front().file);
  }
  return j;
}

// The names in the lab directory.
std::vector<std::string> folderNames(const std::string& dir) {
  std::vector<std::string> names;
  DIR* folder = ::opendir(dir.empty() ? "." : dir.c_str());
  if (folder == nullptr) return names;
  while (const dirent* entry = ::readdir(folder)) names.emplace_back(entry->d_name);
  ::closedir(folder);
  std::sort(names.begin(), names.end());
  return names;
}

// How many of the journal's renames were done: a save renames in order, so
// the first ones, whose staged files are gone, each target holding what it
// staged. A staged file still there must hold it too. (Without digests,
// checkIndex looks further.)
support::Result<std::size_t> renamesDone(const std::string& dir, const Journal& j) {
  std::size_t done = 0;
  for (std::size_t i = 0; i < j.renames.size(); ++i) {
    const Rename& r = j.renames[i];
    const std::string from = labFilename(dir, r.temporary), to = labFilename(dir, r.file);
    const std::string at = fmt::format("line {}", r.line);
    if (EntryExists(from)) {
      if (!j.checked) {
        if (auto st = support::CheckFileKind(from, kMaxLabFileBytes); !st) return std::unexpected(st.error().Wrap(at));
        continue;
      }
      auto content = support::ReadWholeFileNamed(from, kMaxLabFileBytes);
      if (!content) return std::unexpected(content.error().Wrap(at));
      if (JournalDigest(*content) != r.digest) return support::Failf("{}: {} is not what was staged", at, r.temporary);
      continue;
    }
    if (done != i) {
      return support::Failf("{}: {} is gone, but the staged file of line {} is not", at, r.temporary,
                            j.renames[done].line);
    }
    ++done;
    if (!PathExists(to)) return support::Failf("{}: {} is gone, and so is {}", at, r.temporary, r.file);
    if (!j.checked) continue;
    auto content = support::ReadWholeFileNamed(to, kMaxLabFileBytes);
    if (!content) return std::unexpected(content.error().Wrap(at));
    if (JournalDigest(*content) != r.digest) {
      return support::Failf("{}: {} is gone, but {} does not hold what was staged", at, r.temporary, r.file);
    }
  }
  return done;
}

// Whether the index names the account file.
bool names(const Inventory& index, std::string_view file) {
  if (const auto user = AccountOfFile(file, "user-")) return index.UserExists(*user);
  if (const auto logic = AccountOfFile(file, "logic-")) return index.LogicExists(*logic);
  return false;
}

// The journal's steps against the index it puts in place (and, while the
// index in place is the old one, that one) and the files in the folder.
support::Status checkIndex(const std::string& dir, const Journal& j, std::size_t done,
                           const std::vector<std::string>& folder) {
  const bool indexPending = j.installsIndex() && done < j.renames.size();
  const std::string installedFile = indexPending ? j.renames.back().temporary : std::string(kIndex);
  Inventory installed;
  if (auto st = installed.Load(dir, labFilename(dir, installedFile)); !st) {
    return std::unexpected(
        st.error().Wrap(fmt::format("the index it puts in place, {}, cannot be read", installedFile)));
  }
  std::set<std::string, std::less<>> pending, removed;
  for (std::size_t i = 0; i < j.renames.size(); ++i) {
    const Rename& r = j.renames[i];
    if (r.file != kIndex && !names(installed, r.file)) {
      return support::Failf("line {} renames {}, which the index it puts in place does not name", r.line, r.file);
    }
    if (i >= done) pending.insert(r.file);
  }
  for (const Removal& r : j.removals) {
    if (names(installed, r.file)) {
      return support::Failf("line {} removes {}, which the index it puts in place names", r.line, r.file);
    }
    removed.insert(r.file);
  }
  std::vector<std::string> accountFiles;
  for (const std::string& name : folder) {
    if (isAccountFile(name) && PathExists(labFilename(dir, name))) accountFiles.push_back(name);
  }

  // Until the new index is in place, the old one tells what the save
  // changed: it removes the files of the names it drops, no other and all
  // of them, and has the file of every name it adds.
  Inventory old;
  const bool oldRead = indexPending && old.Load(dir);
  if (oldRead) {
    for (const Removal& r : j.removals) {
      if (PathExists(labFilename(dir, r.file)) && !names(old, r.file)) {
        return support::Failf("line {} removes {}, which the index in place does not name", r.line, r.file);
      }
    }
    for (const std::string& name : accountFiles) {
      if (names(old, name) && !names(installed, name) && !removed.contains(name)) {
        return support::Failf("{} leaves the index, but no line removes it", name);
      }
    }
    const auto present = [&](std::string_view kind, const auto& table) -> support::Status {
      for (const auto& [name, id] : table) {
        const std::string file = fmt::format("{}-{}.json", kind, name);
        if (!pending.contains(file) && !PathExists(labFilename(dir, file)) && !names(old, file)) {
          return support::Failf("the index it puts in place names {}, but no line renames it and it is not there",
                                file);
        }
      }
      return {};
    };
    if (auto st = present("user", installed.Users()); !st) return st;
    if (auto st = present("logic", installed.Logics()); !st) return st;
  }

  // The staged files that the journal's process made up to its last one
  // and the journal's own (made next) are all the save's, and so all in the
  // journal; the process may have staged more since, for a later save.
  if (!j.renames.empty()) {
    const Maker last = *makerOf(j.renames.back().temporary);
    std::set<std::string_view> journaled;
    for (const Rename& r : j.renames) journaled.insert(r.temporary);
    for (const std::string& name : folder) {
      if (!support::IsReplaceTemporary(name) || journaled.contains(name)) continue;
      const auto made = makerOf(name);
      const std::string_view target = targetOf(name);
      if (made && made->pid == last.pid && made->count <= last.count + 1 &&
          (target == kIndex || isAccountFile(target))) {
        return support::Failf("{} was staged by the same save, but no line renames it", name);
      }
    }
  }
  if (j.checked) return {};

  // Without digests, a staged name changed since is told from a rename
  // made by the staged file of its target still there.
  for (std::size_t i = 0; i < done; ++i) {
    const Rename& r = j.renames[i];
    for (const std::string& name : folder) {
      if (support::IsReplaceTemporary(name) && targetOf(name) == r.file) {
        return support::Fail(support::Error(
            kCannotTell, fmt::format("line {}: {} is gone, but {} is there", r.line, r.temporary, name)));
      }
    }
  }
  // An account file that no line removes and neither index names was
  // there, unnamed, before the save began (an earlier build leaves one when
  // a removal fails): it stays, and the opening names it. While the old
  // index is in place it tells such a file from one whose removal line was
  // lost (above). Once the new one is in place nothing does, and finishing
  // leaves either where it is. An old index still to be replaced that
  // cannot be read tells nothing.
  if (!indexPending || oldRead) return {};
  for (const std::string& name : accountFiles) {
    if (!names(installed, name) && !removed.contains(name)) {
      return support::Fail(support::Error(
          kCannotTell, fmt::format("{} is not named by the index it puts in place, and no line removes it", name)));
    }
  }
  return {};
}

}  // namespace

std::string JournalDigest(std::string_view content) {
  return support::HexEncode(
      common::crypto::Blake2b256(std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size())));
}

std::string JournalText(std::span<const JournalRename> renames, std::span<const std::string> removals) {
  std::string text = fmt::format("{}\n", kHead);
  for (const JournalRename& r : renames) text += fmt::format("{} {} {}\n", r.temporary, r.file, r.digest);
  for (const std::string& file : removals) text += fmt::format("{}{}\n", kRemove, file);
  text += fmt::format("{} {}\n", kEnd, JournalDigest(text));
  return text;
}

support::Status FinishInterruptedSave(const std::string& dir) {
  const std::string journalPath = labFilename(dir, kSaveJournal);
  auto text = support::ReadWholeFileNamed(journalPath, kMaxLabFileBytes);
  if (!text) {
    if (!PathExists(journalPath)) return {};
    return std::unexpected(text.error().Wrap("failed to finish the last save"));
  }
  // Every check before any step: a journal that fails one changes nothing.
  auto journal = parseJournal(*text);
  std::size_t done = 0;
  support::Status checked;
  if (!journal) {
    checked = support::Fail(journal.error());
  } else {
    const std::vector<std::string> folder = folderNames(dir);
    auto renamed = renamesDone(dir, *journal);
    if (!renamed) {
      checked = support::Fail(renamed.error());
    } else {
      done = *renamed;
      checked = checkIndex(dir, *journal, done, folder);
    }
  }
  if (!checked) {
    const std::string_view what = checked.error().Is(kCannotTell)
                                      ? "has no checksum (an earlier vornel wrote it) and cannot be told from a "
                                        "damaged one"
                                      : "is not what a save wrote";
    return support::Failf("failed to finish the last save: {} {}: {}; {}", journalPath, what, checked.error().Message(),
                          kByHand);
  }

  for (std::size_t i = done; i < journal->renames.size(); ++i) {
    const std::string from = labFilename(dir, journal->renames[i].temporary);
    const std::string to = labFilename(dir, journal->renames[i].file);
    if (::rename(from.c_str(), to.c_str()) != 0) {
      return support::Failf("failed to finish the last save: rename {}: {}", to, std::strerror(errno));
    }
  }
  // A file that cannot be removed stays, and the opening names it in a
  // warning: the index no longer does.
  for (const Removal& r : journal->removals) ::unlink(labFilename(dir, r.file).c_str());
  if (const int err = support::SyncFolder(dir); err != 0) {
    return support::Failf("failed to finish the last save: sync folder {}: {}", dir, std::strerror(err));
  }
  // A journal left in place would be carried out again later, over saves
  // made since.
  if (commitCalls.unlink(journalPath.c_str()) != 0 && errno != ENOENT) {
    return support::Failf("failed to finish the last save: remove {}: {}", journalPath, std::strerror(errno));
  }
  return {};
}

}  // namespace vornel::core
