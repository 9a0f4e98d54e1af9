/*
 * Checks the export functions that turn a CodegenModule into lookup tables: dependencies per
 * function path, typedefs by number, classes by id. Each test fills a module by hand, often
 * writing the dependency lists straight into it, then compares whole tables so that order and
 * repeats count. The ClassExports tests share one small module whose classes refer to each other
 * by name, which the exports must resolve to ids.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/exports.h"
#include "codegen/tests/module_fixture.h"

namespace codegen {
namespace {

using namespace codegen::testing;
using K = TypeKind;

TEST(Exports, PerFunctionTablesHaveEveryFunction) {
  CodegenModule m = create_module("m");
  const FunctionId main = function(m, "main");
  // The trailing class name puts this function under "Ledger/get"; main has no class, so its path
  // is "//main".
  function(m, "get", {}, {}, "Ledger");
  ModuleFunction& f = m.functions[main.value()];
  f.constants = {0, 2};
  f.states = {0};
  f.typedefs = {1, 0};
  f.classes = {ClassId(3), ClassId(3)};  // repeats are copied as they are
  f.functions = {FunctionId(1)};

  using U64s = std::vector<std::uint64_t>;
  // "get" depends on nothing and still has an entry with an empty list, so a lookup by path works
  // for both functions.
  EXPECT_EQ(export_constant_deps(m, 0), (PathTable<std::uint64_t>{{"//main", U64s{0, 2}}, {"Ledger/get", {}}}));
  // The second argument is added to each constant index: {0, 2} with base 5 gives {5, 7}.
  EXPECT_EQ(export_constant_deps(m, 5).at("//main"), (U64s{5, 7}));
  EXPECT_EQ(export_state_deps(m), (PathTable<std::uint8_t>{{"//main", {0}}, {"Ledger/get", {}}}));
  EXPECT_EQ(export_typedef_deps(m), (PathTable<std::uint64_t>{{"//main", U64s{1, 0}}, {"Ledger/get", {}}}));
  EXPECT_EQ(export_class_deps(m), (PathTable<ClassId>{{"//main", {ClassId(3), ClassId(3)}}, {"Ledger/get", {}}}));
  EXPECT_EQ(export_function_deps(m), (PathTable<FunctionId>{{"//main", {FunctionId(1)}}, {"Ledger/get", {}}}));
  EXPECT_TRUE(export_constant_deps(create_module("empty"), 0).empty());
}

TEST(Exports, TypedefsByIndexPlusBase) {
  CodegenModule m = create_module("m");
  m.typedefs = {{"map[string]u64", {}}, {"[]Token", {ClassId(0)}}};
  const auto table = export_typedef_table(m, 3);
  ASSERT_EQ(table.size(), 2u);
  // With base 3, typedef 0 gets key 3 and typedef 1 gets key 4.
  EXPECT_EQ(table.begin()->first, 3u);
  EXPECT_EQ(table.at(4), (TypedefEntry{"[]Token", {ClassId(0)}}));
}

// Classes B (id 0) and A (id 1); A has the fields u64 and map[string][]B.
class ClassExports : public ::testing::Test {
 protected:
  void SetUp() override {
    // B is added before A so that declaration order differs from alphabetical order, and a table
    // sorted by name would show.
    b = add_class(m, "B").value();
    a = add_class(m, "A").value();
    Class& cls = class_by_id(m, a);
    // CodegenType::map takes the value type first and the key second, so "owners" reads as
    // map[string][]B.
    cls.fields = {{"n", T(K::U64)},
                  {"owners", CodegenType::map(CodegenType::array(std::nullopt, CodegenType::class_named("B")),
                                              T(K::String))},
                  {"peer", CodegenType::class_named("A")}};
    cls.methods = {{"get", 16}, {"__len__", 10}};
    class_by_id(m, b).fields = {{"flag", T(K::Bool)}};
  }
  CodegenModule m = create_module("m");
  ClassId a, b;
};

TEST_F(ClassExports, ClassesIterateInDeclarationOrder) {
  const auto classes = export_class_table(m);
  ASSERT_EQ(classes.size(), 2u);
  EXPECT_EQ(classes.begin()->second.name, "B");
  const ClassExport& e = classes.at(a);
  EXPECT_EQ(e, (ClassExport{a,
                            "A",
                            {{"n", "u64"}, {"owners", "map[string][]B"}, {"peer", "A"}},
                            {{"get", 16}, {"__len__", 10}}}));
}

TEST_F(ClassExports, FieldDependencies) {
  // B is found inside the map's array and A through its own "peer" field, in field order. Class B
  // has no class among its fields and gets no entry at all, unlike functions without dependencies.
  EXPECT_EQ(export_class_field_deps(m), (std::unordered_map<std::string, std::vector<ClassId>>{{"A", {b, a}}}));
  EXPECT_TRUE(export_class_field_deps(create_module("empty")).empty());
}

TEST_F(ClassExports, StateDependenciesKeepStateOrder) {
  const auto state = [&](const CodegenType& type) { m.state_variables.push_back(var(m, "s", type)); };
  state(CodegenType::class_named("A"));
  state(T(K::U64));
  state(CodegenType::map(CodegenType::class_named("B"), T(K::Address)));
  state(CodegenType::class_named("A"));
  m.state_variables.push_back(add_variable(m, "untyped", std::nullopt));
  // The u64 and the untyped variable add nothing, the map adds B through its value type, and the
  // second A is kept.
  EXPECT_EQ(export_state_class_deps(m), (std::vector<ClassId>{a, b, a}));
  EXPECT_TRUE(export_state_class_deps(create_module("empty")).empty());
}

// Named by the signature alone, the classes still count: the lab must load
// them before it reads the routine's accepts and returns.
TEST_F(ClassExports, ClassesOfTheSignatureAreDependencies) {
  const VariableId owners = var(m, "owners", CodegenType::array(std::nullopt, CodegenType::class_named("B")));
  const VariableId peer = var(m, "peer", CodegenType::class_named("A"));
  const VariableId n = var(m, "n", T(K::U64));
  const FunctionId f = function(m, "f", {n, owners}, {peer});
  m.functions[f.value()].classes = {a};  // the body's own come first, once
  // The body gives a, "owners" adds b, and "peer" names a again, which is not repeated.
  EXPECT_EQ(export_class_deps(m).at("//f"), (std::vector<ClassId>{a, b}));
}

TEST_F(ClassExports, AClassTheModuleLacksIsABrokenModule) {
  class_by_id(m, b).fields.push_back({"ghost", CodegenType::class_named("Ghost")});
  // The death assertion runs its statement in a child process, so the test goes on with the module
  // as it was.
  EXPECT_DEATH(export_class_field_deps(m), "class Ghost");
  m.state_variables.push_back(VariableId(77));
  EXPECT_DEATH(export_state_class_deps(m), "VariableId\\(77\\)");
}

}  // namespace
}  // namespace codegen
