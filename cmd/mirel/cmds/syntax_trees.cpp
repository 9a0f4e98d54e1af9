#include "cmd/mirel/cmds/syntax_trees.h"

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "diagnostics/debug_text.h"
#include "diagnostics/location.h"
#include "parser/ast_json.h"

namespace mirel {

namespace {

namespace debug = diagnostics::debug;
using parser::AstJson;

class TreeWriter;
struct Member;

// What a member's value needs, whatever its type: writing it, and, when it
// is a node that moves up into its object, its own members.
struct ValueOps {
  void (*write)(TreeWriter& writer, const void* value, std::size_t depth);
  // False when the value's JSON is no object.
  bool (*members)(const void* value, std::vector<Member>& out);
};

// A member of an object about to be written: its key and its value, which
// the tree holds.
struct Member {
  std::string key;
  const void* value;
  const ValueOps* ops;
};

template <class T>
struct OpsOf {
  static void write(TreeWriter& writer, const void* value, std::size_t depth);
  static bool members(const void* value, std::vector<Member>& out);
  static constexpr ValueOps kOps{&write, &members};
};

void write_null(TreeWriter& writer, const void*, std::size_t);
bool no_members(const void*, std::vector<Member>&) { return false; }
// The null that a node which is no object leaves under its own text.
constexpr ValueOps kNullOps{&write_null, &no_members};

template <class T>
Member member(std::string key, const T& value) {
  return Member{std::move(key), &value, &OpsOf<T>::kOps};
}

// The tree's leaves as the parser writes them: a string, a number, a
// boolean, or an enumerator's name.
template <class T>
concept Leaf = std::is_same_v<T, std::string> || std::is_arithmetic_v<T> || std::is_enum_v<T>;

template <Leaf T>
AstJson leaf_json(const T& value) {
  if constexpr (std::is_same_v<T, parser::Superglobal>) {
    return std::string(parser::superglobal_name(value));
  } else if constexpr (std::is_same_v<T, parser::StateKind>) {
    return parser::serialize_state_kind_json(value);
  } else if constexpr (std::is_same_v<T, parser::FunctionKind>) {
    return parser::serialize_function_kind_json(value);
  } else if constexpr (std::is_same_v<T, parser::FunctionAttr>) {
    return parser::serialize_function_attr_json(value);
  } else if constexpr (std::is_same_v<T, parser::ContextType>) {
    return parser::serialize_context_type_json(value);
  } else if constexpr (std::is_enum_v<T>) {
    return parser::serialize_operator_json(value);
  } else {
    return value;
  }
}

// The JSON text of a string, number or boolean. Bytes that are not UTF-8
// are shown, not refused.
std::string scalar_text(const AstJson& value) { return value.dump(-1, ' ', false, AstJson::error_handler_t::replace); }

// The members of the value's JSON when that is an object, in the order the
// parser writes them; false for any other value.
template <class T>
bool members_of(const T& value, std::vector<Member>& out) {
  if constexpr (Leaf<T>) {
    return false;
  } else if constexpr (std::is_same_v<T, diagnostics::Location>) {
    out.push_back(member("row", value.row));
    out.push_back(member("column", value.column));
    return true;
  } else if constexpr (debug::IsOptional<T>::value) {
    return value && members_of(*value, out);
  } else if constexpr (debug::IsVariant<T>::value) {
    // An alternative with content is {"Name": content}; a bare one, "Name".
    return std::visit(
        [&out]<class A>(const A& alternative) {
          if constexpr (parser::AstRecord<A> || parser::AstTuple<A>) {
            out.push_back(member(std::string(A::kName), alternative));
            return true;
          } else {
            return false;
          }
        },
        value);
  } else if constexpr (debug::IsTupleLike<T>::value) {
    return false;
  } else if constexpr (parser::AstRecord<T>) {
    T::each_field([&](std::string_view key, auto field) { out.push_back(member(std::string(key), value.*field)); });
    return true;
  } else if constexpr (parser::AstTuple<T>) {
    // One item is written as itself, several as an array.
    std::size_t items = 0;
    T::each_item([&](auto) { ++items; });
    bool object = false;
    if (items == 1) T::each_item([&](auto item) { object = members_of(value.*item, out); });
    return object;
  } else if constexpr (requires { *value.get(); }) {  // Box
    return members_of(*value, out);
  } else {
    return false;
  }
}

// Writes the JSON text of tree values: indented by two blanks and without
// places, as `compile --ast` shows a tree, or compact and whole, as a node
// that is no object becomes a key. Every object's keys in byte order.
class TreeWriter {
 public:
  enum class Style { Shown, KeyText };

  // Shown text goes to out in pieces; key text stays in text().
  TreeWriter(std::ostream* out, Style style) : out_(out), shown_(style == Style::Shown) {}

  std::string& text() { return buffer_; }

  void write(std::string_view piece) {
    buffer_.append(piece);
    if (out_ != nullptr && buffer_.size() >= kChunk) flush();
  }

  void flush() {
    out_->write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
    buffer_.clear();
  }

  template <class T>
  void value(const T& v, std::size_t depth) {
    if constexpr (Leaf<T>) {
      write(scalar_text(leaf_json(v)));
    } else if constexpr (debug::IsOptional<T>::value) {
      if (v) {
        value(*v, depth);
      } else {
        write("null");
      }
    } else if constexpr (debug::IsVariant<T>::value) {
      std::visit([&](const auto& alt) { alternative(alt, depth); }, v);
    } else if constexpr (debug::IsTupleLike<T>::value) {
      array(false, depth, [&](const auto& each) {
        each(v.first);
        each(v.second);
      });
    } else if constexpr (std::is_same_v<T, diagnostics::Location> || parser::AstRecord<T>) {
      std::vector<Member> members;
      members_of(v, members);
      object(std::move(members), depth);
    } else if constexpr (parser::AstTuple<T>) {
      items(v, depth);
    } else if constexpr (requires { *v.get(); }) {  // Box
      value(*v, depth);
    } else if constexpr (std::ranges::input_range<T>) {
      array(std::ranges::empty(v), depth, [&](const auto& each) {
        for (const auto& item : v) each(item);
      });
    } else {
      static_assert(!std::is_same_v<T, T>, "no JSON form for this type");
    }
  }

 private:
  static constexpr std::size_t kChunk = std::size_t{1} << 20;

  template <parser::AstNode A>
  void alternative(const A& node, std::size_t depth) {
    if constexpr (parser::AstRecord<A> || parser::AstTuple<A>) {
      std::vector<Member> members;
      members.push_back(member(std::string(A::kName), node));
      object(std::move(members), depth);
    } else {
      write(scalar_text(AstJson(std::string(A::kName))));
    }
  }

  template <parser::AstTuple T>
  void items(const T& node, std::size_t depth) {
    std::size_t count = 0;
    T::each_item([&](auto) { ++count; });
    if (count == 1) {
      T::each_item([&](auto item) { value(node.*item, depth); });
      return;
    }
    array(count == 0, depth, [&](const auto& each) { T::each_item([&](auto item) { each(node.*item); }); });
  }

  // Calls elements with a function that writes one element.
  template <class Elements>
  void array(bool empty, std::size_t depth, const Elements& elements) {
    if (empty) {
      write("[]");
      return;
    }
    write("[");
    bool first = true;
    elements([&](const auto& element) {
      next(first, depth + 1);
      value(element, depth + 1);
    });
    close(depth, "]");
  }

  void object(std::vector<Member> members, std::size_t depth) {
    if (shown_) strip_places(members);
    std::ranges::sort(members, {}, &Member::key);
    if (members.empty()) {
      write("{}");
      return;
    }
    write("{");
    bool first = true;
    for (const Member& m : members) {
      next(first, depth + 1);
      write(scalar_text(AstJson(m.key)));
      write(shown_ ? ": " : ":");
      m.ops->write(*this, m.value, depth + 1);
    }
    close(depth, "}");
  }

  // An object loses "location" and "end_location"; its "node" gives way to
  // the node's members, or, for a node that is no object, to one member
  // named by the node's text and holding null. A moved member replaces one
  // of the same key. The moved members are not looked at again here, their
  // values are when written.
  void strip_places(std::vector<Member>& members) {
    std::erase_if(members, [](const Member& m) { return m.key == "location" || m.key == "end_location"; });
    const auto node = std::ranges::find(members, "node", &Member::key);
    if (node == members.end()) return;
    const Member moved = std::move(*node);
    members.erase(node);
    std::vector<Member> inner;
    if (!moved.ops->members(moved.value, inner)) inner.push_back(Member{key_text(moved), nullptr, &kNullOps});
    for (Member& m : inner) {
      const auto same = std::ranges::find(members, m.key, &Member::key);
      if (same == members.end()) {
        members.push_back(std::move(m));
      } else {
        *same = std::move(m);
      }
    }
  }

  // The node's compact JSON text without its double quotation marks.
  static std::string key_text(const Member& node) {
    TreeWriter compact(nullptr, Style::KeyText);
    node.ops->write(compact, node.value, 0);
    std::string key = std::move(compact.text());
    std::erase(key, '"');
    return key;
  }

  void next(bool& first, std::size_t depth) {
    if (!first) write(",");
    first = false;
    if (shown_) {
      write("\n");
      indent(depth);
    }
  }
  void close(std::size_t depth, std::string_view bracket) {
    if (shown_) {
      write("\n");
      indent(depth);
    }
    write(bracket);
  }
  void indent(std::size_t depth) {
    buffer_.append(2 * depth, ' ');
    if (out_ != nullptr && buffer_.size() >= kChunk) flush();
  }

  std::ostream* out_;
  bool shown_;
  std::string buffer_;
};

template <class T>
void OpsOf<T>::write(TreeWriter& writer, const void* value, std::size_t depth) {
  writer.value(*static_cast<const T*>(value), depth);
}

template <class T>
bool OpsOf<T>::members(const void* value, std::vector<Member>& out) {
  return members_of(*static_cast<const T*>(value), out);
}

void write_null(TreeWriter& writer, const void*, std::size_t) { writer.write("null"); }

}  // namespace

void write_syntax_trees(std::ostream& out, const std::vector<parser::ParsedFile>& files) {
  TreeWriter writer(&out, TreeWriter::Style::Shown);
  writer.write("[");
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) writer.write(", ");
    writer.value(files[i], 0);
  }
  writer.write("]\n");
  writer.flush();
}

}  // namespace mirel
