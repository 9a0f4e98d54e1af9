#pragma once
// Expressions of the syntax tree and their operators. An expression is a
// LocatedExpr: an ExprKind with its place in the source.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "parser/ast_base.h"
#include "parser/ast_types.h"

namespace parser {

// ---- operators ---------------------------------------------------------------

enum class BoolOperator : std::uint8_t { And, Or };
// Also the operator of a compound assignment ("+=" is Add, ...).
enum class BinOperator : std::uint8_t { Add, Sub, Mult, Div, Mod, Bor, Band, Bxor };
enum class UnaryOperator : std::uint8_t { Not, UAdd, USub, BitNot };
enum class CmpOperator : std::uint8_t { Eq, NotEq, Lt, LtE, Gt, GtE };

// The variant names, which both the debug text and the JSON form print.
std::string_view operator_name(BoolOperator op);
std::string_view operator_name(BinOperator op);
std::string_view operator_name(UnaryOperator op);
std::string_view operator_name(CmpOperator op);

void debug_fmt(diagnostics::debug::Writer& w, BoolOperator op);
void debug_fmt(diagnostics::debug::Writer& w, BinOperator op);
void debug_fmt(diagnostics::debug::Writer& w, UnaryOperator op);
void debug_fmt(diagnostics::debug::Writer& w, CmpOperator op);

// ---- expression kinds --------------------------------------------------------

namespace expr {
struct BoolOp;
struct BinOp;
struct UnaryOp;
struct Compare;
struct Call;
struct Attribute;
struct Subscript;
struct Name;
struct Array;
struct Map;
struct Slice;
struct Constant;
struct Make;
struct Build;
struct Dezunarize;
struct Struct;
struct SelfObj;
struct Haskey;
struct Fstr;
}  // namespace expr

using ExprKind = std::variant<expr::BoolOp, expr::BinOp, expr::UnaryOp, expr::Compare, expr::Call,
                              expr::Attribute, expr::Subscript, expr::Name, expr::Array, expr::Map,
                              expr::Slice, expr::Constant, expr::Make, expr::Build, expr::Dezunarize,
                              expr::Struct, expr::SelfObj, expr::Haskey, expr::Fstr>;
using LocatedExpr = Located<ExprKind>;

struct NamedValue;
// A call argument: its name when written `name: value`, and the value.
using CallArg = std::pair<std::optional<std::string>, LocatedExpr>;
// An entry of a map literal: key, value.
using MapEntry = std::pair<LocatedExpr, LocatedExpr>;

namespace expr {

using ast_shape::debug_fmt;
using ast_shape::operator==;

struct BoolOp {
  static constexpr std::string_view kName = "BoolOp";
  BoolOperator op = BoolOperator::And;
  std::vector<LocatedExpr> values;

  template <class V>
  static void each_field(V&& v) {
    v("op", &BoolOp::op);
    v("values", &BoolOp::values);
  }
};

struct BinOp {
  static constexpr std::string_view kName = "BinOp";
  Box<LocatedExpr> left;
  BinOperator op = BinOperator::Add;
  Box<LocatedExpr> right;

  template <class V>
  static void each_field(V&& v) {
    v("left", &BinOp::left);
    v("op", &BinOp::op);
    v("right", &BinOp::right);
  }
};

struct UnaryOp {
  static constexpr std::string_view kName = "UnaryOp";
  UnaryOperator op = UnaryOperator::Not;
  Box<LocatedExpr> operand;

  template <class V>
  static void each_field(V&& v) {
    v("op", &UnaryOp::op);
    v("operand", &UnaryOp::operand);
  }
};

// One comparison; comparisons do not chain, so `ops` is a single operator.
struct Compare {
  static constexpr std::string_view kName = "Compare";
  Box<LocatedExpr> left;
  CmpOperator ops = CmpOperator::Eq;
  Box<LocatedExpr> right;

  template <class V>
  static void each_field(V&& v) {
    v("left", &Compare::left);
    v("ops", &Compare::ops);
    v("right", &Compare::right);
  }
};

// `(outputs)<- func(args)`; `outputs` is empty for a plain call.
struct Call {
  static constexpr std::string_view kName = "Call";
  Box<LocatedExpr> func;
  std::vector<LocatedExpr> outputs;
  std::vector<CallArg> args;

  template <class V>
  static void each_field(V&& v) {
    v("func", &Call::func);
    v("outputs", &Call::outputs);
    v("args", &Call::args);
  }
};

// `value.attr`: `attr` is a Name for a field, a Call for a method call.
struct Attribute {
  static constexpr std::string_view kName = "Attribute";
  Box<LocatedExpr> value;
  Box<LocatedExpr> attr;

  template <class V>
  static void each_field(V&& v) {
    v("value", &Attribute::value);
    v("attr", &Attribute::attr);
  }
};

// `map[i][j]`: the indexed variable's name and one index per bracket pair.
struct Subscript {
  static constexpr std::string_view kName = "Subscript";
  std::string map{};
  std::vector<LocatedExpr> index;

  template <class V>
  static void each_field(V&& v) {
    v("map", &Subscript::map);
    v("index", &Subscript::index);
  }
};

// An identifier as written, a trailing "!" or "$" included.
struct Name {
  static constexpr std::string_view kName = "Name";
  std::string id{};

  template <class V>
  static void each_field(V&& v) {
    v("id", &Name::id);
  }
};

// `[size]T{elts}`. The types of composite literals are boxed: held in place
// they would make every expression as big as the rarest kind.
struct Array {
  static constexpr std::string_view kName = "Array";
  std::optional<std::uint64_t> declared_size{};
  std::optional<Box<TypeExpr>> element_type{};
  std::vector<LocatedExpr> elts;

  template <class V>
  static void each_field(V&& v) {
    v("declared_size", &Array::declared_size);
    v("element_type", &Array::element_type);
    v("elts", &Array::elts);
  }
};

// `Map[K]V{k: v}`; the value type comes first.
struct Map {
  static constexpr std::string_view kName = "Map";
  Box<TypeExpr> value_type;
  Box<TypeExpr> index_type;
  std::vector<MapEntry> elts;

  template <class V>
  static void each_field(V&& v) {
    v("value_type", &Map::value_type);
    v("index_type", &Map::index_type);
    v("elts", &Map::elts);
  }
};

// `lower:upper` inside brackets; either bound may be absent.
struct Slice {
  static constexpr std::string_view kName = "Slice";
  std::optional<Box<LocatedExpr>> lower;
  std::optional<Box<LocatedExpr>> upper;

  template <class V>
  static void each_field(V&& v) {
    v("lower", &Slice::lower);
    v("upper", &Slice::upper);
  }
};

// A literal: Constant(Number("10")).
struct Constant {
  static constexpr std::string_view kName = "Constant";
  ConstantValue value{};

  template <class V>
  static void each_item(V&& v) {
    v(&Constant::value);
  }
};

// `make(T, args)`; `object.make(args)` has no type.
struct Make {
  static constexpr std::string_view kName = "Make";
  std::optional<Box<TypeExpr>> var_type{};
  std::vector<LocatedExpr> arguments;

  // The written type, or nullptr without one.
  const TypeExpr* written_type() const { return var_type ? var_type->get() : nullptr; }

  template <class V>
  static void each_field(V&& v) {
    v("var_type", &Make::var_type);
    v("arguments", &Make::arguments);
  }
};

// Shaped like Make; `build` is a keyword that no construct uses yet.
struct Build {
  static constexpr std::string_view kName = "Build";
  std::optional<Box<TypeExpr>> var_type{};
  std::vector<LocatedExpr> arguments;

  // The written type, or nullptr without one.
  const TypeExpr* written_type() const { return var_type ? var_type->get() : nullptr; }

  template <class V>
  static void each_field(V&& v) {
    v("var_type", &Build::var_type);
    v("arguments", &Build::arguments);
  }
};

// `dezunarize(T, bytes)`.
struct Dezunarize {
  static constexpr std::string_view kName = "Dezunarize";
  TypeExpr var_type{};
  Box<LocatedExpr> argument;

  template <class V>
  static void each_field(V&& v) {
    v("var_type", &Dezunarize::var_type);
    v("argument", &Dezunarize::argument);
  }
};

// `Class{field: value, ...}`.
struct Struct {
  static constexpr std::string_view kName = "Struct";
  std::string name{};
  std::vector<NamedValue> fields;

  template <class V>
  static void each_field(V&& v) {
    v("name", &Struct::name);
    v("fields", &Struct::fields);
  }
};

struct SelfObj {
  static constexpr std::string_view kName = "SelfObj";
};

// `value?`
struct Haskey {
  static constexpr std::string_view kName = "Haskey";
  Box<LocatedExpr> value;

  template <class V>
  static void each_field(V&& v) {
    v("value", &Haskey::value);
  }
};

// f"..": literal pieces as Str constants, placeholders as their expressions.
struct Fstr {
  static constexpr std::string_view kName = "Fstr";
  std::vector<LocatedExpr> chunks;

  template <class V>
  static void each_field(V&& v) {
    v("chunks", &Fstr::chunks);
  }
};

}  // namespace expr

// A field value of a Struct literal.
struct NamedValue {
  static constexpr std::string_view kName = "NamedValue";
  std::string name{};
  LocatedExpr value{};

  template <class V>
  static void each_field(V&& v) {
    v("name", &NamedValue::name);
    v("value", &NamedValue::value);
  }
};

// The name an expression stands for: a Name's id, "constant_" and the
// constant's text form for a literal, "Error" for every other kind.
std::string expr_name(const ExprKind& kind);

// Deep copies of the arguments' expressions, in order, names dropped.
std::vector<LocatedExpr> call_arg_exprs(const std::vector<CallArg>& args);

}  // namespace parser
