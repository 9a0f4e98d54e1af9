// Statements, blocks and whole files.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "parser/ast.h"
#include "parser/parse.h"
#include "parse_fixture.h"

namespace parser {
namespace debug = diagnostics::debug;

namespace {

using testing::as;
using testing::parse_body;
using testing::parse_ok;
using testing::parse_stmt;
using testing::sketch;
using testing::sketch_list;
using testing::span;

// Feeds statement sources to the parser and checks the node kind, its fields and its span.
// One-line statements mostly go through parse_stmt, which demands exactly one statement; longer
// sources go through parse_body, and entries of the block are then examined. The as helper both
// checks the kind and copies the node out, so fields can be read after the parsed tree is gone.
// Sources the grammar must refuse go to parse_fail and are compared by full message text. Expected
// types are nested values with atomic at the leaves, and spans are 1-based with the tested source
// starting on row 2.
TypeExpr atomic(std::string name) { return type::Atomic{std::move(name)}; }

TEST(ParseFile, HeaderAndBody) {
  const ParsedFile only_header = parse_ok("mirel m\n");
  EXPECT_EQ(only_header.module, "m");
  EXPECT_TRUE(only_header.body.empty());
  EXPECT_EQ(only_header.file_name, "");

  // Blank lines between top-level statements add nothing.
  const Block spaced = parse_body("\n\nx = 1\n\n\nclass C\n\nemit x\n\n");
  const Block dense = parse_body("x = 1\nclass C\nemit x\n");
  ASSERT_EQ(spaced.size(), 3u);
  EXPECT_EQ(sketch(as<stmt::Emit>(spaced[2].node).value), "x");
  // Lengths are compared because the rows inside the dumps differ: class C is on row 6 in one and
  // row 2 in the other, counted from 0. The lengths agree as long as those rows have one digit; a
  // statement moved down to row 10 would make its dump longer.
  EXPECT_EQ(debug::debug_text(spaced).size(), debug::debug_text(dense).size());
  EXPECT_TRUE(parse_body("\n\n\n").empty());
}

TEST(ParseFile, NestedBlocks) {
  const Block body = parse_body(
      "func f():\n"
      "    if a:\n"
      "        x = 1\n"
      "        y = 2\n"
      "    z = 3\n"
      "w = 4\n");
  ASSERT_EQ(body.size(), 2u);
  const auto& f = as<stmt::FunctionDef>(body[0].node);
  // Indentation decides the owner: z = 3 returns to the function's level, so f holds the if and z,
  // while w belongs to the module.
  ASSERT_EQ(f.body.size(), 2u);
  EXPECT_EQ(as<stmt::If>(f.body[0].node).body.size(), 2u);
  // The function ends with its block (at the Dedent); the if with its last
  // statement.
  EXPECT_EQ(span(body[0]), "[2:1]-[7:1]");
  EXPECT_EQ(span(f.body[0]), "[3:5]-[5:14]");
}

TEST(ParseStmt, Assignments) {
  const auto& pair = as<stmt::Assign>(parse_stmt("a, b = c, d").node);
  EXPECT_EQ(sketch_list(pair.targets), "[a, b]");
  EXPECT_EQ(sketch_list(pair.values), "[c, d]");
  // The parser does not match up the two sides. One target with two values, or two targets with
  // one value, still gives an Assign with the lists as written.
  const auto& uneven = as<stmt::Assign>(parse_stmt("a = 1, 2").node);
  EXPECT_EQ(uneven.targets.size(), 1u);
  EXPECT_EQ(uneven.values.size(), 2u);
  EXPECT_EQ(as<stmt::Assign>(parse_stmt("a, b = c").node).values.size(), 1u);
  EXPECT_EQ(span(parse_stmt("x = 1 + y")), "[2:1]-[2:10]");

  const struct {
    std::string_view line;
    BinOperator op;
  } augmented[] = {{"x += 1", BinOperator::Add}, {"x -= 1", BinOperator::Sub}, {"x *= 1", BinOperator::Mult},
                   {"x /= 1", BinOperator::Div}, {"x %= 2", BinOperator::Mod}};
  for (const auto& c : augmented) {
    const auto& aug = as<stmt::AugAssign>(parse_stmt(c.line).node);
    EXPECT_EQ(aug.op, c.op) << c.line;
    EXPECT_EQ(sketch(aug.target), "x");
  }

  EXPECT_EQ(sketch(as<stmt::Incr>(parse_stmt("m[k]++").node).target), "Subscript(m [k])");
  EXPECT_EQ(sketch(as<stmt::Decr>(parse_stmt("a.b--").node).target), "Attribute(a, b)");
  EXPECT_EQ(sketch(as<stmt::Expr>(parse_stmt("x").node).value), "x");
}

TEST(ParseStmt, VarDeclarations) {
  // A value after "=" makes a VarAssign, and a declaration without one becomes a VarDef, so code
  // that looks for declared variables has to handle both kinds.
  const auto& untyped = as<stmt::VarAssign>(parse_stmt("var a = 5").node);
  EXPECT_EQ(untyped.names, std::vector<std::string>{"a"});
  EXPECT_EQ(untyped.var_type, std::nullopt);
  EXPECT_EQ(sketch(untyped.value), "5");

  // One type after the last name serves the whole list; with no type written, var_type is nullopt
  // rather than some default.
  const auto& typed = as<stmt::VarAssign>(parse_stmt("var a, b U64 = f()").node);
  EXPECT_EQ(typed.names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(typed.var_type, atomic("U64"));
  EXPECT_EQ(as<stmt::VarAssign>(parse_stmt("var a, b = f()").node).var_type, std::nullopt);

  const auto& declared = as<stmt::VarDef>(parse_stmt("var a, b U64").node);
  EXPECT_EQ(declared.names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(declared.var_type, atomic("U64"));
  EXPECT_EQ(span(parse_stmt("var a U64 = 5")), "[2:1]-[2:14]");

  // Where each name starts, for messages about one name; the tree's shape
  // leaves it out.
  using Starts = std::vector<diagnostics::Location>;
  // Locations count from 0, unlike the text from span. In "var a,  bc ,d" the names start at
  // offsets 4, 8 and 12, so extra blanks before a name or a comma are not taken as part of it.
  EXPECT_EQ(as<stmt::VarAssign>(parse_stmt("var a,  bc ,d = f()").node).name_starts, (Starts{{1, 4}, {1, 8}, {1, 12}}));
  EXPECT_EQ(as<stmt::VarAssign>(parse_stmt("var  a = 1").node).name_starts, (Starts{{1, 5}}));
  EXPECT_EQ(as<stmt::VarDef>(parse_stmt("var a, b U64").node).name_starts, (Starts{{1, 4}, {1, 7}}));
  // The parsed node has a start for a, while the expected one has an empty list; the two still
  // compare equal because name_starts takes no part in ==.
  EXPECT_EQ(as<stmt::VarDef>(parse_stmt("var a U64").node), (stmt::VarDef{{"a"}, atomic("U64"), {}}));

  // Types read as a chain of prefixes ending in a name.
  const auto& nested = as<stmt::VarDef>(parse_stmt("var m Map[String][]U64").node).var_type;
  // type::Map takes the value type first and the index type second, the reverse of the source
  // order. Map[String][]U64 is thus built from the array of U64 and then String.
  EXPECT_EQ(nested, (TypeExpr{type::Map{type::Array{std::nullopt, atomic("U64")}, atomic("String")}}));
  EXPECT_EQ(as<stmt::VarDef>(parse_stmt("var a [3][2]U64").node).var_type,
            (TypeExpr{type::Array{3, type::Array{2, atomic("U64")}}}));
}

TEST(ParseStmt, SimpleKeywordStatements) {
  EXPECT_EQ(sketch(as<stmt::Emit>(parse_stmt("emit a + b").node).value), "BinOp(a Add b)");
  EXPECT_EQ(sketch(as<stmt::Emit>(parse_stmt("emit (a < b)").node).value), "Compare(a Lt b)");
  const LocatedStmt thrown = parse_stmt("throw e");
  EXPECT_EQ(sketch(as<stmt::Throw>(thrown.node).exception), "e");
  EXPECT_EQ(span(thrown), "[2:1]-[2:8]");
  EXPECT_EQ(span(parse_stmt("revert e")), "[2:1]-[2:9]");
  EXPECT_EQ(sketch(as<stmt::Revert>(parse_stmt("revert \"no\"").node).exception), "Str(\"no\")");

  const auto& field = as<stmt::Field>(parse_stmt("field x [3]U64").node);
  EXPECT_EQ(field.name, "x");
  EXPECT_EQ(field.field_type, (TypeExpr{type::Array{3, atomic("U64")}}));

  EXPECT_TRUE(std::holds_alternative<stmt::Break>(parse_stmt("break").node));
  EXPECT_TRUE(std::holds_alternative<stmt::Continue>(parse_stmt("continue").node));
  EXPECT_TRUE(std::holds_alternative<stmt::Pass>(parse_stmt("pass").node));
}

TEST(ParseStmt, ReturnAndYield) {
  EXPECT_TRUE(as<stmt::Return>(parse_stmt("return").node).targetvalues.empty());

  // The first word names the result and the rest is one whole expression: total gets x + y, not x
  // alone.
  const auto& one = as<stmt::Return>(parse_stmt("return total x + y").node).targetvalues;
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].first, "total");
  EXPECT_EQ(sketch(one[0].second), "BinOp(x Add y)");

  const auto& pairs = as<stmt::Return>(parse_stmt("return (a: 1, b: 2, c: x < y)").node).targetvalues;
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[0].first, "a");
  EXPECT_EQ(pairs[1].first, "b");
  EXPECT_EQ(sketch(pairs[1].second), "2");
  EXPECT_EQ(sketch(pairs[2].second), "Compare(x Lt y)");

  // Braces with a colon and the bare pair are two spellings that give the same target and value.
  // The braced span includes the closing brace: 12 characters, so the end is column 13.
  const LocatedStmt braced = parse_stmt("yield {x: 1}");
  const LocatedStmt bare = parse_stmt("yield x 1");
  EXPECT_EQ(as<stmt::Yield>(braced.node).target, "x");
  EXPECT_EQ(as<stmt::Yield>(bare.node).target, "x");
  EXPECT_EQ(sketch(as<stmt::Yield>(braced.node).value), "1");
  EXPECT_EQ(sketch(as<stmt::Yield>(bare.node).value), "1");
  EXPECT_EQ(span(braced), "[2:1]-[2:13]");
}

TEST(ParseStmt, Functions) {
  // front() returns a reference into the temporary Block, so the statement is stored by value; a
  // reference here would dangle as soon as the Block is destroyed.
  const LocatedStmt add = parse_body(
                              "func add(a, b U64) -> (c U64):\n"
                              "    c = a + b\n")
                              .front();
  const auto& f = as<stmt::FunctionDef>(add.node);
  EXPECT_EQ(f.name, "add");
  EXPECT_EQ(f.qualifier, FunctionKind::Local);
  EXPECT_EQ(f.attr, std::nullopt);
  ASSERT_EQ(f.args.size(), 2u);
  EXPECT_EQ(f.args[0].node, (ArgData{"a", atomic("U64")}));
  // The span of a is its name alone, though its type U64 is taken from b. The parameter b, where
  // the type is written, covers "b U64" in columns 13 to 17.
  EXPECT_EQ(span(f.args[0]), "[2:10]-[2:11]");
  EXPECT_EQ(span(f.args[1]), "[2:13]-[2:18]");
  ASSERT_EQ(f.returns.size(), 1u);
  EXPECT_EQ(f.returns[0].node, (ArgData{"c", atomic("U64")}));
  EXPECT_TRUE(f.catches.empty());
  EXPECT_EQ(f.body.size(), 1u);
  EXPECT_EQ(span(add), "[2:1]-[4:1]");

  const LocatedStmt transfer = parse_stmt("endpoint invokable Transfer!(x U64): pass");
  const auto& t = as<stmt::FunctionDef>(transfer.node);
  // The "!" does double duty: it stays in the name and also sets the attr to Mutating. In the same
  // way a "$" suffix gives Payable.
  EXPECT_EQ(t.name, "Transfer!");
  EXPECT_EQ(t.qualifier, FunctionKind::Invokable);
  EXPECT_EQ(t.attr, FunctionAttr::Mutating);
  EXPECT_TRUE(t.returns.empty());
  EXPECT_EQ(t.body.size(), 1u);
  EXPECT_EQ(span(transfer), "[2:1]-[3:1]");

  const struct {
    std::string_view line;
    FunctionKind kind;
    std::optional<FunctionAttr> attr;
  } kinds[] = {
      {"endpoint interactable f(): pass", FunctionKind::Interactable, std::nullopt},
      {"endpoint deployer Init(): pass", FunctionKind::Deployer, std::nullopt},
      {"endpoint enlister f$(): pass", FunctionKind::Enlister, FunctionAttr::Payable},
      {"endpoint local f() -> (r U64): pass", FunctionKind::Local, std::nullopt},
      {"func f$(): pass", FunctionKind::Local, FunctionAttr::Payable},
      {"func f!() -> (): pass", FunctionKind::Local, FunctionAttr::Mutating},
  };
  for (const auto& c : kinds) {
    const auto& def = as<stmt::FunctionDef>(parse_stmt(c.line).node);
    EXPECT_EQ(def.qualifier, c.kind) << c.line;
    EXPECT_EQ(def.attr, c.attr) << c.line;
  }
  // Apart from where its body stands, "endpoint local" is "func".
  stmt::FunctionDef local = as<stmt::FunctionDef>(parse_stmt("endpoint local f(x U64): pass").node);
  // Parameters and bodies are compared without their places. "endpoint local " is 10 characters
  // longer than "func ", so the x and the pass of the two sources stand in different columns.
  stmt::FunctionDef func = as<stmt::FunctionDef>(parse_stmt("func f(x U64): pass").node);
  EXPECT_EQ(local.name, func.name);
  EXPECT_EQ(local.qualifier, func.qualifier);
  EXPECT_EQ(local.args.at(0).node, func.args.at(0).node);
  EXPECT_EQ(local.attr, func.attr);
  EXPECT_EQ(local.body.at(0).node, func.body.at(0).node);
}

TEST(ParseStmt, Parameters) {
  const auto params = [](std::string_view list) {
    return as<stmt::FunctionDef>(parse_stmt("func f" + std::string(list) + ": pass").node).args;
  };
  EXPECT_TRUE(params("()").empty());
  EXPECT_EQ(params("(self)").at(0).node, (ArgData{"self", type::SelfObj{}}));
  EXPECT_EQ(params("(a U64,)").size(), 1u);
  // A type reaches back over the untyped names directly before it: b takes Bytes from c, while a
  // keeps its own U64.
  const auto shared = params("(a U64, b, c Bytes)");
  ASSERT_EQ(shared.size(), 3u);
  EXPECT_EQ(shared[0].node.arg_type, atomic("U64"));
  EXPECT_EQ(shared[1].node.arg_type, atomic("Bytes"));
  // The same rule applies to self, which counts as a type for the names before it, so a gets
  // SelfObj here.
  EXPECT_EQ(params("(a, self)").at(0).node.arg_type, (TypeExpr{type::SelfObj{}}));
  EXPECT_EQ(params("(x Map[String]U64)").at(0).node.arg_type,
            (TypeExpr{type::Map{atomic("U64"), atomic("String")}}));
  EXPECT_EQ(params("(a, b U64,)").size(), 2u);
}

TEST(ParseStmt, Methods) {
  const LocatedStmt get = parse_body(
                              "method get(self) -> (v U64):\n"
                              "    return v self.v\n")
                              .front();
  const auto& m = as<stmt::Method>(get.node);
  EXPECT_EQ(m.name, "get");
  // self is kept as an ordinary first argument, so args includes the receiver and has size 1 for a
  // method without further parameters.
  ASSERT_EQ(m.args.size(), 1u);
  EXPECT_EQ(m.args[0].node, (ArgData{"self", type::SelfObj{}}));
  EXPECT_EQ(m.attr, std::nullopt);
  ASSERT_EQ(m.returns.size(), 1u);
  EXPECT_EQ(m.returns[0].node, (ArgData{"v", atomic("U64")}));
  EXPECT_TRUE(m.catches.empty());
  EXPECT_EQ(span(get), "[2:1]-[4:1]");

  const auto& mutating = as<stmt::Method>(parse_stmt("method set!(self, v U64): pass").node);
  EXPECT_EQ(mutating.name, "set!");
  EXPECT_EQ(mutating.attr, FunctionAttr::Mutating);
  EXPECT_TRUE(mutating.returns.empty());
  EXPECT_EQ(as<stmt::Method>(parse_stmt("method pay$(self): pass").node).attr, FunctionAttr::Payable);
}

TEST(ParseStmt, ClassesAndState) {
  const LocatedStmt bare = parse_stmt("class C");
  // A class may be declared without a colon or a block; its body is then empty.
  EXPECT_EQ(as<stmt::ClassDef>(bare.node), (stmt::ClassDef{"C", {}}));
  EXPECT_EQ(span(bare), "[2:1]-[2:8]");
  const auto& point = as<stmt::ClassDef>(parse_body(
                                              "class Point:\n"
                                              "    field x U64\n"
                                              "    field y U64\n")
                                              .front()
                                              .node);
  EXPECT_EQ(point.body.size(), 2u);

  const Block state = parse_body(
      "state persistent:\n"
      "    owner Address\n"
      "    balances Map[Address]U256\n"
      "state ephemeral:\n"
      "    seen Bool\n");
  ASSERT_EQ(state.size(), 2u);
  // Entries of a state block carry no keyword and become StateVarDef, while the class body above
  // uses field lines.
  const auto& persistent = as<stmt::StateDef>(state[0].node);
  EXPECT_EQ(persistent.qualifier, StateKind::Persistent);
  ASSERT_EQ(persistent.body.size(), 2u);
  EXPECT_EQ(as<stmt::StateVarDef>(persistent.body[1].node).name, "balances");
  EXPECT_EQ(span(persistent.body[1]), "[4:5]-[4:30]");
  EXPECT_EQ(as<stmt::StateDef>(state[1].node).qualifier, StateKind::Ephemeral);
}

TEST(ParseStmt, IfChains) {
  const LocatedStmt chain = parse_body(
                                "if a:\n"
                                "    x = 1\n"
                                "else if b:\n"
                                "    x = 2\n"
                                "else:\n"
                                "    x = 3\n")
                                .front();
  const auto& outer = as<stmt::If>(chain.node);
  EXPECT_EQ(sketch(outer.test), "a");
  // There is no separate kind for "else if": it becomes a lone If inside the orelse of the one
  // before, and a final "else" fills the orelse of the innermost If.
  ASSERT_EQ(outer.orelse.size(), 1u);
  const auto& inner = as<stmt::If>(outer.orelse[0].node);
  EXPECT_EQ(sketch(inner.test), "b");
  ASSERT_EQ(inner.orelse.size(), 1u);
  EXPECT_EQ(span(inner.orelse[0]), "[7:5]-[7:10]");
  EXPECT_EQ(span(chain), "[2:1]-[7:10]");
  // The nested If ends with its own clause (`x = 2`), the outer one with the
  // chain's last block.
  EXPECT_EQ(span(outer.orelse[0]), "[4:1]-[5:10]");

  const LocatedStmt three_clauses = parse_body(
                                        "if a:\n"
                                        "    x = 1\n"
                                        "else if b:\n"
                                        "    x = 2\n"
                                        "    x = 22\n"
                                        "else if c:\n"
                                        "    x = 3\n"
                                        "else:\n"
                                        "    x = 4\n")
                                        .front();
  EXPECT_EQ(span(three_clauses), "[2:1]-[10:10]");
  // orelse.at(0) refers into a temporary copy made by as, so the statement is copied out before it
  // is used again.
  const LocatedStmt first_nested = as<stmt::If>(three_clauses.node).orelse.at(0);
  // It starts at the "else" in column 1, not at the "if" in column 6, and ends after x = 22 on row
  // 6.
  EXPECT_EQ(span(first_nested), "[4:1]-[6:11]");
  const LocatedStmt second_nested = as<stmt::If>(first_nested.node).orelse.at(0);
  // A nested If does not cover its own orelse: this one ends on row 8, though its else block is on
  // row 10. Code that looks up a node by position cannot rely on children lying inside the
  // parent's span.
  EXPECT_EQ(span(second_nested), "[7:1]-[8:10]");
  EXPECT_EQ(span(as<stmt::If>(second_nested.node).orelse.at(0)), "[10:5]-[10:10]");

  const auto& one_line = as<stmt::If>(parse_stmt("if c: pass").node);
  EXPECT_EQ(one_line.body.size(), 1u);
  EXPECT_TRUE(one_line.orelse.empty());

  const auto& three = as<stmt::If>(parse_body("if a: x = 1\nelse if b: x = 2\nelse if c: x = 3\n").front().node);
  const auto& second = as<stmt::If>(three.orelse.at(0).node);
  EXPECT_TRUE(as<stmt::If>(second.orelse.at(0).node).orelse.empty());
}

TEST(ParseStmt, ForLoops) {
  const auto& single = as<stmt::For>(parse_stmt("for x in items: pass").node);
  EXPECT_EQ(single.targets, std::vector<std::string>{"x"});
  EXPECT_EQ(sketch(single.iter), "items");
  EXPECT_EQ(as<stmt::For>(parse_stmt("for k, v in m: pass").node).targets, (std::vector<std::string>{"k", "v"}));
  // Only the first expression after "in" is iterated.
  EXPECT_EQ(sketch(as<stmt::For>(parse_stmt("for x in a, b: pass").node).iter), "a");
  EXPECT_EQ(sketch(as<stmt::For>(parse_stmt("for x in a,: pass").node).iter), "a");
  EXPECT_EQ(sketch(as<stmt::For>(parse_stmt("for x in a, b,: pass").node).iter), "a");
}

TEST(ParseStmt, TryAndCatch) {
  const auto& finally_only = as<stmt::Try>(parse_body(
                                               "try:\n"
                                               "    f()\n"
                                               "finally:\n"
                                               "    g()\n")
                                               .front()
                                               .node);
  EXPECT_TRUE(finally_only.catch_.empty());
  EXPECT_EQ(finally_only.finally.size(), 1u);

  const LocatedStmt caught = parse_body(
                                 "try: f()\n"
                                 "catch e: g()\n"
                                 "catch: h()\n")
                                 .front();
  const auto& two = as<stmt::Try>(caught.node);
  ASSERT_EQ(two.catch_.size(), 2u);
  EXPECT_EQ(sketch(*two.catch_[0].node.exception_name), "e");
  // A bare catch is told by a missing exception_name, not by an empty one, so test the optional
  // before reading it.
  EXPECT_EQ(two.catch_[1].node.exception_name, std::nullopt);
  // A clause ends where the row after its body begins, so the last catch and the whole try share
  // the end [5:1].
  EXPECT_EQ(span(two.catch_[1]), "[4:1]-[5:1]");
  EXPECT_TRUE(two.finally.empty());
  EXPECT_EQ(span(caught), "[2:1]-[5:1]");

  const auto& all = as<stmt::Try>(parse_body("try: f()\ncatch e: g()\nfinally: h()\n").front().node);
  EXPECT_EQ(all.catch_.size(), 1u);
  EXPECT_EQ(all.finally.size(), 1u);
}

TEST(ParseStmt, StateAccess) {
  const LocatedStmt open = parse_body(
                               "mutate a, b <- Bank.State.balance, Bank.Vault.reserve:\n"
                               "    a += b\n")
                               .front();
  // "mutate" has two nodes, told apart by the arrow: "<-" with names on the left and a block gives
  // MutateOpen, "->" with values on the left and no block gives MutateInto.
  const auto& mutate = as<stmt::MutateOpen>(open.node);
  EXPECT_EQ(mutate.targets, (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(mutate.state_sources.size(), 2u);
  EXPECT_EQ(mutate.state_sources[0].node, (StateField{"Bank", ContextType::State, "balance"}));
  // The span covers the whole dotted path: Bank.State.balance has 18 characters from column 16, so
  // it ends at 34, the column of the comma.
  EXPECT_EQ(span(mutate.state_sources[0]), "[2:16]-[2:34]");
  EXPECT_EQ(mutate.state_sources[1].node, (StateField{"Bank", ContextType::Vault, "reserve"}));
  EXPECT_EQ(span(mutate.state_sources[1]), "[2:36]-[2:54]");
  EXPECT_EQ(mutate.body.size(), 1u);
  EXPECT_EQ(span(open), "[2:1]-[4:1]");

  // observe uses one node for both forms, with a block or without; the line form further down
  // leaves body empty.
  const auto& observe_block = as<stmt::Observe>(parse_stmt("observe x <- M.Logics.f: pass").node);
  EXPECT_EQ(observe_block.state_sources.at(0).node.ctx_type, ContextType::Logics);
  EXPECT_EQ(observe_block.body.size(), 1u);

  const LocatedStmt into = parse_stmt("mutate total + 1, y, -> M.State.x, M.Assets.y");
  const auto& write = as<stmt::MutateInto>(into.node);
  EXPECT_EQ(sketch_list(write.sources), "[BinOp(total Add 1), y]");
  ASSERT_EQ(write.state_targets.size(), 2u);
  EXPECT_EQ(write.state_targets[1].node.ctx_type, ContextType::Assets);
  EXPECT_EQ(span(into), "[2:1]-[2:46]");

  const LocatedStmt read = parse_stmt("observe v <- M.Datastore.count");
  const auto& observe = as<stmt::Observe>(read.node);
  EXPECT_EQ(observe.targets, std::vector<std::string>{"v"});
  EXPECT_EQ(observe.state_sources.at(0).node.ctx_type, ContextType::Datastore);
  EXPECT_TRUE(observe.body.empty());
  EXPECT_EQ(span(read), "[2:1]-[2:31]");
  EXPECT_EQ(as<stmt::Observe>(parse_stmt("observe a, <- M.Funds.x").node).targets, std::vector<std::string>{"a"});

  // Targets on the left of "<-" must be plain names, so a[0] is refused. The message mixes two
  // ways of counting: the dumped node counts from 0, giving row 1 and columns 7 to 11, while the
  // closing [2:1] counts from 1 and marks the start of the statement.
  const std::string refused = testing::parse_fail("mirel m\nmutate a[0] <- M.State.f:\n    pass\n");
  // The whole refused target, a[0], in the debug dump of its node.
  EXPECT_EQ(refused,
            "invalid token: Located { location: Location { row: 1, column: 7 }, end_location: "
            "Some(Location { row: 1, column: 11 }), node: Subscript { map: \"a\", index: [Located { location: "
            "Location { row: 1, column: 9 }, end_location: Some(Location { row: 1, column: 10 }), node: "
            "Constant(Number(\"0\")) }] } } at [2:1]");
}

TEST(ParseStmt, Constants) {
  const LocatedStmt limit = parse_stmt("const LIMIT U64 = 100");
  const auto& plain = as<stmt::ConstantDef>(limit.node);
  EXPECT_EQ(sketch(plain.name), "LIMIT");
  EXPECT_EQ(span(plain.name), "[2:7]-[2:12]");
  EXPECT_EQ(plain.var_type, atomic("U64"));
  EXPECT_EQ(sketch(plain.value), "100");
  EXPECT_EQ(span(limit), "[2:1]-[2:22]");

  const LocatedStmt negative = parse_stmt("const NEG I64 = -0x1F");
  const auto& neg = as<stmt::ConstantDef>(negative.node);
  // The sign is folded into the number's text here, whereas -a in an ordinary expression becomes a
  // UnaryOp.
  EXPECT_EQ(sketch(neg.value), "-0x1F");
  // The value's span leaves the sign out: it starts at the 0 in column 18, although the text of
  // the value includes the minus from column 17.
  EXPECT_EQ(span(neg.value), "[2:18]-[2:22]");
  EXPECT_EQ(span(negative), "[2:1]-[2:22]");

  const struct {
    std::string_view line;
    std::string_view value;
  } literals[] = {
      {"const S String = \"hi\"", "Str(\"hi\")"},
      {"const T Bool = true", "Bool(true)"},
      {"const F Bool = false", "Bool(false)"},
      {"const E String = f\"\"", "Fstr { chunks: [] }"},
  };
  for (const auto& c : literals) {
    // sketch has no form for Fstr, so that row expects the debug text of the node.
    EXPECT_EQ(sketch(as<stmt::ConstantDef>(parse_stmt(c.line).node).value), c.value) << c.line;
  }
  const auto& fstring = as<stmt::ConstantDef>(parse_stmt("const G String = f\"a{x}\"").node).value;
  EXPECT_EQ(as<expr::Fstr>(fstring.node).chunks.size(), 2u);
  EXPECT_EQ(span(fstring), "[2:18]-[2:25]");

  const struct {
    std::string_view line;
    std::string_view message;
  } refused[] = {
      {"const X String = -\"a\"", "invalid token: constant_string_a at [2:1]"},
      {"const X Bool = -false", "invalid token: constant_bool_false at [2:1]"},
      {"const X String = -f\"a\"", "invalid token: Error at [2:1]"},
      {"const X String = -f\"\"", "invalid token: Error at [2:1]"},
  };
  // A minus is accepted before a number but refused before strings, booleans and f-strings. The
  // texts are compared in full, so a rewording of these errors has to be made here as well.
  for (const auto& c : refused) {
    EXPECT_EQ(testing::parse_fail("mirel m\n" + std::string(c.line) + "\n"), c.message) << c.line;
  }
}

}  // namespace
}  // namespace parser
