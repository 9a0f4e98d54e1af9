/*
 * Gives operators and expressions their printed names and copies out call arguments. Each operator
 * enum has a table of names indexed by the enum's numeric value; the operator_name overloads read
 * it through one bounds-checked lookup, and the debug_fmt overloads write what they return.
 */
#include "parser/ast_expr.h"

#include <array>

#include "support/invariant.h"

namespace parser {
namespace debug = diagnostics::debug;

namespace {

// The entries of these four tables must follow the declaration order of their enums, since the
// value is the index: BinOperator::Mod is 4 and finds "Mod".
constexpr std::array<std::string_view, 2> kBoolOperators{"And", "Or"};
constexpr std::array<std::string_view, 8> kBinOperators{"Add", "Sub", "Mult", "Div", "Mod", "Bor", "Band", "Bxor"};
constexpr std::array<std::string_view, 4> kUnaryOperators{"Not", "UAdd", "USub", "BitNot"};
constexpr std::array<std::string_view, 6> kCmpOperators{"Eq", "NotEq", "Lt", "LtE", "Gt", "GtE"};

template <std::size_t N, class E>
std::string_view name_of(const std::array<std::string_view, N>& names, E value) {
  const auto i = static_cast<std::size_t>(value);
  // Catches an enumerator added without a table entry, or a bad cast, before the array is indexed.
  support::Check(i < N, "operator value out of range");
  return names[i];
}

}  // namespace

std::string_view operator_name(BoolOperator op) { return name_of(kBoolOperators, op); }
std::string_view operator_name(BinOperator op) { return name_of(kBinOperators, op); }
std::string_view operator_name(UnaryOperator op) { return name_of(kUnaryOperators, op); }
std::string_view operator_name(CmpOperator op) { return name_of(kCmpOperators, op); }

void debug_fmt(debug::Writer& w, BoolOperator op) { w.text(operator_name(op)); }
void debug_fmt(debug::Writer& w, BinOperator op) { w.text(operator_name(op)); }
void debug_fmt(debug::Writer& w, UnaryOperator op) { w.text(operator_name(op)); }
void debug_fmt(debug::Writer& w, CmpOperator op) { w.text(operator_name(op)); }

std::string expr_name(const ExprKind& kind) {
  if (const auto* name = std::get_if<expr::Name>(&kind)) return name->id;
  if (const auto* constant = std::get_if<expr::Constant>(&kind)) return "constant_" + constant_name(constant->value);
  return "Error";
}

std::vector<LocatedExpr> call_arg_exprs(const std::vector<CallArg>& args) {
  std::vector<LocatedExpr> out;
  out.reserve(args.size());
  // Copying a LocatedExpr copies its boxed children too, so the result shares nothing with `args`.
  for (const auto& [name, value] : args) out.push_back(value);
  return out;
}

}  // namespace parser
