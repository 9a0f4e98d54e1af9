#pragma once
// Building blocks of the syntax tree: the owning box that makes recursive
// nodes finite, the located wrapper, and the shape every node declares so that
// its debug text, its JSON form and its equality come from one list of fields.
//
// A node is a plain aggregate that names itself and lists its content once:
//
//   struct If {
//     static constexpr std::string_view kName = "If";
//     LocatedExpr test{};
//     Block body;
//     Block orelse;
//     template <class V>
//     static void each_field(V&& v) { v("test", &If::test); v("body", &If::body); v("orelse", &If::orelse); }
//   };
//
// `each_field` makes a node with named fields (debug `If { test: .. }`),
// `each_item` one with positional content (debug `Atomic("u64")`), and a node
// with neither is a bare name (`Break`). Members whose type holds a node that
// is not complete yet (blocks, boxes, lists of expressions inside expressions)
// get no default initialiser: some compilers would need the node at once.
#include <concepts>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "diagnostics/debug_text.h"
#include "diagnostics/location.h"

namespace parser {

template <class U, class V>
struct IsAlternativeOf : std::false_type {};
template <class U, class... Ts>
struct IsAlternativeOf<U, std::variant<Ts...>> : std::bool_constant<(std::same_as<U, Ts> || ...)> {};

// An owning pointer with value semantics: copying a box copies the child, so a
// copied tree shares nothing with its source. A box always holds a child,
// except after it was moved from.
template <class T>
class Box {
 public:
  Box() : p_(std::make_unique<T>()) {}
  // Implicit, so that a node's aggregate initialiser can take the child
  // itself, also as a braced list (which picks the default U), or one
  // alternative of a boxed variant. Matched by type alone: asking whether T
  // can be made from U would need T complete, and T may be the very variant
  // that is asking.
  template <class U = T>
    requires std::same_as<std::remove_cvref_t<U>, T> || IsAlternativeOf<std::remove_cvref_t<U>, T>::value
  Box(U&& value)  // NOLINT(google-explicit-constructor)
      : p_(std::make_unique<T>(std::forward<U>(value))) {}
  Box(const Box& other) : p_(other.p_ ? std::make_unique<T>(*other.p_) : nullptr) {}
  Box(Box&&) noexcept = default;
  // The copy is made before the old child goes, so assigning a descendant of
  // this box's own child is safe.
  Box& operator=(const Box& other) {
    p_ = other.p_ ? std::make_unique<T>(*other.p_) : nullptr;
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  ~Box() = default;

  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }
  T* get() { return p_.get(); }
  const T* get() const { return p_.get(); }

  friend bool operator==(const Box& a, const Box& b) {
    if (!a.p_ || !b.p_) return a.p_ == b.p_;
    return *a.p_ == *b.p_;
  }

 private:
  std::unique_ptr<T> p_;
};

// A node with the place it was written: from `location` to `end_location`.
// The grammar always sets the end.
template <class T>
struct Located {
  static constexpr std::string_view kName = "Located";
  diagnostics::Location location{};
  std::optional<diagnostics::Location> end_location{};
  T node{};

  template <class V>
  static void each_field(V&& v) {
    v("location", &Located::location);
    v("end_location", &Located::end_location);
    v("node", &Located::node);
  }
};

namespace ast_shape {

struct FieldProbe {
  template <class M>
  void operator()(std::string_view, M) const {}
};
struct ItemProbe {
  template <class M>
  void operator()(M) const {}
};

}  // namespace ast_shape

template <class T>
concept AstNode = requires {
  { T::kName } -> std::convertible_to<std::string_view>;
};
// Named fields: `Name { field: value }`.
template <class T>
concept AstRecord = AstNode<T> && requires { T::each_field(ast_shape::FieldProbe{}); };
// Positional content: `Name(value, value)`. A node that is neither is a bare
// name.
template <class T>
concept AstTuple = AstNode<T> && requires { T::each_item(ast_shape::ItemProbe{}); };

// The node namespaces bring these in with using-declarations, so that
// argument-dependent lookup finds them for every node.
namespace ast_shape {

template <AstNode T>
void debug_fmt(diagnostics::debug::Writer& w, const T& node) {
  if constexpr (AstRecord<T>) {
    auto r = w.record(T::kName);
    T::each_field([&](std::string_view name, auto member) { r.field(name, node.*member); });
  } else if constexpr (AstTuple<T>) {
    auto t = w.tuple(T::kName);
    T::each_item([&](auto member) { t.item(node.*member); });
  } else {
    w.text(T::kName);
  }
}

// Field by field, the children compared by value.
template <AstNode T>
bool operator==(const T& a, const T& b) {
  bool equal = true;
  if constexpr (AstRecord<T>) {
    T::each_field([&](std::string_view, auto member) { equal = equal && a.*member == b.*member; });
  } else if constexpr (AstTuple<T>) {
    T::each_item([&](auto member) { equal = equal && a.*member == b.*member; });
  }
  return equal;
}

}  // namespace ast_shape

using ast_shape::debug_fmt;
using ast_shape::operator==;

// A boxed child prints as the child itself.
template <class T>
void debug_fmt(diagnostics::debug::Writer& w, const Box<T>& box) {
  w.value(*box);
}

}  // namespace parser
