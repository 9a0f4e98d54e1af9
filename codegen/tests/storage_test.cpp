/*
 * Exercises state variables: declaring them in a module, finding their slot by name, and appending
 * the Load and Store instructions that use it. A variable's slot is its position in
 * m.state_variables, so declaration order decides the storage layout. Loads and stores report the
 * same errors as the lookups, and on success they also record the slot in the function's states.
 * Declaring a container type fills the module's typedef table as a side effect.
 */
#include <gtest/gtest.h>

#include <string>

#include "codegen/storage.h"
#include "codegen/tests/instruction_fixture.h"
#include "codegen/tests/module_fixture.h"

namespace codegen {
namespace {

using namespace codegen::testing;
using K = TypeKind;

TEST(StateFields, SlotsFollowDeclarationAndADuplicateKeepsTheFirst) {
  CodegenModule m = create_module("m");
  const VariableId a = create_storage_variable(m, "a", atomic("U64")).value();
  const VariableId b = create_storage_variable(m, "b", atomic("String")).value();

  // The type differs from the first declaration, yet the name alone makes it a duplicate.
  auto again = create_storage_variable(m, "a", atomic("Bool"));
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(message(again.error()), "duplicate name: a");

  // The refused declaration takes no slot, so b stays at 1.
  EXPECT_EQ(m.state_variables, (std::vector<VariableId>{a, b}));
  EXPECT_EQ(find_storage_slot(m, "a"), a);
  EXPECT_EQ(storage_slot(m, "a"), (StorageSlot{0}));
  EXPECT_EQ(storage_slot(m, "b"), (StorageSlot{1}));
}

TEST(StateFields, OnlyContainerTypesEnterTheTypedefTable) {
  CodegenModule m = create_module("m");
  const ClassId point = add_class(m, "Point").value();
  create_storage_variable(m, "n", atomic("U64")).value();
  create_storage_variable(m, "p", atomic("Point")).value();
  // A class used directly as a field type makes no entry either; Point shows up below only as the
  // class a container depends on.
  EXPECT_TRUE(m.typedefs.empty());

  create_storage_variable(m, "totals", map_of(atomic("String"), atomic("U64"))).value();
  create_storage_variable(m, "points", array_of(std::nullopt, atomic("Point"))).value();
  ASSERT_EQ(m.typedefs.size(), 2u);
  // The entry holds the type's text form and the classes it refers to, which for a map of strings
  // to numbers are none.
  EXPECT_EQ(m.typedefs[0], (TypedefEntry{"map[string]u64", {}}));
  EXPECT_EQ(m.typedefs[1], (TypedefEntry{"[]Point", {point}}));
}

TEST(StateFields, LookupErrors) {
  CodegenModule m = create_module("m");
  EXPECT_EQ(message(find_storage_slot(m, "zz").error()), "variable not found: zz");

  // A local of the name is no state field; names match byte for byte.
  var(m, "local", T(K::U64));
  create_storage_variable(m, "Total", atomic("U64")).value();
  EXPECT_EQ(message(find_storage_slot(m, "local").error()), "variable not found: local");
  EXPECT_EQ(message(storage_slot(m, "total").error()), "variable not found: total");

  auto bad = create_storage_variable(m, "x", atomic("Nope"));
  EXPECT_EQ(message(bad.error()), "invalid type: Nope");
  // Only Total is there: the declaration with an unknown type left no variable behind.
  EXPECT_EQ(m.state_variables.size(), 1u);
}

TEST(StateFields, ASlotPastOneByteIsRefusedNotWrapped) {
  CodegenModule m = create_module("m");
  // Inclusive bound, so 257 fields from f0 to f256, each in the slot of its own number. Declaring
  // the last one succeeds; the limit is checked only when its slot is asked for.
  for (int i = 0; i <= 256; ++i) create_storage_variable(m, "f" + std::to_string(i), atomic("U64")).value();
  EXPECT_EQ(storage_slot(m, "f255").value().id, 255);
  // Cut down to one byte, 256 would become 0 and f256 would share the storage of f0, hence the
  // error.
  EXPECT_EQ(message(storage_slot(m, "f256").error()), "compiler error: state slot 256 does not fit in one byte");
}

TEST(StateAccess, LoadAndStoreAppendTheSlotAndDependOnTheStateOnce) {
  CodegenModule m = create_module("m");
  create_storage_variable(m, "a", atomic("U64")).value();
  const FunctionId f = function(m, "f");
  const RegisterId r = new_register(m, T(K::U64), std::nullopt);
  const RegisterId s = new_register(m, T(K::U64), std::nullopt);

  ASSERT_TRUE(load_state_variable(m, f, "a", r).has_value());
  ASSERT_TRUE(store_state_variable(m, f, "a", s).has_value());
  // The instruction names the slot, not the variable, so a later change in declaration order would
  // change what this code addresses.
  EXPECT_EQ(shapes(m.functions[0].instructions), (std::vector<std::string>{"Load r0 StorageSlot { id: 0 }",
                                                                           "Store r1 StorageSlot { id: 0 }"}));
  // Two accesses to slot 0 leave a single entry, since states is a set of dependencies and not a
  // log of accesses.
  EXPECT_EQ(m.functions[0].states, (std::vector<std::uint8_t>{0}));
}

TEST(StateAccess, FailuresAppendNothing) {
  CodegenModule m = create_module("m");
  for (int i = 0; i <= 256; ++i) create_storage_variable(m, "f" + std::to_string(i), atomic("U64")).value();
  const FunctionId f = function(m, "f");
  const RegisterId r = new_register(m, T(K::U64), std::nullopt);
  struct Case {
    std::string name;
    std::string error;
  };
  // One name fails because it is unknown, the other because its variable exists but sits in slot
  // 256.
  for (const Case& c : std::vector<Case>{
           {"zz", "variable not found: zz"},
           {"f256", "compiler error: state slot 256 does not fit in one byte"},
       }) {
    EXPECT_EQ(message(load_state_variable(m, f, c.name, r).error()), c.error);
    EXPECT_EQ(message(store_state_variable(m, f, c.name, r).error()), c.error);
  }
  // Checked after all four failed calls: a failure must leave neither an instruction nor a state
  // dependency behind.
  EXPECT_TRUE(m.functions[0].instructions.empty());
  EXPECT_TRUE(m.functions[0].states.empty());
}

}  // namespace
}  // namespace codegen
