/*
 * Turns the syntax tree into ordered JSON by one compile-time recursion. Each public serializer
 * for a tree part hands its value to json_of, which picks a branch from the value's static type
 * and calls itself for whatever the value contains. Variants detour through alternative_json,
 * which adds the name of the held alternative before returning to json_of. Types with a spelling
 * of their own, such as operators, kinds and locations, end the recursion in the small serializers
 * near the bottom. The text functions build the whole tree in memory, dump it to a string, and
 * only then touch the stream.
 */
#include "parser/ast_json.h"

#include <cstddef>
#include <exception>
#include <ostream>
#include <string>
#include <type_traits>

namespace parser {
using diagnostics::Location;
namespace debug = diagnostics::debug;

namespace {

// Declared ahead because alternative_json and json_of call each other, and argument-dependent
// lookup would not find json_of for types such as std::string.
template <class T>
AstJson json_of(const T& value);

// A variant's alternative carries its name: "Break", {"Atomic": "U64"},
// {"Array": [4, ...]}, {"If": {"test": ...}}.
template <AstNode T>
AstJson alternative_json(const T& node) {
  if constexpr (AstRecord<T>) {
    AstJson wrapped = AstJson::object();
    wrapped[std::string(T::kName)] = json_of(node);
    return wrapped;
  } else if constexpr (AstTuple<T>) {
    AstJson items = AstJson::array();
    T::each_item([&](auto member) { items.push_back(json_of(node.*member)); });
    AstJson wrapped = AstJson::object();
    // A lone item stands bare under the name, while two or more stay in their array: one item
    // "U64" gives {"Atomic": "U64"}, not {"Atomic": ["U64"]}.
    wrapped[std::string(T::kName)] = items.size() == 1 ? std::move(items[0]) : std::move(items);
    return wrapped;
  } else {
    return std::string(T::kName);
  }
}

// The order of the branches matters. A std::string is also an input range, so it must be caught
// first or it would come out as an array of character codes. The enum branches name their types
// one by one, so a new enum in the tree needs a branch here, or the build stops at the final
// static_assert.
template <class T>
AstJson json_of(const T& value) {
  if constexpr (std::is_same_v<T, std::string>) {
    return value;
  } else if constexpr (std::is_same_v<T, bool>) {
    return value;
  } else if constexpr (std::is_integral_v<T>) {
    return value;
  } else if constexpr (std::is_same_v<T, Location>) {
    return serialize_location_json(value);
  } else if constexpr (std::is_same_v<T, BoolOperator> || std::is_same_v<T, BinOperator> ||
                       std::is_same_v<T, UnaryOperator> || std::is_same_v<T, CmpOperator>) {
    return serialize_operator_json(value);
  } else if constexpr (std::is_same_v<T, StateKind>) {
    return serialize_state_kind_json(value);
  } else if constexpr (std::is_same_v<T, FunctionKind>) {
    return serialize_function_kind_json(value);
  } else if constexpr (std::is_same_v<T, FunctionAttr>) {
    return serialize_function_attr_json(value);
  } else if constexpr (std::is_same_v<T, ContextType>) {
    return serialize_context_type_json(value);
  } else if constexpr (std::is_same_v<T, Superglobal>) {
    return std::string(superglobal_name(value));
  } else if constexpr (debug::IsOptional<T>::value) {
    return value ? json_of(*value) : AstJson(nullptr);
  } else if constexpr (debug::IsVariant<T>::value) {
    // The alternative's name is added only here; a record reached directly as a field or list item
    // is written without its name.
    return std::visit([](const auto& alt) { return alternative_json(alt); }, value);
  } else if constexpr (debug::IsTupleLike<T>::value) {
    // Moved in: a braced list would copy both subtrees.
    AstJson pair = AstJson::array();
    pair.push_back(json_of(value.first));
    pair.push_back(json_of(value.second));
    return pair;
  } else if constexpr (AstRecord<T>) {
    // An object's members sit in a vector whose elements are copied, not
    // moved, when it grows: room for every field first keeps each subtree
    // from being copied once per later field.
    AstJson obj = AstJson::object();
    // The first pass only counts: each_field is static and hands out member pointers, so it needs
    // no object. FunctionDef, for example, reports seven fields and gets room for seven.
    std::size_t fields = 0;
    T::each_field([&](std::string_view, auto) { ++fields; });
    obj.template get_ref<AstJson::object_t&>().reserve(fields);
    // Keys keep the order in which they are inserted, so the order of calls in each_field is the
    // order in the output.
    T::each_field([&](std::string_view key, auto member) { obj[std::string(key)] = json_of(value.*member); });
    return obj;
  } else if constexpr (requires { *value.get(); }) {  // Box
    // A Box adds no level of its own; the JSON is that of the value it holds.
    return json_of(*value);
  } else if constexpr (std::ranges::input_range<T>) {
    AstJson list = AstJson::array();
    for (const auto& item : value) list.push_back(json_of(item));
    return list;
  } else {
    // The condition depends on T, so it fails only when this branch is really instantiated, not
    // when the template is merely parsed.
    static_assert(!std::is_same_v<T, T>, "no JSON form for this type");
  }
}

}  // namespace

AstJson serialize_parsed_file_json(const ParsedFile& file) { return json_of(file); }
AstJson serialize_stmt_json(const LocatedStmt& stmt) { return json_of(stmt); }
AstJson serialize_stmt_kind_json(const StmtKind& kind) { return json_of(kind); }
AstJson serialize_expr_json(const LocatedExpr& expr) { return json_of(expr); }
AstJson serialize_expr_kind_json(const ExprKind& kind) { return json_of(kind); }
AstJson serialize_type_expr_json(const TypeExpr& type) { return json_of(type); }
AstJson serialize_constant_json(const ConstantValue& value) { return json_of(value); }
AstJson serialize_arg_json(const Located<ArgData>& arg) { return json_of(arg); }
AstJson serialize_state_field_json(const Located<StateField>& field) { return json_of(field); }
AstJson serialize_catch_handler_json(const Located<CatchHandlerData>& handler) { return json_of(handler); }
AstJson serialize_named_value_json(const NamedValue& value) { return json_of(value); }

AstJson serialize_location_json(const Location& location) {
  AstJson obj = AstJson::object();
  obj["row"] = location.row;
  obj["column"] = location.column;
  return obj;
}

AstJson serialize_operator_json(BoolOperator op) { return std::string(operator_name(op)); }
AstJson serialize_operator_json(BinOperator op) { return std::string(operator_name(op)); }
AstJson serialize_operator_json(UnaryOperator op) { return std::string(operator_name(op)); }
AstJson serialize_operator_json(CmpOperator op) { return std::string(operator_name(op)); }
AstJson serialize_state_kind_json(StateKind kind) { return std::string(state_kind_name(kind)); }
AstJson serialize_function_kind_json(FunctionKind kind) { return std::string(function_kind_variant(kind)); }
AstJson serialize_function_attr_json(FunctionAttr attr) { return std::string(function_attr_variant(attr)); }
AstJson serialize_context_type_json(ContextType type) { return std::string(context_type_name(type)); }

std::string parsed_file_json_text(const ParsedFile& file) {
  // Text that is not valid UTF-8 is written with replacement characters
  // rather than refused: the tree is only being shown.
  return json_of(file).dump(2, ' ', false, AstJson::error_handler_t::replace);
}

support::Status serialize_parsed_file_json(const ParsedFile& file, std::ostream& out) {
  std::string text;
  // Both building the tree and dumping it can throw; since the text is complete before the first
  // write, a failure here leaves the stream untouched.
  try {
    text = parsed_file_json_text(file);
  } catch (const std::exception& e) {
    return support::Failf("writing the syntax tree as JSON: {}", e.what());
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Flushing before the test lets an error that shows only when buffered bytes are passed on still
  // count as a failure.
  out.flush();
  if (!out) return support::Fail("writing the syntax tree as JSON: output failed");
  return {};
}

}  // namespace parser
