/*
 * Checks how functions are named, how their dependencies are recorded and how a block becomes
 * current, on small modules built in place.
 */
#include <gtest/gtest.h>

#include "codegen/dependencies.h"
#include "codegen/tests/module_fixture.h"

namespace codegen {
namespace {

using namespace codegen::testing;

TEST(FunctionName, IsTheFullPath) {
  CodegenModule m = create_module("m");
  function(m, "main");
  function(m, "get", {}, {}, "Token");
  // The path is class, slash, name. A function created without a class has the class "/", which
  // gives two slashes.
  EXPECT_EQ(function_name(m, FunctionId(0)), "//main");
  EXPECT_EQ(function_name(m, FunctionId(1)), "Token/get");
}

TEST(Dependencies, KeepFirstInsertionOrderWithoutRepeats) {
  CodegenModule m = create_module("m");
  ModuleFunction& f = m.functions[function(m, "f").value()];
  add_state_dependency(f, 0);
  add_state_dependency(f, 0);
  EXPECT_EQ(state_dependencies(f), (std::vector<std::uint8_t>{0}));

  // A repeated id keeps its first place: 3, 1, 3, 2, 1 is stored as 3, 1, 2, neither sorted nor
  // moved to the end.
  for (auto c : {3, 1, 3, 2, 1}) add_class_dependency(f, ClassId(c));
  for (auto g : {2, 2, 0}) add_function_dependency(f, FunctionId(g));
  for (auto k : {5, 2, 5}) add_constant_dependency(f, k);
  for (auto t : {1, 0, 1}) add_typedef_dependency(f, TypedefId(t));
  EXPECT_EQ(f.classes, (std::vector<ClassId>{ClassId(3), ClassId(1), ClassId(2)}));
  EXPECT_EQ(f.functions, (std::vector<FunctionId>{FunctionId(2), FunctionId(0)}));
  EXPECT_EQ(f.constants, (std::vector<std::uint64_t>{5, 2}));
  EXPECT_EQ(f.typedefs, (std::vector<std::uint64_t>{1, 0}));
}

TEST(PushBlock, MakesTheBlockCurrent) {
  CodegenModule m = create_module("m");
  ModuleFunction& f = m.functions[function(m, "f").value()];
  const BlockId b = new_block(m.blocks, {});
  push_block(f, b);
  // The count is two because a new function already has one block on its stack.
  EXPECT_EQ(f.block_stack.size(), 2u);
  EXPECT_EQ(f.block_stack.back(), b);
}

}  // namespace
}  // namespace codegen
