#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/compiler/mutates.h"
#include "codegen/compiler/stmt.h"
#include "codegen/compiler/tests/body_fixture.h"
#include "codegen/storage.h"
#include "codegen/tests/module_fixture.h"
#include "parser/parse.h"

namespace codegen {
namespace {

using namespace codegen::testing;

// The only top-level statement of a source.
parser::LocatedStmt only_statement(const std::string& body) {
  auto file = parser::parse_program("mirel m\n" + body);
  // A source that doesn't parse and a count other than one end alike: the failure is recorded and
  // an empty statement goes back, since a function that returns a value can't use ASSERT.
  if (!file || file->body.size() != 1) {
    ADD_FAILURE() << "not one statement:\n" << body;
    return {};
  }
  return file->body.front();
}

// A call whose name ends in $ or ! counts as mutating. The scan goes into nested blocks,
// conditions, operands, list items and map values, but not into map keys: {1: g!()} counts and
// {g!(): 1} doesn't. A mutate statement counts even with only pass in it, while an observe with
// only pass doesn't.
TEST(MutatesState, MutationsAndMutatingCallsCountWhereTheScanLooks) {
  const struct {
    std::string body;
    bool mutates;
  } cases[] = {
      {"    pay$()\n", true},
      {"    pay!()\n", true},
      {"    pay()\n", false},
      {"    mutate x -> m.State.total\n", true},
      {"    mutate x <- m.State.total:\n        pass\n", true},
      {"    observe x <- m.State.total:\n        pay$()\n", true},
      {"    observe x <- m.State.total:\n        pass\n", false},
      {"    if c:\n        pass\n    else:\n        pay$()\n", true},
      {"    if pay!():\n        pass\n", true},
      {"    for x in y:\n        pay$()\n", true},
      // The iterable is not scanned, nor are a call's arguments.
      {"    for x in pay$():\n        pass\n", false},
      {"    x = f(g!())\n", false},
      {"    x = a + b.c!(1)\n", true},
      {"    x, y = 1, -g$()\n", true},
      {"    x += []U64{g!()}\n", true},
      {"    var x = m[g$()]\n", true},
      {"    emit Map[U64]U64{1: g!()}\n", true},
      {"    emit Map[U64]U64{g!(): 1}\n", false},
      {"    return (r: !g!())\n", true},
      {"    yield r make([]U64, g!())\n", true},
      {"    throw dezunarize(U64, g!())\n", true},
      {"    try:\n        pass\n    catch e:\n        pay$()\n", true},
      {"    try:\n        pass\n    catch e:\n        pass\n    finally:\n        pay$()\n", true},
  };
  for (const auto& c : cases) {
    const parser::LocatedStmt def = only_statement("func f():\n" + c.body);
    EXPECT_EQ(compiler::stmt_mutates_state(def), c.mutates) << c.body;
  }
}

// A deployer has its own rule: it must have the bang even when its body is only pass, where func
// f! with the same body is refused.
TEST(FunctionBodies, ANameEndsInBangExactlyWhenTheBodyMutates) {
  const struct {
    std::string body;
    std::string error;
  } cases[] = {
      {"endpoint invokable Log(): pay$()\n",
       "invalid function: function 'Log' is not declared as mutating, but it mutates state: add trailing ! to the "
       "name at line 2 column 1"},
      {"func f!(): pass\n",
       "invalid function: function 'f!' is declared as mutating, but it has no 'mutate' statements: remove "
       "trailing ! from the name at line 2 column 1"},
      {"endpoint deployer Init(): pass\n", "invalid function: Add trailing ! to deployer 'Init' at line 2 column 1"},
      // Checked before any code: the statement's own error never comes.
      {"func f(x U64):\n    yield x pay$()\n",
       "invalid function: function 'f' is not declared as mutating, but it mutates state: add trailing ! to the "
       "name at line 2 column 1"},
  };
  for (const auto& c : cases) {
    Compiled compiled(c.body);
    EXPECT_EQ(compiled.error_text(), c.error) << c.body;
    // The refused function is already in the module's table; only its code is absent.
    EXPECT_TRUE(compiled.module.functions.at(0).instructions.empty()) << c.body;
  }

  Compiled deployer("endpoint deployer Init!(): pass\n");
  EXPECT_EQ(deployer.error_text(), "");
  // The deployer gets state 0 in its list though its body is only pass; a plain function's list
  // stays empty.
  EXPECT_EQ(deployer.function("//Init!").states, (std::vector<std::uint8_t>{0}));
  Compiled plain("func f(): pass\n");
  EXPECT_TRUE(plain.function("//f").states.empty());
}

TEST(FunctionBodies, EveryFailingStatementIsReportedInOrder) {
  Compiled c(
      "func f(x U64) -> (r U64):\n"
      "    throw nowhere\n"
      "    pass\n"
      "    yield x 2\n"
      "    return (x: 1)\n"
      "    throw \"reached\"\n");
  // The columns point at different things: the thrown name at 11, the yielded value at 13 and the
  // start of the return statement at 5.
  EXPECT_EQ(c.error_text(),
            "variable not found: nowhere at line 3 column 11\n"
            "invalid target: Yield can only set value of a return variable, not x at line 5 column 13\n"
            "invalid target: Return can only set values of return variables, not x at line 6 column 5");
  // The statements after a failing one were compiled.
  ASSERT_FALSE(c.code("//f").empty());
  EXPECT_EQ(c.code("//f").back().kind(), InstructionKind::Throw);
}

TEST(FunctionBodies, PassEmitsNothing) {
  // Tests that append hand-built statements to a body of pass depend on this.
  Compiled c("func f():\n    pass\n    pass\n");
  EXPECT_EQ(c.error_text(), "");
  EXPECT_TRUE(c.code("//f").empty());
}

TEST(FunctionBodies, TopLevelStatements) {
  Compiled pass("pass\n");
  EXPECT_EQ(pass.error_text(),
            "invalid function: statement Pass can't be used at the top level of the module at line 2 column 1");
  Compiled constant("const A U64 = 1\nfunc f(): pass\n");
  EXPECT_EQ(constant.error_text(), "");

  Compiled state("state persistent:\n    owner Address\n    supply U64\n");
  EXPECT_EQ(state.error_text(), "");
  ASSERT_EQ(state.module.state_variables.size(), 2u);
  EXPECT_EQ(storage_slot(state.module, "owner")->id, 0);
  EXPECT_EQ(storage_slot(state.module, "supply")->id, 1);
  // The first failing field ends the block.
  Compiled twice("state persistent:\n    a U64\n    a U64\n    b U64\n");
  // Unlike a function body, which goes on after an error, the block stops here: the first a stays,
  // the second is refused and b is not reached, which leaves 1 variable.
  EXPECT_EQ(twice.error_text(), "duplicate name: a at line 4 column 5");
  EXPECT_EQ(twice.module.state_variables.size(), 1u);
}

TEST(FunctionBodies, DeclaringAFunctionTwiceFails) {
  Compiled c("func f(): pass\nfunc f(): pass\n");
  EXPECT_EQ(c.error_text(), "duplicate name: function 'f' at line 3 column 1");
}

TEST(Dispatcher, RefusedStatements) {
  Compiled tried("func f():\n    try:\n        pass\n    catch e:\n        pass\n");
  // rfind with position 0 matches only at the start, which suits a message whose middle is a dump
  // of the statement.
  EXPECT_EQ(tried.error_text().rfind("not implemented: try is not implemented yet: Located { location: ", 0), 0u)
      << tried.error_text();
  EXPECT_NE(tried.error_text().find(" at line 3 column 5"), std::string::npos);

  CodegenModule m = create_module("m");
  const parser::LocatedStmt constant = only_statement("const A U64 = 1\n");
  const parser::LocatedStmt pass = only_statement("pass\n");
  const auto text = [](const diagnostics::LocatedResult<void>& r) {
    return r ? std::string("ok") : diagnostics::located_errors_text(r.error());
  };
  // No class was added to m, so this error comes from the kind of statement and not from class 0.
  EXPECT_EQ(text(compiler::codegen_class_member(pass, m, ClassId(0))),
            "class error: invalid statement in class at line 2 column 1");
  const FunctionId f = function(m, "f");
  // A const that compiles at the top level is refused inside a function, the reverse of pass.
  EXPECT_EQ(text(compiler::codegen_stmt(constant, {m, f, "/", std::nullopt}))
                .rfind("not implemented: statement can't be used inside function body: Located { location: ", 0),
            0u);
  EXPECT_EQ(text(compiler::codegen_storage_stmt(pass, m)).rfind("not implemented: Storage Located { ", 0), 0u);
}

}  // namespace
}  // namespace codegen
