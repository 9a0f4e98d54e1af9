// Actions that build expressions and the lists expressions are made of.
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "parser/actions.h"
#include "parser/actions_util.h"
#include "support/invariant.h"

namespace parser {
using diagnostics::ParseErrorKind;
using diagnostics::ParseResult;

LocatedExpr name_node(Span span, std::string_view id) { return expr_of<expr::Name>(span, TextInit{id}); }

NameExpr build_name_expr(std::string_view name, std::optional<FunctionAttr> attr, Span span) {
  return NameExpr{name_node(span, name), attr};
}

namespace {

// Shared by the two boolean actions. For `a and b and c`, first is a and tail is [b, c], which
// gives one BoolOp with the values [a, b, c] in source order. An empty tail is not special here:
// it would give a BoolOp with one operand.
LocatedExpr build_bool_op(BoolOperator op, LocatedExpr&& first, std::vector<LocatedExpr> tail, Span span) {
  std::vector<LocatedExpr> values;
  values.reserve(tail.size() + 1);
  values.push_back(std::move(first));
  std::move(tail.begin(), tail.end(), std::back_inserter(values));
  return located(expr::BoolOp{op, std::move(values)}, span);
}

ParseResult<LocatedExpr> build_literal(TokenKind kind, LexToken token, Span span) {
  // The kind is tested while the token is still whole, because the error text is made from it.
  // After that, token lives until this function returns, so the text handed on as a view stays
  // readable for as long as it is needed.
  if (token.kind != kind) return std::unexpected(ParseErrorKind(ParseErrorKind::Kind::InvalidToken, token_text(token)));
  return build_literal_expr(kind, std::move(token.text), span);
}

// Plain, direct and dotted calls all end here, so they share one Call shape and differ only in
// their outputs and in what the caller wraps around the node.
LocatedExpr call_node(LocatedExpr&& func, std::vector<LocatedExpr> outputs, std::vector<CallArg> args, Span span) {
  return expr_of<expr::Call>(span, std::move(func), std::move(outputs), std::move(args));
}

}  // namespace

// The text is copied once, into the constant in its final place: each move
// of a finished constant copies its short text again, and every literal
// comes through here.
LocatedExpr build_literal_expr(TokenKind kind, std::string_view text, Span span) {
  // The Constant is created empty inside the node, and the reference below points into it. The
  // reference holds only while literal stays where it is, so the value must be filled before the
  // node is moved anywhere.
  LocatedExpr literal{span.start, span.end, ExprKind(std::in_place_type<expr::Constant>)};
  ConstantValue& value = std::get<expr::Constant>(literal.node).value;
  // Only String is tested, and any other kind becomes a Number. Callers must therefore pass String
  // or Int, which build_literal ensures by comparing the token's kind first.
  if (kind == TokenKind::String) {
    value.emplace<constant::Str>(TextInit{text});
  } else {
    value.emplace<constant::Number>(TextInit{text});
  }
  return literal;
}

LocatedExpr build_and_expr(LocatedExpr&& first, std::vector<LocatedExpr> tail, Span span) {
  return build_bool_op(BoolOperator::And, std::move(first), std::move(tail), span);
}

// Mixed operators nest rather than flatten: in `a and b or c` the first operand is already the And
// over a and b, so the result is an Or with two values.
LocatedExpr build_or_expr(LocatedExpr&& first, std::vector<LocatedExpr> tail, Span span) {
  return build_bool_op(BoolOperator::Or, std::move(first), std::move(tail), span);
}

LocatedExpr build_binop_expr(LocatedExpr&& left, BinOperator op, LocatedExpr&& right, Span span) {
  return expr_of<expr::BinOp>(span, std::move(left), op, std::move(right));
}

LocatedExpr build_compare_expr(LocatedExpr&& left, CmpOperator op, LocatedExpr&& right, Span span) {
  return expr_of<expr::Compare>(span, std::move(left), op, std::move(right));
}

ParseResult<LocatedExpr> build_string_constant(LexToken token, Span span) {
  return build_literal(TokenKind::String, std::move(token), span);
}

ParseResult<LocatedExpr> build_number_constant(LexToken token, Span span) {
  return build_literal(TokenKind::Int, std::move(token), span);
}

LocatedExpr build_fstring_expr(std::vector<LocatedExpr> parts, Span span) {
  return located(expr::Fstr{std::move(parts)}, span);
}

LocatedExpr build_attribute_expr(LocatedExpr&& value, std::string_view attr, Span span) {
  return expr_of<expr::Attribute>(span, std::move(value), name_node(span, attr));
}

LocatedExpr build_haskey_expr(LocatedExpr&& value, Span span) {
  return located(expr::Haskey{std::move(value)}, span);
}

std::vector<LocatedExpr> append_subscript(std::vector<LocatedExpr> chain, LocatedExpr index) {
  // Indexes go on the end because the chain holds those written before: for `[1][2]` the chain [1]
  // becomes [1, 2].
  chain.push_back(std::move(index));
  return chain;
}

LocatedExpr build_slice_expr(std::optional<LocatedExpr> lower, std::optional<LocatedExpr> upper, Span span) {
  expr::Slice slice;
  // Each bound is set only if it was written, so `[1:]` fills lower and leaves upper as a default
  // Slice has it, and `[:]` leaves both that way.
  if (lower) slice.lower = Box<LocatedExpr>(std::move(*lower));
  if (upper) slice.upper = Box<LocatedExpr>(std::move(*upper));
  return located(std::move(slice), span);
}

LocatedExpr build_call_expr(NameExpr name, std::vector<CallArg> args, Span span) {
  return call_node(std::move(name.name), {}, std::move(args), span);
}

LocatedExpr build_direct_call_expr(std::vector<LocatedExpr> outputs, NameExpr name, std::vector<CallArg> args,
                                   Span span) {
  return call_node(std::move(name.name), std::move(outputs), std::move(args), span);
}

LocatedExpr build_dot_call_expr(std::optional<std::vector<LocatedExpr>> outputs, LocatedExpr&& receiver,
                                NameExpr method, std::vector<CallArg> args, Span span) {
  // The call is built first because the finished node becomes the attribute. For `x.f(1)` this
  // gives an Attribute over x whose attr is a Call of f with 1, so the receiver is not among the
  // call's arguments. Absent outputs and an empty list of outputs give the same node.
  LocatedExpr call = call_node(std::move(method.name), outputs ? std::move(*outputs) : std::vector<LocatedExpr>{},
                               std::move(args), span);
  return expr_of<expr::Attribute>(span, std::move(receiver), std::move(call));
}

LocatedExpr build_make_expr(TypeExpr var_type, std::optional<std::vector<CallArg>> args, Span span) {
  std::vector<LocatedExpr> arguments;
  // Absent arguments and an empty argument list both give a Make without arguments. The values are
  // moved out of args in written order.
  if (args) {
    arguments.reserve(args->size());
    for (auto& [arg_name, value] : *args) arguments.push_back(std::move(value));
  }
  return located(expr::Make{std::move(var_type), std::move(arguments)}, span);
}

LocatedExpr build_dezunarize_expr(TypeExpr var_type, LocatedExpr&& argument, Span span) {
  return located(expr::Dezunarize{std::move(var_type), std::move(argument)}, span);
}

ParseResult<LocatedExpr> build_struct_literal(std::string name, std::vector<CallArg> args, Span span) {
  std::vector<NamedValue> fields;
  fields.reserve(args.size());
  for (auto& [field_name, value] : args) {
    // The error text is taken from the value before anything moves it. If the first argument has a
    // name and the second has none, the first is already in fields, and it is destroyed with that
    // vector on the way out. Names are not compared with each other, so repeated ones pass through
    // in order.
    if (!field_name) return std::unexpected(ParseErrorKind(ParseErrorKind::Kind::MissingName, expr_name(value.node)));
    fields.push_back(NamedValue{std::move(*field_name), std::move(value)});
  }
  return expr_of<expr::Struct>(span, std::move(name), std::move(fields));
}

ParseResult<LocatedExpr> build_array_literal(std::optional<LocatedExpr> size, TypeExpr element_type,
                                             std::optional<std::vector<LocatedExpr>> elts, Span span) {
  std::optional<std::uint64_t> declared_size;
  if (size) {
    const auto* number = number_literal(size->node);
    // Two failures meet in one empty result: an expression that is no number literal, and a number
    // that decimal_size rejects. A size of 4 gives 4, while a name or 18446744073709551616, one
    // past the largest u64, gives InvalidKey. Without a written size this block is skipped and
    // declared_size stays empty, which is no error.
    declared_size = number ? decimal_size(number->text) : std::nullopt;
    if (!declared_size) return std::unexpected(ParseErrorKind(ParseErrorKind::Kind::InvalidKey, expr_name(size->node)));
  }
  return located(expr::Array{declared_size, std::move(element_type), elts ? std::move(*elts) : std::vector<LocatedExpr>{}},
                 span);
}

LocatedExpr build_map_literal(TypeExpr index_type, TypeExpr value_type, std::vector<MapEntry> entries, Span span) {
  // Map takes the value type before the index type, the reverse of the parameters here. Both are
  // TypeExpr, so swapping them would still compile.
  return located(expr::Map{std::move(value_type), std::move(index_type), std::move(entries)}, span);
}

std::vector<LocatedExpr> build_expr_list(LocatedExpr&& first, std::vector<LocatedExpr> tail) {
  // The tail holds what follows, so the first element goes to the front: a with [b, c] gives [a,
  // b, c]. Each tail element shifts by one place.
  tail.insert(tail.begin(), std::move(first));
  return tail;
}

NamesAt build_name_list(std::string first, diagnostics::Location start, NamesAt tail) {
  // Both lists must grow at the same end, so that starts[i] remains the place of names[i].
  tail.names.insert(tail.names.begin(), std::move(first));
  tail.starts.insert(tail.starts.begin(), start);
  return tail;
}

std::vector<MapEntry> build_map_entries(LocatedExpr&& key, LocatedExpr&& value, std::vector<MapEntry> tail) {
  tail.insert(tail.begin(), MapEntry{std::move(key), std::move(value)});
  return tail;
}

std::vector<TargetValue> build_named_value_list(std::string name, LocatedExpr&& value, std::vector<TargetValue> tail) {
  tail.insert(tail.begin(), TargetValue{std::move(name), std::move(value)});
  return tail;
}

// Returning a parameter taken by value moves it, so the pairs are handed through without copying
// their expressions.
std::vector<TargetValue> copy_target_values(std::vector<TargetValue> pairs) { return pairs; }

LocatedExpr first_expression(std::vector<LocatedExpr> list) {
  // The check comes before front(), which is undefined on an empty vector. front() yields a
  // reference into the list, so the explicit move is what avoids copying the expression.
  support::Check(!list.empty(), "an iterable expression list holds at least one expression");
  return std::move(list.front());
}

}  // namespace parser
