#include "engineio/json.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/unicode/unicode.h"
#include "support/format.h"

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

// Builds the document that Json::parse would build, in time linear in the
// text. The library's own builder looks every object key up among the
// members read so far, which makes an object of n members cost n^2: an index
// of 50,000 users took seconds. Here members are appended as read and
// repeated keys are settled once per object when it closes, with the
// library's outcome: the first position and the last value.
class DocumentBuilder {
 public:
  using string_t = Json::string_t;

  bool null() { return put(Json(nullptr)); }
  bool boolean(bool v) { return put(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return put(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return put(Json(v)); }
  bool number_float(Json::number_float_t v, const string_t&) { return put(Json(v)); }
  // The parser does not read a token's text again once handed over.
  bool string(string_t& v) { return put(Json(std::move(v))); }
  bool binary(Json::binary_t& v) { return put(Json(std::move(v))); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool key(string_t& k) {
    Members& members = open_.back()->get_ref<Json::object_t&>();
    // Appended without a search: repeats are settled in end_object.
    members.emplace_back(std::move(k), nullptr);
    member_ = &members.back().second;
    return true;
  }
  bool end_object() {
    settleRepeatedKeys(open_.back()->get_ref<Json::object_t&>());
    open_.pop_back();
    return true;
  }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error_ = e.what();
    return false;
  }

  Json& Root() { return root_; }
  const std::string& Error() const { return error_; }

 private:
  // Places a value where the document expects the next one: the root, the
  // end of the open array or the member whose key was just read. Containers
  // stay where they are placed while their contents are read, since their
  // parent grows only after they close.
  Json* place(Json&& v) {
    if (open_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    if (open_.back()->is_array()) {
      auto& items = open_.back()->get_ref<Json::array_t&>();
      items.push_back(std::move(v));
      return &items.back();
    }
    *member_ = std::move(v);
    return member_;
  }
  bool put(Json&& v) {
    place(std::move(v));
    return true;
  }
  bool open(Json&& container) {
    open_.push_back(place(std::move(container)));
    return true;
  }

  // The object's members as the plain list they are stored in.
  using Members = Json::object_t::Container;

  static void settleRepeatedKeys(Members& members) {
    const std::size_t n = members.size();
    std::vector<bool> dropped(n, false);
    bool any = false;
    auto repeat = [&](std::size_t first, std::size_t later) {
      members[first].second = std::move(members[later].second);
      dropped[later] = any = true;
    };
    // Small objects (records) are checked pairwise; large ones (maps)
    // through a table of first positions.
    if (n <= 16) {
      for (std::size_t i = 1; i < n; ++i) {
        for (std::size_t f = 0; f < i; ++f) {
          if (!dropped[f] && members[f].first == members[i].first) {
            repeat(f, i);
            break;
          }
        }
      }
    } else {
      std::unordered_map<std::string_view, std::size_t> first;
      first.reserve(n);
      for (std::size_t i = 0; i < n; ++i) {
        const auto [at, fresh] = first.try_emplace(members[i].first, i);
        if (!fresh) repeat(at->second, i);
      }
    }
    if (!any) return;
    Members kept;
    kept.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
      if (!dropped[i]) kept.emplace_back(members[i].first, std::move(members[i].second));
    }
    members.swap(kept);
  }

  Json root_;
  std::vector<Json*> open_;
  Json* member_ = nullptr;
  std::string error_;
};

// The parser's message with the token it quotes ("last read: '...'",
// "number overflow parsing '...'") shortened as QuoteValue shortens a
// value: an unclosed string of 20 MB is all of that token.
std::string boundTokens(std::string message) {
  for (const std::string_view opener : {"last read: '", "parsing '"}) {
    const std::size_t start = message.find(opener);
    if (start == std::string::npos) continue;
    const std::size_t from = start + opener.size();
    // The token ends at the last quote, or before what the parser expected.
    std::size_t end = message.rfind("'; expected ");
    if (end == std::string::npos || end < from) end = message.size() - 1;
    if (end < from || message[end] != '\'') continue;
    message = message.substr(0, from - 1) + support::QuoteValue(std::string_view(message).substr(from, end - from)) +
              message.substr(end + 1);
  }
  return message;
}

}  // namespace

support::Result<Json> ParseJSON(std::string_view data) {
  if (nestingDepth(data, kMaxJSONDepth) > kMaxJSONDepth) {
    return support::Failf("json: nested more than {} levels", kMaxJSONDepth);
  }
  DocumentBuilder builder;
  try {
    if (!Json::sax_parse(data.begin(), data.end(), &builder)) {
      return support::Failf("json: {}", boundTokens(builder.Error()));
    }
  } catch (const Json::exception& e) {
    return support::Failf("json: {}", boundTokens(e.what()));
  }
  return std::move(builder.Root());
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

// A key as fold sees it: keys that equalFold matches fold to one text.
std::string foldKey(std::string_view key) {
  std::string out;
  out.reserve(key.size());
  for (std::size_t i = 0; i < key.size();) {
    const auto r = common::unicode::DecodeRune(key, i);
    common::unicode::AppendUtf8(out, fold(r.value));
    i += r.size;
  }
  return out;
}

// The members of one object found as FindKey finds them: at the position
// asked first (a file its writer wrote holds the keys in the writer's
// order), else through tables built on first need, so that an object in
// another order costs one pass more, not a search per key.
class MemberFinder {
 public:
  explicit MemberFinder(const Json& object) : members_(object.get_ref<const Json::object_t&>()) {}

  using Members = Json::object_t::Container;

  const Json* Find(std::size_t position, const std::string& key) {
    // The reader settled repeated keys, so an exact key is found once.
    if (position < members_.size() && members_[position].first == key) return &members_[position].second;
    if (!indexed_) index();
    if (const auto it = exact_.find(key); it != exact_.end()) return it->second;
    if (const auto it = folded_.find(foldKey(key)); it != folded_.end()) return it->second;
    return nullptr;
  }

 private:
  void index() {
    for (const auto& [key, value] : members_) {
      exact_.emplace(key, &value);
      // The last of the keys that fold alike, as FindKey takes it.
      folded_.insert_or_assign(foldKey(key), &value);
    }
    indexed_ = true;
  }

  const Members& members_;
  bool indexed_ = false;
  std::unordered_map<std::string_view, const Json*> exact_;
  std::unordered_map<std::string, const Json*> folded_;
};

support::Status checkHoldsKeys(const Json& doc, const Json& written, std::string& path) {
  const std::size_t mark = path.size();
  if (written.is_object() && doc.is_object()) {
    MemberFinder finder(doc);
    std::size_t position = 0;
    for (auto it = written.begin(); it != written.end(); ++it, ++position) {
      if (mark > 0) path += '.';
      path += it.key();
      const Json* member = finder.Find(position, it.key());
      if (member == nullptr || (member->is_null() && !it.value().is_null())) {
        return support::Failf("key {} is {}", support::QuoteValue(path, "\""), member ? "null" : "missing");
      }
      if (auto st = checkHoldsKeys(*member, it.value(), path); !st) return st;
      path.resize(mark);
    }
  } else if (written.is_array() && doc.is_array()) {
    for (std::size_t i = 0; i < std::min(doc.size(), written.size()); ++i) {
      path += fmt::format("[{}]", i);
      if (auto st = checkHoldsKeys(doc[i], written[i], path); !st) return st;
      path.resize(mark);
    }
  }
  return {};
}

}  // namespace

support::Status CheckHoldsKeys(const Json& doc, const Json& written) {
  std::string path;
  return checkHoldsKeys(doc, written, path);
}

void AppendMember(Json& object, std::string key, Json value) {
  Json::object_t::Container& members = object.get_ref<Json::object_t&>();
  members.emplace_back(std::move(key), std::move(value));
}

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
