#pragma once
// What `mirel compile` prints on standard output: the error objects of
// --ast, the function listing of --debug (the syntax trees of --ast are
// written by syntax_trees.h).
#include <ostream>
#include <string>
#include <string_view>
#include <vector>
#include <nlohmann/json.hpp>

#include "cmd/mirel/backend.h"
#include "parser/ast.h"

namespace mirel {

// Rewrites a syntax tree's JSON in place so that it reads without places:
// every object loses "location" and "end_location", and its "node" is
// replaced by the node's members (a node that is no object, such as "Pass",
// by one member of that name holding null); nested values likewise. The
// rule by which write_syntax_trees (syntax_trees.h) writes a tree.
void strip_locations(nlohmann::json& value);

// The text as a JSON string, quoted and escaped, every control character
// included: DEL and the C1 controls as \u007f, \u0080 to \u009f.
std::string json_string(std::string_view text);

// Three lines: "{", "errors": [<items>], "}". The items are JSON strings.
std::string parse_error_object(const std::vector<std::string>& items);

// One line, then an empty one: {"errors": [<items>]}, one JSON string per
// line of the error's text (an empty last line included).
std::string compile_error_object(std::string_view error_text);

// "# <full name>", then "<index>: <text>" per instruction, for every
// function in the table's order.
void print_listing(std::ostream& out, const ListingTable& table);

}  // namespace mirel
