#include "common/json_text.h"

#include <nlohmann/json.hpp>

#include "engineio/json.h"

namespace common {

std::string WriteJSONString(std::string_view text) {
  // Replace bytes that are not UTF-8 rather than throw: identifiers built
  // from arbitrary text must still be writable.
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

support::Result<std::optional<std::string>> ReadJSONString(std::string_view data, std::string_view type) {
  auto parsed = engineio::ParseJSON(data);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  const engineio::Json& j = *parsed;
  if (j.is_null()) return std::optional<std::string>();
  if (!j.is_string()) return support::Failf("json: cannot unmarshal {} into value of type {}", j.type_name(), type);
  return std::optional<std::string>(j.get_ref<const std::string&>());
}

}  // namespace common
