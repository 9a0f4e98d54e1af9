#pragma once
// `vusk init`: a new project file for a named module in the current folder.
#include <optional>
#include <string>
#include <string_view>

#include "support/error.h"

namespace mirel {

// Not empty, an ASCII letter or "_" first, then ASCII letters, digits and "_".
bool is_valid_module_name(std::string_view name);

// The project file's text for a module: the fixed template with the name,
// and the name in lower case as the manifest's base name.
std::string mirelvusk_template(std::string_view module);

// Writes "mirel.vusk" into the current folder from the template. Without
// force anything already there (a file, a folder, a link, even a dangling
// one) is "mirel.vusk already exists" and is left alone; with force the
// file is replaced whole through a temporary file, so a failure leaves the
// old one as it was.
support::Status create_mirelvusk(std::string_view module, bool force);

// What is left to log after `vusk init`: the error text, or nothing.
std::optional<std::string> vusk_init(std::string_view module, bool overwrite);

}  // namespace mirel
