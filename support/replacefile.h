#pragma once
// Writing a whole file so that a crash or a failed write mid-way leaves
// either the old file or the new one, never a torn one: the text goes to a
// new temporary file beside the target, is made durable, and is renamed over
// the target; the folder is then made durable too, so once ReplaceFile
// returns the new file survives a crash, and files replaced one after the
// other reach the disk in that order. The temporary file never outlives a
// failure; only a process killed mid-write leaves one behind, which
// IsReplaceTemporary recognises.
#include <sys/types.h>

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace support {

// The permission bits of the file that ReplaceFile leaves at its path.
struct FileMode {
  // Always these bits, whatever stood at the path before and whatever the
  // umask says: files that belong to the program alone.
  static constexpr FileMode Exactly(mode_t bits) { return FileMode{true, bits}; }
  // As an ordinary overwrite in place would have it: an existing file keeps
  // its mode and must be writable by the user (else EACCES, step "open"); a
  // new file gets 0666 less the umask. A symbolic link at the path counts as
  // nothing: it is replaced, never followed.
  static constexpr FileMode LikeOverwrite() { return FileMode{false, 0}; }

  bool exact;
  mode_t bits;
};

// A failed step ("stat", "open", "chmod", "write", "sync", "close",
// "rename", "sync folder") and the system's error number. After a failed
// "sync folder" the new file is in place but may not survive a crash.
struct FileFault {
  std::string_view step;
  int code = 0;
  // The system's text alone ("No such file or directory").
  std::string Message() const;
};

// Writes all of text to the open file: 0, or the errno of the failed write.
int WriteAll(int fd, std::string_view text);

// Writes text as the whole file at path, created or replaced.
std::expected<void, FileFault> ReplaceFile(const std::string& path, std::string_view text, FileMode mode);

// Writes the file's bytes to the open file, in as many writes as it likes
// (WriteAll): 0, or the errno of the failed write.
using FileBody = std::function<int(int fd)>;

// As above, the bytes written by body: a large file need not stand whole
// in memory first.
std::expected<void, FileFault> ReplaceFile(const std::string& path, const FileBody& body, FileMode mode);

// The first half of ReplaceFile, for a caller that renames several files
// together: text goes to a new temporary file beside path and is made
// durable; path itself is untouched. Answers the temporary file's path; on
// failure no temporary file is left.
std::expected<std::string, FileFault> StageFile(const std::string& path, std::string_view text, FileMode mode);

// Makes a folder's entries durable (renames, removals): 0, or the errno.
// The empty folder is the current one. Filesystems that cannot sync a folder
// count as done.
int SyncFolder(const std::string& dir);

// Whether a file name (without folder) is that of a temporary file of
// ReplaceFile: ".<name>.tmp-<pid>-<n>-<hex>".
bool IsReplaceTemporary(std::string_view name);

}  // namespace support
