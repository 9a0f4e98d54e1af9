#pragma once
// Reading a whole file, failing with the system's text alone ("No such file
// or directory", "Is a directory") so that each caller adds its own context.
#include <string>

#include "support/error.h"

namespace support {

Result<std::string> ReadWholeFile(const std::string& path);

}  // namespace support
