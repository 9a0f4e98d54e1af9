#pragma once
// The journal of a save of several files (SaveBatch, save_batch.h): the
// renames still to do, in order, the index last, then the account files to
// remove. Each rename carries the BLAKE2b-256 digest of the staged content,
// and the last line the digest of every byte above it:
//
//   vornel save journal 2
//   .user-alice.json.tmp-311-1-5f0c2 user-alice.json 3b1f…(64 hex digits)
//   .inventory.json.tmp-311-2-5f0c9 inventory.json 90ac…
//   remove logic-Old.json
//   end 7d02…
//
// Earlier builds wrote "vornel save journal", renames without a digest and
// "end" alone.
//
// A journal left in place is carried out only when it is exactly what a
// save wrote, all checked before anything is renamed or removed:
//   - the checksum, and the lines in a save's order, their staged files made
//     one after the other by one process;
//   - a staged file that is gone counts as renamed only when the ones before
//     it are gone too and its target holds the content it staged; one still
//     there must hold it;
//   - the index the journal puts in place names every account file renamed
//     and none removed; while the old index is still in place, the removals
//     are just the files of the names the new one drops, and every name it
//     adds has its file or a rename; every staged file the save's process
//     made up to the journal is in it.
// A journal of an earlier build has no digests: the files in the folder
// stand in for them. A staged file counted as renamed must have no other
// staged file of its target beside it. An account file that neither index
// names and no line removes was left unnamed before the save (an earlier
// build does so when a removal fails) and stays; while the old index is
// still to be replaced it must be readable to tell so. A journal that fails
// a check keeps the lab shut, with the reason and how to finish or drop it
// by hand, and changes nothing.
#include <span>
#include <string>
#include <string_view>

#include "support/error.h"

namespace vornel::core {

// The journal's name in the lab directory.
inline constexpr std::string_view kSaveJournal = ".save-journal";

// One rename of a journal: the staged file's name in the lab directory, the
// file it replaces there, and JournalDigest of the staged content.
struct JournalRename {
  std::string temporary;
  std::string file;
  std::string digest;
};

// The digest a journal gives a staged file's content: BLAKE2b-256 in lower-
// case hex.
std::string JournalDigest(std::string_view content);

// The text of the journal of these renames (in order, the index last) and
// removals (account file names).
std::string JournalText(std::span<const JournalRename> renames, std::span<const std::string> removals);

// Finishes the save that a killed session left in dir, if any: the renames
// not yet done, then the removals, a sync of the folder, and the journal
// removed. Fails when the journal cannot be read ("failed to finish the
// last save: ..." with the reading error: not a regular file, larger than
// 256 MiB), fails a check above ("failed to finish the last save: D/.save-
// journal is not what a save wrote: REASON; nothing was changed: finish it
// by hand ..."; "... has no checksum (an earlier vornel wrote it) and
// cannot be told from a damaged one: REASON; ..." for an earlier build's
// journal that the checks cannot tell from a damaged one), a rename fails ("... rename PATH: ...") or the journal
// cannot be removed ("... remove D/.save-journal: ...").
support::Status FinishInterruptedSave(const std::string& dir);

}  // namespace vornel::core
