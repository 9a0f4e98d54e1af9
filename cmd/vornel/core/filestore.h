#pragma once
// The files of a lab directory: JSON documents with one tab of indentation
// per level, written with permissions 0600 by a SaveBatch (save_batch.h),
// so a save killed at any moment leaves either the old files or the new
// ones, never a torn one nor a mix.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engineio/json.h"
#include "support/error.h"

namespace vornel::core {

inline constexpr support::Sentinel ErrMissingFile{"file missing"};
// The kind of loadFile's failures where the file was read but its content is
// not a valid document (as opposed to a failed read).
inline constexpr support::Sentinel ErrUndecodableFile{"failed to decode file"};

// The largest file the lab reads: its index, an account file, a save
// journal or a manifest. Far above any real lab's, and low enough that
// reading one never takes the host's memory.
inline constexpr std::size_t kMaxLabFileBytes = std::size_t{256} << 20;

// True unless the file system reports that nothing exists at path (other
// failures count as existing).
bool PathExists(const std::string& path);
// As PathExists, without following a symbolic link at path: a dangling
// link exists.
bool EntryExists(const std::string& path);

// Whether name may become part of a file name: one or more letters, digits
// and "_". Anything else (separators, dots, blanks) could reach outside the
// lab directory.
bool IsIdentifierName(std::string_view name);

// The longest account name in bytes. Its file name gains a prefix, a suffix
// and, while written, a temporary decoration, and must stay within the 255
// bytes that file systems allow.
inline constexpr std::size_t kMaxNameBytes = 200;

// Whether name may name an account of the given kind ("user", "logic"):
// "invalid user name 'NAME'" when it is not identifier-shaped, "user name is
// too long (N bytes, at most 200)" past kMaxNameBytes.
support::Status CheckAccountName(std::string_view kind, std::string_view name);

// A file of the lab directory dir.
std::string labFilename(const std::string& dir, std::string_view file);

// The account files of a lab directory. The name must be identifier-shaped
// (checked by the callers).
std::string userFilename(const std::string& dir, std::string_view name);
std::string logicFilename(const std::string& dir, std::string_view name);
std::string inventoryFilename(const std::string& dir);

// The name in an account file name with that prefix ("user-", "logic-"):
// "user-alice.json" gives alice; anything else, nothing.
std::optional<std::string_view> AccountOfFile(std::string_view file, std::string_view prefix);

// Reads the whole file at path and hands its JSON to decode: ErrMissingFile
// when nothing exists there, else "failed to read file: ..." (also "PATH is
// not a regular file" and "PATH is larger than 256 MiB", kMaxLabFileBytes)
// or "failed to decode file: ..." (bad JSON or decode's error; of kind
// ErrUndecodableFile). On success the text read is kept in text when it is
// not null.
support::Status loadFile(const std::string& path, const std::function<support::Status(const engineio::Json&)>& decode,
                         std::string* text = nullptr);

// The JSON text of a lab file holding j.
std::string encodeFile(const engineio::Json& j);

}  // namespace vornel::core
