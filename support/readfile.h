#pragma once
// Reading a whole file, failing with the system's text alone ("No such file
// or directory", "Permission denied") so that each caller adds its own
// context. Only a regular file is read: a folder, a FIFO or a device is
// refused before anything could wait on it.
#include <cstddef>
#include <limits>
#include <string>

#include "support/error.h"

namespace support {

// The kinds of ReadWholeFile's failures whose message names the file; the
// others carry the system's text alone.
inline constexpr Sentinel ErrNotRegularFile{"not a regular file"};
inline constexpr Sentinel ErrFileTooLarge{"file too large"};

// The file's bytes. Fails with "<path> is not a regular file" for anything
// but a regular file (links are followed; ErrNotRegularFile), and with
// "<path> is larger than <limit>" when it holds more than maxBytes
// (ErrFileTooLarge).
Result<std::string> ReadWholeFile(const std::string& path,
                                  std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

// Whether the file at path could be read by ReadWholeFile as to its kind
// and size, without opening it: the same two failures naming the file, or
// the system's text alone when it cannot be looked at ("No such file or
// directory" among them).
Status CheckFileKind(const std::string& path, std::size_t maxBytes);

// As ReadWholeFile, with every failure naming the file: the system's text
// comes after "read <path>: ".
Result<std::string> ReadWholeFileNamed(const std::string& path, std::size_t maxBytes);

// A byte count as the messages above write it: "8 MiB", "1 KiB", "100
// bytes".
std::string ByteSizeText(std::size_t bytes);

}  // namespace support
