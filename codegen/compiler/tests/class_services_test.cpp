/*
 * Tests the helpers that add fields to a class and find fields and classes by name or slot, first
 * on a lone Class and then through a module.
 */
#include <gtest/gtest.h>

#include <string>

#include "codegen/compiler/class.h"
#include "codegen/tests/module_fixture.h"

namespace codegen {
namespace {

using namespace codegen::testing;
using namespace codegen::compiler;
using K = TypeKind;

TEST(ClassFields, SlotsDuplicatesAndTheLimit) {
  Class c{ClassId(0), "C", {}, {}};
  for (const char* name : {"a", "b", "c"}) ASSERT_TRUE(add_field(c, name, T(K::U64)).has_value());
  EXPECT_EQ(field_slot(c, "a"), 0);
  EXPECT_EQ(field_slot(c, "c"), 2);
  EXPECT_EQ(message(field_slot(c, "d").error()), "variable not found: field d not found");

  auto again = add_field(c, "a", T(K::Bool));
  EXPECT_EQ(message(again.error()), "duplicate name: field a defined twice");
  EXPECT_EQ(c.fields.size(), 3u);

  // Three fields exist already, so i from 3 to 254 adds 252 more. That makes 255, with 254 as the
  // last slot.
  for (int i = 3; i < 255; ++i) ASSERT_TRUE(add_field(c, "f" + std::to_string(i), T(K::U64)).has_value());
  EXPECT_EQ(field_slot(c, "f254"), 254);
  EXPECT_EQ(message(add_field(c, "one_more", T(K::U64)).error()), "class error: too many fields");
  // Even in a full class a repeated name counts as a duplicate, so that check comes before the
  // limit.
  EXPECT_EQ(message(add_field(c, "b", T(K::U64)).error()), "duplicate name: field b defined twice");
  EXPECT_EQ(c.fields.size(), 255u);
}

// A slot past the fields is a bug of the caller, not of the source.
TEST(ClassFieldsDeathTest, LookupsThroughTheModule) {
  CodegenModule m = create_module("m");
  const ClassId p = add_class(m, "P").value();
  // The field is added to the class stored in the module, so the lookups below find it.
  ASSERT_TRUE(add_field(class_by_id(m, p), "x", T(K::U64)).has_value());
  add_class_method(m, p, "get", 16);
  add_class_method(m, p, "set", 17);

  EXPECT_EQ(class_id_by_name(m, "P"), p);
  EXPECT_EQ(message(class_id_by_name(m, "Q").error()), "class error: class not found Q");
  EXPECT_EQ(find_class_field(m, p, "x"), 0);
  EXPECT_EQ(class_field_at(m, p, 0), T(K::U64));
  // P has one field, so slot 1 is the first one out of range. This ends the process, which
  // EXPECT_DEATH observes in a child process.
  EXPECT_DEATH(class_field_at(m, p, 1), "class Class \\{ id: ClassId\\(0\\), name: \"P\".* field slot 1 out of range");
}

}  // namespace
}  // namespace codegen
