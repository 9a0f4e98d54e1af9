#pragma once
// Writing a whole file so that a crash or a failed write mid-way leaves
// either the old file or the new one, never a torn one: the text goes to a
// new temporary file beside the target, is made durable, and is renamed over
// the target. The temporary file never outlives a failure.
#include <sys/types.h>

#include <expected>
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
// "rename") and the system's error number.
struct FileFault {
  std::string_view step;
  int code = 0;
  // The system's text alone ("No such file or directory").
  std::string Message() const;
};

// Writes text as the whole file at path, created or replaced.
std::expected<void, FileFault> ReplaceFile(const std::string& path, std::string_view text, FileMode mode);

}  // namespace support
