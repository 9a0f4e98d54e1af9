/*
 * Checks the syntax tree as a data structure: its debug text, the order of its variants, and how
 * its nodes copy, compare and are walked. The debug text also serves as a tool, since the copy
 * test takes it before changing a copy and again afterwards to show that the original did not
 * change. Equality must look through boxes into child nodes and include the spans, and copies must
 * own their children.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "parser/ast.h"
#include "parser/tests/ast_fixture.h"

namespace parser {
using diagnostics::Location;
namespace debug = diagnostics::debug;

namespace {

using debug::debug_text;
using testing::at;
using testing::atomic;
using testing::name;
using testing::number;
using testing::stmt_at;

// The start location prints bare, while the optional end prints as Some(...) or None. The variant
// adds no layer of its own, so y prints directly as Yield { ... }.
TEST(AstDebug, YieldPrintsOnOneLineWithSpans) {
  StmtKind y = stmt::Yield{"total", at(expr::Name{"x"}, {7, 14}, {7, 15})};
  EXPECT_EQ(debug_text(y),
            "Yield { target: \"total\", value: Located { location: Location { row: 7, column: 14 }, "
            "end_location: Some(Location { row: 7, column: 15 }), node: Name { id: \"x\" } } }");
  LocatedStmt no_end{{3, 0}, std::nullopt, stmt::Pass{}};
  EXPECT_EQ(debug_text(no_end), "Located { location: Location { row: 3, column: 0 }, end_location: None, node: Pass }");
}

// The debug text of a node at the fixture's default span.
std::string L(const std::string& node) {
  // Repeats the fixture's default span, (0, 0) to (0, 1), as text, so the two have to change
  // together.
  return "Located { location: Location { row: 0, column: 0 }, end_location: Some(Location { row: 0, column: 1 }), "
         "node: " +
         node + " }";
}

TEST(AstDebug, NodeShapes) {
  struct Case {
    std::string label;
    std::string got;
    std::string want;
  };
  // Leaves qualifier, attr and returns unset, so its case pins the defaults Local, None and [].
  // The second function sets the first two and shows attr as Some(Mutating).
  stmt::FunctionDef plain{
      .name = "f", .args = {{{1, 2}, Location{1, 7}, ArgData{"a", atomic("U64")}}}, .catches = {}, .body = {}};
  stmt::FunctionDef mutating{.name = "g",
                             .qualifier = FunctionKind::Invokable,
                             .attr = FunctionAttr::Mutating,
                             .catches = {},
                             .body = {}};
  // Three shapes appear: a bare name for a node without fields, Name { field: value } for named
  // fields, and Name(value) for wrappers such as Atomic("U64") or Array(Some(4), ...). Try prints
  // the key catch, which is a C++ keyword, so the member behind it must have another name. Compare
  // prints ops for its single operator. Quoted text is escaped, so the line break in the name of
  // Var prints as a backslash and n and the output stays on one line.
  const std::vector<Case> cases = {
      {"bare statements", debug_text(std::vector<StmtKind>{stmt::Break{}, stmt::Continue{}, stmt::Pass{}}),
       "[Break, Continue, Pass]"},
      {"if without else", debug_text(StmtKind{stmt::If{name("c"), {}, {}}}),
       "If { test: " + L("Name { id: \"c\" }") + ", body: [], orelse: [] }"},
      {"function without attribute", debug_text(StmtKind{plain}),
       "FunctionDef { name: \"f\", qualifier: Local, args: [Located { location: Location { row: 1, column: 2 }, "
       "end_location: Some(Location { row: 1, column: 7 }), node: ArgData { name: \"a\", arg_type: "
       "Atomic(\"U64\") } }], attr: None, returns: [], catches: [], body: [] }"},
      {"mutating endpoint", debug_text(StmtKind{mutating}),
       "FunctionDef { name: \"g\", qualifier: Invokable, args: [], attr: Some(Mutating), returns: [], catches: [], "
       "body: [] }"},
      {"ephemeral state", debug_text(StmtKind{stmt::StateDef{StateKind::Ephemeral, {}}}),
       "StateDef { qualifier: Ephemeral, body: [] }"},
      {"state reference", debug_text(StateField{"m", ContextType::Datastore, "x"}),
       "StateField { module_name: \"m\", ctx_type: Datastore, field: \"x\" }"},
      {"try keeps the catch key",
       debug_text(StmtKind{stmt::Try{{}, {{{2, 0}, Location{2, 5}, CatchHandlerData{}}}, {}}}),
       "Try { body: [], catch: [Located { location: Location { row: 2, column: 0 }, end_location: Some(Location { "
       "row: 2, column: 5 }), node: CatchHandlerData { exception_name: None, body: [] } }], finally: [] }"},
      {"return pairs", debug_text(StmtKind{stmt::Return{{{"r", name("x")}}}}),
       "Return { targetvalues: [(\"r\", " + L("Name { id: \"x\" }") + ")] }"},
      {"augmented assignment", debug_text(StmtKind{stmt::AugAssign{name("a"), BinOperator::Mod, number("2")}}),
       "AugAssign { target: " + L("Name { id: \"a\" }") + ", op: Mod, value: " + L("Constant(Number(\"2\"))") + " }"},
      {"superglobal literal", debug_text(ExprKind{expr::Constant{constant::Superglobal{Superglobal::Sender}}}),
       "Constant(Superglobal(Sender))"},
      {"constants",
       debug_text(std::vector<ConstantValue>{constant::None{}, constant::Bool{true}, constant::Str{"s"},
                                             constant::Bytes{{0, 255}}, constant::Number{"0x0A"}}),
       "[None, Bool(true), Str(\"s\"), Bytes([0, 255]), Number(\"0x0A\")]"},
      {"type expressions",
       debug_text(std::vector<TypeExpr>{type::SelfObj{}, type::None{}, type::Array{4, atomic("Bool")},
                                        type::Array{std::nullopt, atomic("T")},
                                        type::Map{atomic("U256"), atomic("Address")}}),
       "[SelfObj, None, Array(Some(4), Atomic(\"Bool\")), Array(None, Atomic(\"T\")), Map { value_type: "
       "Atomic(\"U256\"), index_type: Atomic(\"Address\") }]"},
      {"open slice", debug_text(ExprKind{expr::Slice{}}), "Slice { lower: None, upper: None }"},
      {"array literal without size", debug_text(ExprKind{expr::Array{std::nullopt, atomic("U64"), {}}}),
       "Array { declared_size: None, element_type: Some(Atomic(\"U64\")), elts: [] }"},
      {"compare and unary",
       debug_text(ExprKind{
           expr::Compare{at(expr::UnaryOp{UnaryOperator::BitNot, name("a")}), CmpOperator::LtE, at(expr::SelfObj{})}}),
       "Compare { left: " + L("UnaryOp { op: BitNot, operand: " + L("Name { id: \"a\" }") + " }") +
           ", ops: LtE, right: " + L("SelfObj") + " }"},
      {"call arguments",
       debug_text(ExprKind{expr::Call{name("f"), {}, {{std::nullopt, number("1")}, {"k", number("2")}}}}),
       "Call { func: " + L("Name { id: \"f\" }") + ", outputs: [], args: [(None, " + L("Constant(Number(\"1\"))") +
           "), (Some(\"k\"), " + L("Constant(Number(\"2\"))") + ")] }"},
      {"struct literal", debug_text(ExprKind{expr::Struct{"P", {{"x", number("1")}}}}),
       "Struct { name: \"P\", fields: [NamedValue { name: \"x\", value: " + L("Constant(Number(\"1\"))") + " }] }"},
      {"escaped text on one line", debug_text(StmtKind{stmt::Var{"say \"hi\"\nnow"}}),
       "Var { name: \"say \\\"hi\\\"\\nnow\" }"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.label;
}

// The variant order is the declaration order that every form and every
// consumer relies on; a swapped or misnamed alternative shows up here.
template <class Variant, std::size_t... I>
std::vector<std::string> alternative_names(std::index_sequence<I...>) {
  return {std::string(std::variant_alternative_t<I, Variant>::kName)...};
}
template <class Variant>
std::vector<std::string> alternative_names() {
  // Makes the indices from 0 to the variant's size minus one. Passing them as an argument selects
  // the overload above, so this is not a recursive call.
  return alternative_names<Variant>(std::make_index_sequence<std::variant_size_v<Variant>>{});
}

// Inserting an alternative in the middle shifts the index of those after it, so a new kind needs
// its name at the same place in these lists. Names are unique only within one variant: Call is
// both a statement and an expression, and Map and Array are both expressions and types.
TEST(AstKinds, VariantsInDeclarationOrder) {
  EXPECT_EQ(alternative_names<StmtKind>(),
            (std::vector<std::string>{"ClassDef",    "StateDef",  "FunctionDef", "Method",    "Field",  "MutateInto",
                                      "MutateOpen",  "Observe",   "Var",         "VarAssign", "VarDef", "StateVarDef",
                                      "ConstantDef", "Call",      "Throw",       "Revert",    "Try",    "Emit",
                                      "Assign",      "AugAssign", "Incr",        "Decr",      "If",     "For",
                                      "Expr",        "Break",     "Continue",    "Pass",      "Return", "Yield"}));
  EXPECT_EQ(alternative_names<ExprKind>(),
            (std::vector<std::string>{"BoolOp", "BinOp", "UnaryOp", "Compare", "Call", "Attribute", "Subscript", "Name",
                                      "Array", "Map", "Slice", "Constant", "Make", "Build", "Dezunarize", "Struct",
                                      "SelfObj", "Haskey", "Fstr"}));
  EXPECT_EQ(alternative_names<TypeExpr>(), (std::vector<std::string>{"Atomic", "SelfObj", "None", "Map", "Array"}));
  EXPECT_EQ(alternative_names<ConstantValue>(),
            (std::vector<std::string>{"None", "Bool", "Str", "Bytes", "Number", "Superglobal"}));
}

// State and function kinds have two spellings, lower case as text and capitalised in debug form,
// so ephemeral and Ephemeral are the same kind but not interchangeable strings.
TEST(AstKinds, TextAndDebugForms) {
  const std::vector<std::pair<StateKind, std::string>> states = {{StateKind::Persistent, "persistent"},
                                                                 {StateKind::Ephemeral, "ephemeral"}};
  for (const auto& [k, text] : states) EXPECT_EQ(state_kind_name(k), text);
  EXPECT_EQ(debug_text(StateKind::Ephemeral), "Ephemeral");

  const std::vector<std::pair<FunctionKind, std::string>> functions = {{FunctionKind::Local, "local"},
                                                                       {FunctionKind::Invokable, "invokable"},
                                                                       {FunctionKind::Interactable, "interactable"},
                                                                       {FunctionKind::Deployer, "deployer"},
                                                                       {FunctionKind::Enlister, "enlister"}};
  for (const auto& [k, text] : functions) EXPECT_EQ(fmt::format("{}", k), text);
  EXPECT_EQ(debug_text(FunctionKind::Enlister), "Enlister");

  // A context prints the same name in both forms.
  const std::vector<ContextType> contexts = {ContextType::State,     ContextType::Funds,  ContextType::Vault,
                                             ContextType::Datastore, ContextType::Logics, ContextType::Assets};
  std::vector<std::string> texts;
  for (ContextType c : contexts) {
    texts.push_back(fmt::format("{}", c));
    // Compares with the text just added, so the two forms are checked against each other here and
    // against the literal list after the loop.
    EXPECT_EQ(debug_text(c), texts.back());
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"State", "Funds", "Vault", "Datastore", "Logics", "Assets"}));

  // An argument formats as its name alone; its type U64 does not appear.
  const ArgData arg{"amount", atomic("U64")};
  EXPECT_EQ(fmt::format("[{}]", arg), "[amount]");
  EXPECT_EQ(arg_name(arg), "amount");
}

// The changes to the copy reach different kinds of storage: a name behind two boxes, a span, boxed
// types, a name inside a pair, a vector and a plain string. If one of them were shared with the
// original, the original's debug text would change too.
TEST(AstCopy, CopyIsFullyIndependent) {
  // A function whose body nests an If with boxed operands, a typed variable,
  // a call with named arguments and a map literal with its boxed types.
  stmt::If branch{at(expr::BinOp{name("a"), BinOperator::Add, at(expr::Haskey{name("b")})}),
                  {stmt_at(stmt::VarDef{{"m"}, type::Map{atomic("U64"), atomic("String")}})},
                  {stmt_at(stmt::Expr{at(expr::Call{name("f"), {}, {{"k", name("v")}}})}),
                   stmt_at(stmt::Expr{at(expr::Map{atomic("U64"), atomic("String"), {}})})}};
  const LocatedStmt original = stmt_at(stmt::FunctionDef{.name = "run", .catches = {}, .body = {stmt_at(branch)}});
  const std::string before = debug_text(original);

  LocatedStmt copy = original;
  EXPECT_EQ(copy, original);
  // These references point into the copy. They stay valid when inner.body grows later, because
  // inner itself lives in fn.body, which is not resized.
  auto& fn = std::get<stmt::FunctionDef>(copy.node);
  auto& inner = std::get<stmt::If>(fn.body[0].node);
  auto& sum = std::get<expr::BinOp>(inner.test.node);
  // The test expression is a + Haskey(b), so this goes through the box of the right operand and
  // then the box of the Haskey value to reach b.
  std::get<expr::Name>(std::get<expr::Haskey>(sum.right->node).value->node).id = "changed";
  sum.left->location = {9, 9};
  std::get<type::Map>(std::get<stmt::VarDef>(inner.body[0].node).var_type).index_type = atomic("Address");
  std::get<expr::Call>(std::get<stmt::Expr>(inner.orelse[0].node).value.node).args[0].first = "j";
  *std::get<expr::Map>(std::get<stmt::Expr>(inner.orelse[1].node).value.node).value_type = atomic("Bool");
  inner.body.push_back(stmt_at(stmt::Break{}));
  fn.name = "other";

  EXPECT_EQ(debug_text(original), before);
  EXPECT_NE(copy, original);

  // Assigning a box from its own descendant copies before letting go.
  Box<LocatedExpr> box = at(expr::Haskey{at(expr::Haskey{name("deep")})});
  // The box holds Haskey(Haskey(deep)), and the source is the inner box that it owns. Releasing
  // the old tree first would destroy the source before it was read. The result must be
  // Haskey(deep), one level less.
  box = std::get<expr::Haskey>(box->node).value;
  EXPECT_EQ(*box, at(expr::Haskey{name("deep")}));
}

TEST(AstEquality, ComparesEveryFieldAndChild) {
  // Builds a + 1 anew on each call, so two samples keep their children at different addresses and
  // are equal only if boxes are compared by content.
  const auto sample = [] {
    return at(expr::BinOp{name("a"), BinOperator::Add, at(expr::Constant{constant::Number{"1"}})}, {2, 3}, {2, 8});
  };
  EXPECT_EQ(sample(), sample());

  std::vector<std::pair<std::string, LocatedExpr>> changed;
  // Applies one change to a fresh sample, so each entry differs from it in a single place and a
  // failure names the part that equality ignored.
  auto add = [&](std::string label, auto change) {
    LocatedExpr e = sample();
    change(e);
    changed.emplace_back(std::move(label), std::move(e));
  };
  add("start", [](LocatedExpr& e) { e.location.column = 4; });
  add("end", [](LocatedExpr& e) { e.end_location.reset(); });
  add("operator", [](LocatedExpr& e) { std::get<expr::BinOp>(e.node).op = BinOperator::Sub; });
  add("boxed child", [](LocatedExpr& e) { std::get<expr::Name>(std::get<expr::BinOp>(e.node).left->node).id = "b"; });
  // Turns Number("1") into Str("1"): the text is the same, so only the kind of constant tells them
  // apart.
  add("literal", [](LocatedExpr& e) {
    std::get<expr::Constant>(std::get<expr::BinOp>(e.node).right->node).value = constant::Str{"1"};
  });
  add("kind", [](LocatedExpr& e) { e.node = expr::SelfObj{}; });
  for (const auto& [label, e] : changed) EXPECT_NE(e, sample()) << label;

  // Array sizes and the roles of map types count too: a size of 2 differs from no size, and
  // swapping the value and index types gives a different map.
  const TypeExpr sized = type::Array{2, atomic("U64")};
  const TypeExpr unsized = type::Array{std::nullopt, atomic("U64")};
  const TypeExpr to_text = type::Map{atomic("String"), atomic("U64")};
  const TypeExpr to_number = type::Map{atomic("U64"), atomic("String")};
  EXPECT_EQ(sized, TypeExpr(type::Array{2, atomic("U64")}));
  EXPECT_NE(sized, unsized);
  EXPECT_NE(to_text, to_number);
}

// The iterator hands out pointers into the body, so the file has to outlive both the iterator and
// the collected pointers. Null marks the end and comes back again on a further call.
TEST(AstFile, NextStatementWalksTheBodyOnce) {
  const ParsedFile empty{"m", {}, ""};
  StatementIterator none(empty);
  EXPECT_EQ(none.next_statement(), nullptr);

  const ParsedFile file{"m", {stmt_at(stmt::Pass{}), stmt_at(stmt::Var{"x"})}, "m.mirel"};
  StatementIterator it(file);
  std::vector<const LocatedStmt*> seen;
  while (const LocatedStmt* s = it.next_statement()) seen.push_back(s);
  ASSERT_EQ(seen.size(), 2u);
  // Compares addresses, not values: a pointer to an equal copy would fail.
  EXPECT_EQ(seen[0], &file.body[0]);
  EXPECT_EQ(seen[1], &file.body[1]);
  EXPECT_EQ(it.next_statement(), nullptr);
}

}  // namespace
}  // namespace parser
