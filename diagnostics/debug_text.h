#pragma once
// The compiler's one-line debug text: it shows up in error messages and trace
// logs, so every compiler type prints through here. The number literal 0 with
// its place, for example:
//
//   Located { location: Location { row: 1, column: 9 }, end_location:
//   Some(Location { row: 1, column: 10 }), node: Constant(Number("0")) }
//
//   record   Name { field: value, other: value }   (no fields: Name)
//   tuple    Name(a, b)                            (no items: Name)
//   optional Some(x) / None      list [a, b]       pair/tuple (a, b)
//   text     "quoted" with escapes                 numbers in decimal
//
// A type joins by declaring, in its own namespace (found by ADL):
//
//   void debug_fmt(diagnostics::debug::Writer& w, const ArgData& a) {
//     w.record("ArgData").field("name", a.name).field("arg_type", a.arg_type);
//   }
//   void debug_fmt(diagnostics::debug::Writer& w, const Constant& c) {
//     w.tuple("Constant").item(c.value);
//   }
//   void debug_fmt(diagnostics::debug::Writer& w, StateKind k) {
//     w.text(k == StateKind::Persistent ? "Persistent" : "Ephemeral");
//   }
//
// Declare debug_fmt before the first place that prints the type.
// Strings, bool, integers, std::optional, std::vector (any range),
// std::pair/std::tuple, std::unique_ptr (a boxed child prints as the child) and
// std::variant (the active alternative) need nothing more.
#include <concepts>
#include <cstddef>
#include <memory>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

namespace diagnostics::debug {

// Appends `s` in double quotes. A double quote or backslash gets a backslash;
// NUL, tab, CR and LF print as \0 \t \r \n; any other character that is not
// printable (controls, DEL, line and paragraph separators, and everything
// outside the Unicode printable classes) prints as \u{hex}. Bytes that are
// not valid UTF-8 read as U+FFFD.
void append_quoted(std::string& out, std::string_view s);
std::string quoted(std::string_view s);

class Writer;

template <class T>
concept CustomDebug = requires(Writer& w, const T& v) {
  debug_fmt(w, v);
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsUniquePtr : std::false_type {};
template <class T, class D>
struct IsUniquePtr<std::unique_ptr<T, D>> : std::true_type {};
template <class T>
struct IsVariant : std::false_type {};
template <class... Ts>
struct IsVariant<std::variant<Ts...>> : std::true_type {};
template <class T>
struct IsTupleLike : std::false_type {};
template <class A, class B>
struct IsTupleLike<std::pair<A, B>> : std::true_type {};
template <class... Ts>
struct IsTupleLike<std::tuple<Ts...>> : std::true_type {};

class Record;
class Tuple;

// Writes debug text into a string it does not own.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {}

  // Appends raw text, e.g. the bare name of a field-less variant.
  void text(std::string_view s) { out_.append(s); }

  // Appends the debug text of any supported value.
  template <class T>
  void value(const T& v);

  // `Name { a: x, b: y }`, closed when the returned builder goes away (end of
  // the full expression for the usual chained form).
  Record record(std::string_view name);
  // `Name(x, y)`, closed like record(). An empty name gives `(x, y)`.
  Tuple tuple(std::string_view name);

  template <class R>
  void list(const R& range) {
    out_.push_back('[');
    bool first = true;
    for (const auto& item : range) {
      if (!first) out_.append(", ");
      first = false;
      value(item);
    }
    out_.push_back(']');
  }

 private:
  std::string& out_;
};

class Record {
 public:
  Record(Writer& w, std::string_view name) : w_(w) { w_.text(name); }
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;
  ~Record() {
    if (any_) w_.text(" }");
  }

  template <class T>
  Record& field(std::string_view name, const T& v) {
    w_.text(any_ ? ", " : " { ");
    any_ = true;
    w_.text(name);
    w_.text(": ");
    w_.value(v);
    return *this;
  }

 private:
  Writer& w_;
  bool any_ = false;
};

class Tuple {
 public:
  Tuple(Writer& w, std::string_view name) : w_(w) { w_.text(name); }
  Tuple(const Tuple&) = delete;
  Tuple& operator=(const Tuple&) = delete;
  ~Tuple() {
    if (any_) w_.text(")");
  }

  template <class T>
  Tuple& item(const T& v) {
    w_.text(any_ ? ", " : "(");
    any_ = true;
    w_.value(v);
    return *this;
  }

 private:
  Writer& w_;
  bool any_ = false;
};

inline Record Writer::record(std::string_view name) { return Record(*this, name); }
inline Tuple Writer::tuple(std::string_view name) { return Tuple(*this, name); }

template <class T>
void Writer::value(const T& v) {
  if constexpr (CustomDebug<T>) {
    debug_fmt(*this, v);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    append_quoted(out_, std::string_view(v));
  } else if constexpr (std::same_as<T, bool>) {
    out_.append(v ? "true" : "false");
  } else if constexpr (std::is_same_v<T, char> || std::is_same_v<T, char8_t> || std::is_same_v<T, char16_t> ||
                       std::is_same_v<T, char32_t> || std::is_same_v<T, wchar_t>) {
    static_assert(!std::is_same_v<T, T>, "characters have no debug text here; use a string");
  } else if constexpr (std::is_integral_v<T>) {
    // Covers std::uint8_t too: bytes print as decimal numbers.
    out_.append(std::to_string(v));
  } else if constexpr (IsOptional<T>::value) {
    if (v) {
      tuple("Some").item(*v);
    } else {
      out_.append("None");
    }
  } else if constexpr (IsUniquePtr<T>::value) {
    value(*v);
  } else if constexpr (IsVariant<T>::value) {
    std::visit([this](const auto& alt) { this->value(alt); }, v);
  } else if constexpr (IsTupleLike<T>::value) {
    auto t = tuple("");
    std::apply([&t](const auto&... items) { (t.item(items), ...); }, v);
  } else if constexpr (std::ranges::input_range<T>) {
    list(v);
  } else {
    static_assert(!std::is_same_v<T, T>, "no debug text for this type: declare debug_fmt");
  }
}

// The whole debug text of one value.
template <class T>
std::string debug_text(const T& v) {
  std::string out;
  Writer(out).value(v);
  return out;
}

}  // namespace diagnostics::debug
