#pragma once
// The syntax tree as JSON (`compile --ast`): records are objects keyed by
// their field names in declaration order; a variant with fields is
// {"Variant": {fields}}, one without is "Variant", one with positional content
// {"Variant": value} (two values: an array); optional values are null when
// absent; locations are {"row", "column"}, 0-based.
#include <iosfwd>
#include <string>

#include <nlohmann/json.hpp>

#include "parser/ast.h"
#include "support/error.h"

namespace parser {

using AstJson = nlohmann::ordered_json;

// Writes the file's object as indented JSON text (two spaces per level,
// ": " between key and value, empty arrays as []) without a final line feed.
// Fails only when the output fails.
support::Status serialize_parsed_file_json(const ParsedFile& file, std::ostream& out);

// The same text as a string.
std::string parsed_file_json_text(const ParsedFile& file);

// The JSON value of one part of the tree.
AstJson serialize_parsed_file_json(const ParsedFile& file);
AstJson serialize_stmt_json(const LocatedStmt& stmt);
AstJson serialize_stmt_kind_json(const StmtKind& kind);
AstJson serialize_expr_json(const LocatedExpr& expr);
AstJson serialize_expr_kind_json(const ExprKind& kind);
AstJson serialize_type_expr_json(const TypeExpr& type);
AstJson serialize_constant_json(const ConstantValue& value);
AstJson serialize_location_json(const diagnostics::Location& location);
AstJson serialize_arg_json(const Located<ArgData>& arg);
AstJson serialize_state_field_json(const Located<StateField>& field);
AstJson serialize_catch_handler_json(const Located<CatchHandlerData>& handler);
AstJson serialize_named_value_json(const NamedValue& value);

// Operators and kinds are strings: "LtE", "Local", "persistent" (the state
// kind alone is written in lower case), "Mutating".
AstJson serialize_operator_json(BoolOperator op);
AstJson serialize_operator_json(BinOperator op);
AstJson serialize_operator_json(UnaryOperator op);
AstJson serialize_operator_json(CmpOperator op);
AstJson serialize_state_kind_json(StateKind kind);
AstJson serialize_function_kind_json(FunctionKind kind);
AstJson serialize_function_attr_json(FunctionAttr attr);
AstJson serialize_context_type_json(ContextType type);

}  // namespace parser
