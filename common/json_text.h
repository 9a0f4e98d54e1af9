#pragma once
// JSON strings for the identifiers' JSON forms. The readers never throw.
#include <optional>
#include <string>
#include <string_view>

#include "support/error.h"

namespace common {

// The JSON string holding `text` (escaped as JSON needs).
std::string WriteJSONString(std::string_view text);
// The text of a JSON string, escapes resolved; nullopt for JSON null. Any
// other value fails with a type error naming `type`; malformed JSON with the
// parser's error.
support::Result<std::optional<std::string>> ReadJSONString(std::string_view data, std::string_view type);

}  // namespace common
