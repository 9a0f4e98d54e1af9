/*
 * Pins down the JSON form of the syntax tree, both as text and as values. One small module goes
 * through the stream writer and the string writer, which must give the same indented text. A table
 * then feeds single statements, expressions, constants and types to their serializers and compares
 * the results with parsed JSON, so there spacing does not matter but key order does. The last
 * tests cover characters that JSON must escape or cannot hold, and a stream that fails.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "parser/ast.h"
#include "parser/ast_json.h"
#include "parser/tests/ast_fixture.h"

namespace parser {
using diagnostics::Location;

namespace {

using testing::at;
using testing::atomic;
using testing::name;
using testing::number;
using testing::stmt_at;

// A module with a state block and a local function: the layout of the whole
// text (indentation, separators, empty arrays, key order, nulls).
ParsedFile sample_file() {
  // The first pair after a node is its start and the second its end, each as row then column, so
  // {2, 2} and {2, 12} become row 2, columns 2 and 12. The enclosing block gets its own span
  // below; the fixture does not derive it from the children.
  stmt::StateDef state{StateKind::Persistent, {stmt_at(stmt::StateVarDef{"supply", atomic("U64")}, {2, 2}, {2, 12})}};
  // The qualifier, attr and returns are not set here, so the expected text also pins their
  // defaults: "Local", null and an empty array.
  stmt::FunctionDef check{
      .name = "check",
      .args = {{{4, 11}, Location{4, 16}, ArgData{"a", atomic("U64")}}},
      .catches = {},
      .body = {stmt_at(stmt::Break{}, {5, 2}, {5, 7})},
  };
  return ParsedFile{"token", {stmt_at(state, {1, 0}, {2, 12}), stmt_at(check, {4, 0}, {5, 7})}, ""};
}

// The comparison is exact to the character: two spaces per level, a statement without fields such
// as Break written as a bare string, and no line break after the last brace.
TEST(AstJson, WholeFileText) {
  std::ostringstream out;
  ASSERT_TRUE(serialize_parsed_file_json(sample_file(), out).has_value());
  EXPECT_EQ(out.str(), R"({
  "module": "token",
  "body": [
    {
      "location": {
        "row": 1,
        "column": 0
      },
      "end_location": {
        "row": 2,
        "column": 12
      },
      "node": {
        "StateDef": {
          "qualifier": "persistent",
          "body": [
            {
              "location": {
                "row": 2,
                "column": 2
              },
              "end_location": {
                "row": 2,
                "column": 12
              },
              "node": {
                "StateVarDef": {
                  "name": "supply",
                  "var_type": {
                    "Atomic": "U64"
                  }
                }
              }
            }
          ]
        }
      }
    },
    {
      "location": {
        "row": 4,
        "column": 0
      },
      "end_location": {
        "row": 5,
        "column": 7
      },
      "node": {
        "FunctionDef": {
          "name": "check",
          "qualifier": "Local",
          "args": [
            {
              "location": {
                "row": 4,
                "column": 11
              },
              "end_location": {
                "row": 4,
                "column": 16
              },
              "node": {
                "name": "a",
                "arg_type": {
                  "Atomic": "U64"
                }
              }
            }
          ],
          "attr": null,
          "returns": [],
          "catches": [],
          "body": [
            {
              "location": {
                "row": 5,
                "column": 2
              },
              "end_location": {
                "row": 5,
                "column": 7
              },
              "node": "Break"
            }
          ]
        }
      }
    }
  ],
  "file_name": ""
})");
  EXPECT_EQ(parsed_file_json_text(sample_file()), out.str());
  // A file with no statements keeps its body as [] on one line, with no break between the
  // brackets.
  EXPECT_EQ(parsed_file_json_text(ParsedFile{"m", {}, "m.mirel"}),
            "{\n  \"module\": \"m\",\n  \"body\": [],\n  \"file_name\": \"m.mirel\"\n}");
}

// Every kind of value in its JSON form, compared with key order.
TEST(AstJson, NodeForms) {
  struct Case {
    std::string label;
    AstJson got;
    std::string want;
  };
  // The JSON of name("a") at the fixture's default span, row 0 from column 0 to 1. The cases
  // splice it in as text, so a change of that default breaks this string, the next one and the
  // case that spells out SelfObj.
  const std::string a = R"({"location": {"row": 0, "column": 0}, "end_location": {"row": 0, "column": 1}, )"
                        R"("node": {"Name": {"id": "a"}}})";
  // A number keeps its source text, so the literal 1 is the string "1" under two tags: Constant
  // for the expression and Number for the kind of literal.
  const std::string one = R"({"location": {"row": 0, "column": 0}, "end_location": {"row": 0, "column": 1}, )"
                          R"("node": {"Constant": {"Number": "1"}}})";
  // A node without fields is its bare name; one with fields is an object whose single key is that
  // name. Missing optional values are written as null, not left out. Pairs become two-element
  // arrays, so a call argument without a name starts with null and a named one with "k", while
  // struct fields become objects with name and value. Map types are built value type first:
  // Map{U256, Address} gives value_type U256 and index_type Address. Casing differs by kind: a
  // state qualifier is "ephemeral", a function qualifier "Enlister".
  const std::vector<Case> cases = {
      {"bare statements", serialize_stmt_kind_json(stmt::Continue{}), R"("Continue")"},
      {"no end location", serialize_stmt_json(LocatedStmt{{3, 1}, std::nullopt, stmt::Pass{}}),
       R"({"location": {"row": 3, "column": 1}, "end_location": null, "node": "Pass"})"},
      {"compare holds one operator", serialize_expr_kind_json(expr::Compare{name("a"), CmpOperator::LtE, number("1")}),
       R"({"Compare": {"left": )" + a + R"(, "ops": "LtE", "right": )" + one + "}}"},
      {"function kinds and attributes",
       serialize_stmt_kind_json(
           stmt::FunctionDef{.name = "f",
                             .qualifier = FunctionKind::Enlister,
                             .attr = FunctionAttr::Payable,
                             .catches = {},
                             .body = {}}),
       R"({"FunctionDef": {"name": "f", "qualifier": "Enlister", "args": [], "attr": "Payable", "returns": [], )"
       R"("catches": [], "body": []}})"},
      {"method", serialize_stmt_kind_json(stmt::Method{.name = "m", .attr = FunctionAttr::Mutating, .catches = {}, .body = {}}),
       R"({"Method": {"name": "m", "args": [], "attr": "Mutating", "returns": [], "catches": [], "body": []}})"},
      {"ephemeral state in lower case", serialize_stmt_kind_json(stmt::StateDef{StateKind::Ephemeral, {}}),
       R"({"StateDef": {"qualifier": "ephemeral", "body": []}})"},
      {"state references",
       serialize_stmt_kind_json(
           stmt::MutateInto{{{{1, 0}, Location{1, 9}, StateField{"m", ContextType::Vault, "x"}}}, {number("1")}}),
       R"({"MutateInto": {"state_targets": [{"location": {"row": 1, "column": 0}, "end_location": )"
       R"({"row": 1, "column": 9}, "node": {"module_name": "m", "ctx_type": "Vault", "field": "x"}}], )"
       R"("sources": [)" +
           one + "]}}"},
      {"catch clauses",
       serialize_stmt_kind_json(stmt::Try{{}, {{{2, 0}, Location{2, 5}, CatchHandlerData{std::nullopt, {}}}}, {}}),
       R"({"Try": {"body": [], "catch": [{"location": {"row": 2, "column": 0}, "end_location": )"
       R"({"row": 2, "column": 5}, "node": {"exception_name": null, "body": []}}], "finally": []}})"},
      {"return pairs", serialize_stmt_kind_json(stmt::Return{{{"r", name("a")}}}),
       R"({"Return": {"targetvalues": [["r", )" + a + "]]}}"},
      {"augmented assignment", serialize_stmt_kind_json(stmt::AugAssign{name("a"), BinOperator::Bxor, number("1")}),
       R"({"AugAssign": {"target": )" + a + R"(, "op": "Bxor", "value": )" + one + "}}"},
      {"variable without type", serialize_stmt_kind_json(stmt::VarAssign{{"x", "y"}, std::nullopt, number("1")}),
       R"({"VarAssign": {"names": ["x", "y"], "var_type": null, "value": )" + one + "}}"},
      {"call arguments",
       serialize_expr_kind_json(expr::Call{name("a"), {}, {{std::nullopt, number("1")}, {"k", name("a")}}}),
       R"({"Call": {"func": )" + a + R"(, "outputs": [], "args": [[null, )" + one + R"(], ["k", )" + a + "]]}}"},
      {"array literal without size", serialize_expr_kind_json(expr::Array{std::nullopt, std::nullopt, {}}),
       R"({"Array": {"declared_size": null, "element_type": null, "elts": []}})"},
      {"array literal with size", serialize_expr_kind_json(expr::Array{3, atomic("U64"), {number("1")}}),
       R"({"Array": {"declared_size": 3, "element_type": {"Atomic": "U64"}, "elts": [)" + one + "]}}"},
      {"map literal", serialize_expr_kind_json(expr::Map{atomic("U64"), atomic("String"), {{name("a"), number("1")}}}),
       R"({"Map": {"value_type": {"Atomic": "U64"}, "index_type": {"Atomic": "String"}, "elts": [[)" + a + ", " + one +
           "]]}}"},
      {"open slice", serialize_expr_kind_json(expr::Slice{std::nullopt, number("1")}),
       R"({"Slice": {"lower": null, "upper": )" + one + "}}"},
      {"unary and self", serialize_expr_kind_json(expr::UnaryOp{UnaryOperator::USub, at(expr::SelfObj{})}),
       R"({"UnaryOp": {"op": "USub", "operand": {"location": {"row": 0, "column": 0}, "end_location": )"
       R"({"row": 0, "column": 1}, "node": "SelfObj"}}})"},
      {"boolean operator", serialize_expr_kind_json(expr::BoolOp{BoolOperator::Or, {}}),
       R"({"BoolOp": {"op": "Or", "values": []}})"},
      {"struct literal", serialize_expr_kind_json(expr::Struct{"P", {{"x", number("1")}}}),
       R"({"Struct": {"name": "P", "fields": [{"name": "x", "value": )" + one + "}]}}"},
      {"subscript", serialize_expr_kind_json(expr::Subscript{"m", {number("1")}}),
       R"({"Subscript": {"map": "m", "index": [)" + one + "]}}"},
      {"make without type", serialize_expr_kind_json(expr::Make{std::nullopt, {}}),
       R"({"Make": {"var_type": null, "arguments": []}})"},
      {"dezunarize", serialize_expr_kind_json(expr::Dezunarize{type::SelfObj{}, name("a")}),
       R"({"Dezunarize": {"var_type": "SelfObj", "argument": )" + a + "}}"},
      {"context object literal", serialize_expr_kind_json(expr::Constant{constant::Superglobal{Superglobal::Sender}}),
       R"({"Constant": {"Superglobal": "Sender"}})"},
      {"empty constant", serialize_expr_kind_json(expr::Constant{constant::None{}}), R"({"Constant": "None"})"},
      {"constants",
       AstJson::array({serialize_constant_json(bool_constant(false)), serialize_constant_json(string_constant("s")),
                       serialize_constant_json(constant::Bytes{{0, 255}})}),
       R"([{"Bool": false}, {"Str": "s"}, {"Bytes": [0, 255]}])"},
      {"type expressions",
       AstJson::array({serialize_type_expr_json(type::None{}),
                       serialize_type_expr_json(type::Array{std::nullopt, atomic("T")}),
                       serialize_type_expr_json(type::Array{4, type::Map{atomic("U256"), atomic("Address")}})}),
       R"(["None", {"Array": [null, {"Atomic": "T"}]}, {"Array": [4, {"Map": {"value_type": {"Atomic": "U256"}, )"
       R"("index_type": {"Atomic": "Address"}}}]}])"},
  };
  for (const Case& c : cases) {
    // EXPECT lets the remaining cases run after a mismatch, and the label with the dump tells
    // which form changed and what it is now.
    EXPECT_EQ(c.got, AstJson::parse(c.want)) << c.label << "\n" << c.got.dump();
  }
}

// In the module name the quote, the line break and byte 1 must be escaped. The lone byte 0xff in
// the file name is not valid UTF-8; it is replaced by the character U+FFFD and the rest of the
// name is kept, so the writer returns text instead of failing.
TEST(AstJson, TextIsEscapedAndNeverRefused) {
  const ParsedFile file{"q\"\n\x01", {}, "bad\xff.mirel"};
  EXPECT_EQ(parsed_file_json_text(file),
            "{\n  \"module\": \"q\\\"\\n\\u0001\",\n  \"body\": [],\n  \"file_name\": \"bad\uFFFD.mirel\"\n}");
}

TEST(AstJson, FailingOutputIsAnError) {
  std::ostringstream out;
  // Setting badbit before the call makes each write to the stream fail. A stream throws only when
  // its exception mask asks for it, so the serializer has to look at the stream's state and return
  // the failure.
  out.setstate(std::ios::badbit);
  const auto status = serialize_parsed_file_json(sample_file(), out);
  // Stops the test if a success came back, because the next line reads an error that would then
  // not exist.
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().Message(), "writing the syntax tree as JSON: output failed");
}

}  // namespace
}  // namespace parser
