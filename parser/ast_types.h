#pragma once
// Type expressions and literal constants of the syntax tree. Their text forms
// reach the manifest as type texts and name the registers made for literals.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "parser/ast_base.h"

namespace parser {

// ---- type expressions --------------------------------------------------------

namespace type {
struct Atomic;
struct SelfObj;
struct None;
struct Map;
struct Array;
}  // namespace type

// A type as the source writes it; it carries no position.
using TypeExpr = std::variant<type::Atomic, type::SelfObj, type::None, type::Map, type::Array>;

namespace type {

using ast_shape::debug_fmt;
using ast_shape::operator==;

// A primitive, class or typedef name as written: Atomic("U64").
struct Atomic {
  static constexpr std::string_view kName = "Atomic";
  std::string name{};

  template <class V>
  static void each_item(V&& v) {
    v(&Atomic::name);
  }
};

// The type of `self`.
struct SelfObj {
  static constexpr std::string_view kName = "SelfObj";
};

// No type; the grammar also marks a parameter written without a type with it.
struct None {
  static constexpr std::string_view kName = "None";
};

// Keys of `index_type` to values of `value_type`. The value type comes first,
// although the source and the text form write the key first.
struct Map {
  static constexpr std::string_view kName = "Map";
  Box<TypeExpr> value_type;
  Box<TypeExpr> index_type;

  template <class V>
  static void each_field(V&& v) {
    v("value_type", &Map::value_type);
    v("index_type", &Map::index_type);
  }
};

// An array with or without a declared size: Array(Some(4), Atomic("Bool")).
struct Array {
  static constexpr std::string_view kName = "Array";
  std::optional<std::uint64_t> size{};
  Box<TypeExpr> element;

  template <class V>
  static void each_item(V&& v) {
    v(&Array::size);
    v(&Array::element);
  }
};

}  // namespace type

// Text form: primitive names in lower case ("map[address]u256", "[4]bool",
// "[]Ticket"), any other name as written, "self", "none".
std::string format_type_expr(const TypeExpr& type);

// ---- literal constants -------------------------------------------------------

// The context objects, written as keywords of the same names.
enum class Superglobal : std::uint8_t { Sender, Receiver, Ixn, Env };

std::string_view superglobal_name(Superglobal s);
void debug_fmt(diagnostics::debug::Writer& w, Superglobal s);

namespace constant {

using ast_shape::debug_fmt;
using ast_shape::operator==;

struct None {
  static constexpr std::string_view kName = "None";
};

struct Bool {
  static constexpr std::string_view kName = "Bool";
  bool value = false;

  template <class V>
  static void each_item(V&& v) {
    v(&Bool::value);
  }
};

struct Str {
  static constexpr std::string_view kName = "Str";
  std::string value{};

  template <class V>
  static void each_item(V&& v) {
    v(&Str::value);
  }
};

struct Bytes {
  static constexpr std::string_view kName = "Bytes";
  std::vector<std::uint8_t> value{};

  template <class V>
  static void each_item(V&& v) {
    v(&Bytes::value);
  }
};

// An integer literal exactly as written ("10", "0x0A", "-5"); the code
// generator reads its value.
struct Number {
  static constexpr std::string_view kName = "Number";
  std::string text{};

  template <class V>
  static void each_item(V&& v) {
    v(&Number::text);
  }
};

struct Superglobal {
  static constexpr std::string_view kName = "Superglobal";
  parser::Superglobal value = parser::Superglobal::Sender;

  template <class V>
  static void each_item(V&& v) {
    v(&Superglobal::value);
  }
};

}  // namespace constant

// The literal of a Constant expression.
using ConstantValue = std::variant<constant::None, constant::Bool, constant::Str, constant::Bytes,
                                   constant::Number, constant::Superglobal>;

// Text form: "none", "bool_true", "string_<text>", "bytes_<count>",
// "number_<text as written>", or the context object's bare name.
std::string constant_name(const ConstantValue& value);

// The grammar's string literal and true/false literals.
ConstantValue string_constant(std::string text);
ConstantValue bool_constant(bool flag);

}  // namespace parser
