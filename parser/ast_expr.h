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

void debug_fmt(debug::Writer& w, BoolOperator op);
void debug_fmt(debug::Writer& w, BinOperator op);
void debug_fmt(debug::Writer& w, UnaryOperator op);
void debug_fmt(debug::Writer& w, CmpOperator op);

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

struct BoolOp {
  static constexpr std::string_view kName = "BoolOp";
  BoolOperator op = BoolOperator::And;
  std::vector<LocatedExpr> values{};

  template <class V>
  void each_field(V&& v) const {
    v("op", op);
    v("values", values);
  }
  bool operator==(const BoolOp&) const = default;
};

struct BinOp {
  static constexpr std::string_view kName = "BinOp";
  Box<LocatedExpr> left{};
  BinOperator op = BinOperator::Add;
  Box<LocatedExpr> right{};

  template <class V>
  void each_field(V&& v) const {
    v("left", left);
    v("op", op);
    v("right", right);
  }
  bool operator==(const BinOp&) const = default;
};

struct UnaryOp {
  static constexpr std::string_view kName = "UnaryOp";
  UnaryOperator op = UnaryOperator::Not;
  Box<LocatedExpr> operand{};

  template <class V>
  void each_field(V&& v) const {
    v("op", op);
    v("operand", operand);
  }
  bool operator==(const UnaryOp&) const = default;
};

// One comparison; comparisons do not chain, so `ops` is a single operator.
struct Compare {
  static constexpr std::string_view kName = "Compare";
  Box<LocatedExpr> left{};
  CmpOperator ops = CmpOperator::Eq;
  Box<LocatedExpr> right{};

  template <class V>
  void each_field(V&& v) const {
    v("left", left);
    v("ops", ops);
    v("right", right);
  }
  bool operator==(const Compare&) const = default;
};

// `(outputs)<- func(args)`; `outputs` is empty for a plain call.
struct Call {
  static constexpr std::string_view kName = "Call";
  Box<LocatedExpr> func{};
  std::vector<LocatedExpr> outputs{};
  std::vector<CallArg> args{};

  template <class V>
  void each_field(V&& v) const {
    v("func", func);
    v("outputs", outputs);
    v("args", args);
  }
  bool operator==(const Call&) const = default;
};

// `value.attr`: `attr` is a Name for a field, a Call for a method call.
struct Attribute {
  static constexpr std::string_view kName = "Attribute";
  Box<LocatedExpr> value{};
  Box<LocatedExpr> attr{};

  template <class V>
  void each_field(V&& v) const {
    v("value", value);
    v("attr", attr);
  }
  bool operator==(const Attribute&) const = default;
};

// `map[i][j]`: the indexed variable's name and one index per bracket pair.
struct Subscript {
  static constexpr std::string_view kName = "Subscript";
  std::string map{};
  std::vector<LocatedExpr> index{};

  template <class V>
  void each_field(V&& v) const {
    v("map", map);
    v("index", index);
  }
  bool operator==(const Subscript&) const = default;
};

// An identifier as written, a trailing "!" or "$" included.
struct Name {
  static constexpr std::string_view kName = "Name";
  std::string id{};

  template <class V>
  void each_field(V&& v) const {
    v("id", id);
  }
  bool operator==(const Name&) const = default;
};

// `[size]T{elts}`.
struct Array {
  static constexpr std::string_view kName = "Array";
  std::optional<std::uint64_t> declared_size{};
  std::optional<TypeExpr> element_type{};
  std::vector<LocatedExpr> elts{};

  template <class V>
  void each_field(V&& v) const {
    v("declared_size", declared_size);
    v("element_type", element_type);
    v("elts", elts);
  }
  bool operator==(const Array&) const = default;
};

// `Map[K]V{k: v}`; the value type comes first.
struct Map {
  static constexpr std::string_view kName = "Map";
  TypeExpr value_type{};
  TypeExpr index_type{};
  std::vector<MapEntry> elts{};

  template <class V>
  void each_field(V&& v) const {
    v("value_type", value_type);
    v("index_type", index_type);
    v("elts", elts);
  }
  bool operator==(const Map&) const = default;
};

// `lower:upper` inside brackets; either bound may be absent.
struct Slice {
  static constexpr std::string_view kName = "Slice";
  std::optional<Box<LocatedExpr>> lower{};
  std::optional<Box<LocatedExpr>> upper{};

  template <class V>
  void each_field(V&& v) const {
    v("lower", lower);
    v("upper", upper);
  }
  bool operator==(const Slice&) const = default;
};

// A literal: Constant(Number("10")).
struct Constant {
  static constexpr std::string_view kName = "Constant";
  ConstantValue value{};

  template <class V>
  void each_item(V&& v) const {
    v(value);
  }
  bool operator==(const Constant&) const = default;
};

// `make(T, args)`.
struct Make {
  static constexpr std::string_view kName = "Make";
  std::optional<TypeExpr> var_type{};
  std::vector<LocatedExpr> arguments{};

  template <class V>
  void each_field(V&& v) const {
    v("var_type", var_type);
    v("arguments", arguments);
  }
  bool operator==(const Make&) const = default;
};

// Shaped like Make; `build` is a keyword that no construct uses yet.
struct Build {
  static constexpr std::string_view kName = "Build";
  std::optional<TypeExpr> var_type{};
  std::vector<LocatedExpr> arguments{};

  template <class V>
  void each_field(V&& v) const {
    v("var_type", var_type);
    v("arguments", arguments);
  }
  bool operator==(const Build&) const = default;
};

// `dezunarize(T, bytes)`.
struct Dezunarize {
  static constexpr std::string_view kName = "Dezunarize";
  TypeExpr var_type{};
  Box<LocatedExpr> argument{};

  template <class V>
  void each_field(V&& v) const {
    v("var_type", var_type);
    v("argument", argument);
  }
  bool operator==(const Dezunarize&) const = default;
};

// `Class{field: value, ...}`.
struct Struct {
  static constexpr std::string_view kName = "Struct";
  std::string name{};
  std::vector<NamedValue> fields{};

  template <class V>
  void each_field(V&& v) const {
    v("name", name);
    v("fields", fields);
  }
  bool operator==(const Struct&) const = default;
};

struct SelfObj {
  static constexpr std::string_view kName = "SelfObj";
  bool operator==(const SelfObj&) const = default;
};

// `value?`
struct Haskey {
  static constexpr std::string_view kName = "Haskey";
  Box<LocatedExpr> value{};

  template <class V>
  void each_field(V&& v) const {
    v("value", value);
  }
  bool operator==(const Haskey&) const = default;
};

// f"..": literal pieces as Str constants, placeholders as their expressions.
struct Fstr {
  static constexpr std::string_view kName = "Fstr";
  std::vector<LocatedExpr> chunks{};

  template <class V>
  void each_field(V&& v) const {
    v("chunks", chunks);
  }
  bool operator==(const Fstr&) const = default;
};

}  // namespace expr

// A field value of a Struct literal.
struct NamedValue {
  static constexpr std::string_view kName = "NamedValue";
  std::string name{};
  LocatedExpr value{};

  template <class V>
  void each_field(V&& v) const {
    v("name", name);
    v("value", value);
  }
  bool operator==(const NamedValue&) const = default;
};

// The name an expression stands for: a Name's id, "constant_" and the
// constant's text form for a literal, "Error" for every other kind.
std::string expr_name(const ExprKind& kind);

// Deep copies of the arguments' expressions, in order, names dropped.
std::vector<LocatedExpr> call_arg_exprs(const std::vector<CallArg>& args);

}  // namespace parser
