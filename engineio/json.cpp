#include "engineio/json.h"

#include <fmt/format.h>

#include "common/unicode/unicode.h"

namespace engineio {

namespace {

// The deepest nesting of arrays and objects in data, stopping early once it
// passes limit. Brackets inside strings do not count; the text need not be
// valid (the parser judges that afterwards).
std::size_t nestingDepth(std::string_view data, std::size_t limit) {
  std::size_t depth = 0, deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const char c = data[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"': inString = true; break;
      case '[':
      case '{':
        if (++depth > deepest && (deepest = depth) > limit) return deepest;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return deepest;
}

}  // namespace

support::Result<Json> ParseJSON(std::string_view data) {
  if (nestingDepth(data, kMaxJSONDepth) > kMaxJSONDepth) {
    return support::Failf("json: nested more than {} levels", kMaxJSONDepth);
  }
  try {
    return Json::parse(data.begin(), data.end());
  } catch (const Json::exception& e) {
    return support::Failf("json: {}", e.what());
  }
}

std::string DumpJSON(const Json& j, int indent) {
  return j.dump(indent, ' ', false, Json::error_handler_t::replace);
}

namespace {

// Case folding for key matching: two characters match when their simple
// upper-then-lower mappings agree (so "K", "k" and the Kelvin sign meet).
char32_t fold(char32_t c) { return common::unicode::ToLower(common::unicode::ToUpper(c)); }

bool equalFold(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const auto ra = common::unicode::DecodeRune(a, i);
    const auto rb = common::unicode::DecodeRune(b, j);
    if (ra.value != rb.value && fold(ra.value) != fold(rb.value)) return false;
    i += ra.size;
    j += rb.size;
  }
  return i == a.size() && j == b.size();
}

}  // namespace

const Json* FindKey(const Json& j, std::string_view key) {
  if (!j.is_object()) return nullptr;
  const Json* folded = nullptr;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (it.key() == key) return &it.value();
    if (equalFold(it.key(), key)) folded = &it.value();
  }
  return folded;
}

support::Error JSONTypeError(const Json& got, std::string_view type) {
  std::string what;
  switch (got.type()) {
    case Json::value_t::null: what = "null"; break;
    case Json::value_t::boolean: what = "bool"; break;
    case Json::value_t::string: what = "string"; break;
    case Json::value_t::array: what = "array"; break;
    case Json::value_t::object: what = "object"; break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: what = "number " + got.dump(); break;
    default: what = got.type_name(); break;
  }
  return support::Error(fmt::format("json: cannot unmarshal {} into value of type {}", what, type));
}

support::Status ReadJSON(const Json& j, std::string& out) {
  if (j.is_null()) return {};
  if (!j.is_string()) return support::Fail(JSONTypeError(j, "string"));
  out = j.get_ref<const std::string&>();
  return {};
}

support::Status ReadJSON(const Json& j, bool& out) {
  if (j.is_null()) return {};
  if (!j.is_boolean()) return support::Fail(JSONTypeError(j, "bool"));
  out = j.get<bool>();
  return {};
}

support::Status ReadJSON(const Json& j, std::uint64_t& out) {
  if (j.is_null()) return {};
  // A document built in code may hold a non-negative number as signed.
  if (!j.is_number_unsigned() && !(j.is_number_integer() && j.get<std::int64_t>() >= 0)) {
    return support::Fail(JSONTypeError(j, "uint64"));
  }
  out = j.get<std::uint64_t>();
  return {};
}

}  // namespace engineio
