#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/module_functions.h"
#include "codegen/tests/module_fixture.h"

namespace codegen {
namespace {

using namespace codegen::testing;
using K = TypeKind;

std::vector<int> codes_of(const CodegenModule& m) {
  std::vector<int> codes;
  for (const ModuleFunction& f : m.functions) codes.push_back(f.has_code ? f.code : -1);
  return codes;
}

TEST(CreateFunction, MethodCodesCountPerClassText) {
  CodegenModule m = create_module("m");
  function(m, "foo", {}, {}, "C");
  function(m, "main");
  function(m, "bar", {}, {}, "C");
  function(m, "init");
  function(m, "__eq__", {}, {}, "D");  // a special name keeps its code ...
  function(m, "baz", {}, {}, "D");     // ... but uses up a number
  function(m, "foo", {}, {}, "D");     // the same name in another class is no duplicate
  EXPECT_EQ(codes_of(m), (std::vector<int>{16, 16, 17, 17, 6, 17, 18}));

  const ModuleFunction& bar = m.functions[2];
  EXPECT_EQ(bar.id, FunctionId(2));
  EXPECT_EQ(function_path(bar), "C/bar");
  EXPECT_EQ(function_path(m.functions[1]), "//main");
  EXPECT_EQ(function_indices(m).size(), 7u);
  EXPECT_EQ(function_indices(m)[6], FunctionId(6));
}

TEST(CreateFunction, TheRecordAndItsRootBlock) {
  CodegenModule m = create_module("m");
  const VariableId to = var(m, "to", T(K::Address));
  const VariableId ok = var(m, "ok", T(K::Bool));
  auto id = create_function(m, "transfer", true, "/", {to}, {ok}, parser::FunctionKind::Invokable);
  ASSERT_TRUE(id.has_value());
  const ModuleFunction& f = m.functions[0];
  EXPECT_EQ(f.name, "transfer");
  EXPECT_EQ(f.class_name, "/");
  EXPECT_EQ(f.args, std::vector<VariableId>{to});
  EXPECT_EQ(f.returns, std::vector<VariableId>{ok});
  EXPECT_EQ(f.kind, parser::FunctionKind::Invokable);
  EXPECT_TRUE(f.mutating);
  EXPECT_TRUE(f.constants.empty() && f.states.empty() && f.typedefs.empty() && f.classes.empty() &&
              f.functions.empty() && f.instructions.empty());
  ASSERT_EQ(f.block_stack.size(), 1u);
  const Block& root = block_by_id(m, f.block_stack[0]);
  EXPECT_FALSE(root.parent.has_value());
  EXPECT_TRUE(root.saved_registers.empty());
}

TEST(CreateFunction, TheLastOrdinaryCodeIs255) {
  CodegenModule m = create_module("m");
  for (int i = 0; i < 240; ++i) function(m, "f" + std::to_string(i), {}, {}, "C");
  EXPECT_EQ(m.functions.back().code, 255);
  auto past = create_function(m, "g", false, "C", {}, {}, parser::FunctionKind::Local);
  ASSERT_FALSE(past.has_value());
  EXPECT_EQ(message(past.error()), "class error: too many methods");
  ASSERT_EQ(m.functions.size(), 241u);  // it stays in the list, without code or block
  EXPECT_EQ(m.functions.back().name, "g");
  EXPECT_FALSE(m.functions.back().has_code);
  EXPECT_TRUE(m.functions.back().block_stack.empty());
  function(m, "__len__", {}, {}, "C");  // special codes are never too many
  EXPECT_EQ(m.functions.back().code, 10);
  // Other class texts count on their own.
  EXPECT_EQ(m.functions[function(m, "main").value()].code, 16);
}

TEST(CreateFunction, Refusals) {
  CodegenModule m = create_module("m");
  const VariableId x = var(m, "x", T(K::U64));
  const VariableId x2 = var(m, "x", T(K::Bool));
  const VariableId y = var(m, "y", T(K::U64));
  function(m, "f");
  function(m, "m", {}, {}, "C");
  struct Case {
    std::string name;
    std::string class_name;
    std::vector<VariableId> args;
    std::vector<VariableId> returns;
    std::string error;
  };
  const Case cases[] = {
      {"f", "/", {}, {}, "duplicate name: function 'f'"},
      {"m", "C", {}, {}, "duplicate name: method 'm' in class 'C'"},
      {"g", "/", {x}, {x2}, "duplicate name: x"},
      {"g", "/", {x, y, x2}, {}, "duplicate name: x"},
      {"g", "/", {}, {y, y}, "duplicate name: y"},
  };
  for (const Case& c : cases) {
    auto id = create_function(m, c.name, false, c.class_name, c.args, c.returns, parser::FunctionKind::Local);
    ASSERT_FALSE(id.has_value()) << c.error;
    EXPECT_EQ(message(id.error()), c.error);
  }
  EXPECT_EQ(m.functions.size(), 2u);  // refused before the list changes
}

TEST(FindFunction, ByPath) {
  CodegenModule m = create_module("m");
  function(m, "main");
  const FunctionId get = function(m, "get", {}, {}, "Ledger");
  EXPECT_EQ(find_function(m, "get", "Ledger").value(), get);
  EXPECT_EQ(find_function(m, "main", "/").value(), FunctionId(0));
  EXPECT_EQ(message(find_function(m, "main", "Token").error()), "class error: unknown method main on class Token");
  EXPECT_EQ(message(find_function(m, "get", "/").error()), "function not found: get");
}

// Some tools fill the list by hand: those functions are found too, the first
// of a path wins, and a later create_function still sees them.
TEST(FindFunction, FunctionsPutInTheListByHand) {
  CodegenModule m = create_module("m");
  function(m, "main");
  for (const FunctionId id : {FunctionId(1), FunctionId(2)}) {
    ModuleFunction& f = m.functions.emplace_back();
    f.id = id;
    f.name = "pay";
    f.class_name = "/";
  }
  EXPECT_EQ(find_function(m, "pay", "/").value(), FunctionId(1));
  EXPECT_EQ(find_function(m, "main", "/").value(), FunctionId(0));
  auto again = create_function(m, "pay", false, "/", {}, {}, parser::FunctionKind::Local);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(message(again.error()), "duplicate name: function 'pay'");
  const FunctionId later = function(m, "later");
  EXPECT_EQ(find_function(m, "later", "/").value(), later);
}

// if-block fixture: function f(a) -> (out) with a local w in its root block.
class Blocks : public ::testing::Test {
 protected:
  void SetUp() override {
    a = var(m, "a", T(K::U64));
    out = var(m, "out", CodegenType::map(T(K::U64), T(K::String)));
    f = function(m, "f", {a}, {out});
    w = var(m, "w", T(K::U64));
    root().declare("w", w);
  }
  Block& root() { return block_by_id(m, m.functions[0].block_stack[0]); }

  CodegenModule m = create_module("m");
  VariableId a, out, w;
  FunctionId f;
};

TEST_F(Blocks, OpenSavesTheBoundRegistersOfVisibleVariables) {
  const RegisterId ra = create_register(m, T(K::U64), a);
  const RegisterId rw = create_register(m, T(K::U64), w);
  create_register(m, T(K::U64), std::nullopt);
  const VariableId elsewhere = var(m, "z", T(K::U64));
  create_register(m, T(K::U64), elsewhere);  // bound, but not visible in f

  const BlockId inner = open_block(m, f);
  const Block& block = block_by_id(m, inner);
  EXPECT_EQ(block.parent, m.functions[0].block_stack[0]);
  EXPECT_EQ(block.saved_registers, (std::vector<RegisterId>{ra, rw}));
  EXPECT_EQ(m.functions[0].block_stack.back(), inner);
}

TEST(BlocksSaving, AVariableVisibleTwiceIsSavedOnce) {
  // w is declared in the root block and again, under another name, in the
  // middle one; a is an argument and a block name too. The middle block
  // also holds few or many further variables.
  for (const int further : {0, 40}) {
    CodegenModule m = create_module("m");
    const VariableId a = var(m, "a", T(K::U64));
    const FunctionId f = function(m, "f", {a}, {});
    const VariableId w = var(m, "w", T(K::U64));
    block_by_id(m, m.functions[0].block_stack[0]).declare("w", w);
    std::vector<RegisterId> expected = {create_register(m, T(K::U64), a), create_register(m, T(K::U64), w)};
    const BlockId middle = open_block(m, f);
    block_by_id(m, middle).declare("w2", w);
    block_by_id(m, middle).declare("a2", a);
    for (int i = 0; i < further; ++i) {
      const VariableId v = var(m, "v" + std::to_string(i), T(K::U64));
      block_by_id(m, middle).declare("v" + std::to_string(i), v);
      expected.push_back(create_register(m, T(K::U64), v));
    }
    const BlockId inner = open_block(m, f);
    EXPECT_EQ(block_by_id(m, inner).saved_registers, expected) << further << " further variables";
  }
}

TEST(BlocksSaving, AVariableMadeInsideAndNamedTwiceIsSavedOnce) {
  CodegenModule m = create_module("m");
  const FunctionId f = function(m, "f", {}, {});
  const BlockId middle = open_block(m, f);
  const VariableId v = var(m, "v", T(K::U64));
  block_by_id(m, middle).declare("v", v);
  block_by_id(m, middle).declare("v2", v);
  const RegisterId rv = create_register(m, T(K::U64), v);
  const BlockId inner = open_block(m, f);
  EXPECT_EQ(block_by_id(m, inner).saved_registers, (std::vector<RegisterId>{rv}));
}

TEST_F(Blocks, CloseEndsOnlyTheBindingsMadeInside) {
  const RegisterId rw_before = create_register(m, T(K::U64), w);
  const VariableId unseen_before = var(m, "z", T(K::U64));  // in no block of f
  const BlockId inner = open_block(m, f);
  const VariableId local = var(m, "local", T(K::U64));
  block_by_id(m, inner).declare("local", local);
  const RegisterId ra = create_register(m, T(K::U64), a);          // outer, no register before
  const RegisterId rl = create_register(m, T(K::U64), local);      // declared inside
  const RegisterId rout = create_register(m, T(K::U64), out);      // a return value: kept
  const RegisterId loose = create_register(m, T(K::U64), std::nullopt);
  // Bound inside but visible nowhere in f: not the block's bindings to end.
  const RegisterId runseen = create_register(m, T(K::U64), unseen_before);
  const VariableId temporary = add_temporary_variable(m, std::nullopt);
  const RegisterId rtemporary = create_register(m, T(K::U64), temporary);

  close_block(m, f);
  EXPECT_FALSE(reg(m, ra).var.has_value());
  EXPECT_FALSE(reg(m, rl).var.has_value());
  EXPECT_EQ(reg(m, rw_before).var, w);
  EXPECT_EQ(reg(m, rout).var, out);
  EXPECT_FALSE(reg(m, loose).var.has_value());
  EXPECT_EQ(reg(m, runseen).var, unseen_before);
  EXPECT_EQ(reg(m, rtemporary).var, temporary);
  EXPECT_EQ(m.functions[0].block_stack.size(), 1u);
  EXPECT_TRUE(m.blocks.contains(inner));  // the record stays
}

TEST(BlocksClosing, KeepsEverySavedBindingHoweverMany) {
  // Few saved registers are searched one by one, many in a sorted copy:
  // either way the outer bindings stay and the inner one ends.
  for (const int outer : {2, 40}) {
    CodegenModule m = create_module("m");
    const FunctionId f = function(m, "f", {}, {});
    std::vector<RegisterId> kept;
    for (int i = outer; i-- > 0;) {
      const VariableId v = var(m, "v" + std::to_string(i), T(K::U64));
      block_by_id(m, m.functions[0].block_stack[0]).declare("v" + std::to_string(i), v);
      kept.push_back(create_register(m, T(K::U64), v));
    }
    const BlockId inner = open_block(m, f);
    const VariableId local = var(m, "local", T(K::U64));
    block_by_id(m, inner).declare("local", local);
    const RegisterId rl = create_register(m, T(K::U64), local);
    close_block(m, f);
    for (const RegisterId r : kept) EXPECT_TRUE(reg(m, r).var.has_value()) << outer << " outer variables";
    EXPECT_FALSE(reg(m, rl).var.has_value()) << outer << " outer variables";
  }
}

TEST_F(Blocks, NestedBlocksUnbindLevelByLevel) {
  open_block(m, f);
  const RegisterId ra = create_register(m, T(K::U64), a);  // bound in the middle block
  open_block(m, f);
  const RegisterId rw = create_register(m, T(K::U64), w);  // bound in the inner block
  close_block(m, f);
  EXPECT_EQ(reg(m, ra).var, a);
  EXPECT_FALSE(reg(m, rw).var.has_value());
  close_block(m, f);
  EXPECT_FALSE(reg(m, ra).var.has_value());
}

TEST_F(Blocks, AMissingBlockIsABrokenRecord) {
  m.functions[0].block_stack.push_back(BlockId(9));
  // visible_variables meets it first: a broken record, not an input error.
  EXPECT_DEATH((void)close_block(m, f), "BlockId\\(9\\) was never made");
}

}  // namespace
}  // namespace codegen
