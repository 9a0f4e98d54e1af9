#pragma once
// Finding a module's source files: the ".mirel" files of the project folder
// whose text holds the module's header line. Nothing lists them anywhere.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace mirel {

// One entry of a folder listing: a file name, or the error met while
// listing.
using FolderEntry = support::Result<std::string>;

// The names in a folder ("" is the current one), in the order the system
// gives them, without "." and "..". Errors carry the system's text alone.
support::Result<std::vector<FolderEntry>> list_folder(const std::string& folder);

// The entry's name when it ends in ".mirel" (any kind of entry). A failed
// entry and a name that is not valid UTF-8 give nothing.
std::optional<std::string> is_source_file(const FolderEntry& entry);
// The names that is_source_file accepts, in ascending byte order.
std::vector<std::string> list_source_files(const std::vector<FolderEntry>& listing);

// The source-file names of a folder in ascending byte order.
support::Result<std::vector<std::string>> sorted_source_files(const std::string& folder);

// The folder a project path stands for: "" is "."; a path ending in
// "mirel.vusk" loses that ending as often as it has it (the empty rest is
// "", the current folder); any other path is the folder itself.
std::string project_folder(std::string_view path);

struct SourceFile {
  std::string file_name;  // the bare name in the folder
  std::string text;

  friend bool operator==(const SourceFile&, const SourceFile&) = default;
};

// The most that the sources of one module may hold together, which is also
// the most that any one source file or the project file may hold: what the
// compiler reads, it can hold.
inline constexpr std::size_t kMaxSourceBytes = std::size_t{8} << 20;

// A source file's whole text, which must be a regular file of at most
// kMaxSourceBytes and UTF-8; errors carry the system's text alone, or say
// which rule the file breaks.
support::Result<std::string> read_source_text(const std::string& path);

// The module's sources in the project folder of path, in ascending byte
// order of their names.
// Every candidate is read whole and must be UTF-8; any failure fails the
// whole search, naming the folder or the file ("proj/a.mirel: stream did not
// contain valid UTF-8"). Sources of the module that hold more than
// kMaxSourceBytes together fail it too.
support::Result<std::vector<SourceFile>> read_module_sources(std::string_view path, std::string_view module);

}  // namespace mirel
