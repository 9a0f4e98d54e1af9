/*
 * Pins the text forms of the id types and of Register, and the comparison and hashing that ids
 * need as container keys. Debug text names the id's type, while plain formatting mostly gives the
 * bare number.
 */
#include <gtest/gtest.h>

#include <optional>
#include <unordered_set>

#include <fmt/format.h>

#include "codegen/ids.h"
#include "codegen/register.h"
#include "diagnostics/debug_text.h"

namespace codegen {
namespace {

using diagnostics::debug::debug_text;

TEST(Ids, DebugAndDisplayForms) {
  EXPECT_EQ(debug_text(VariableId(5)), "VariableId(5)");
  EXPECT_EQ(debug_text(ClassId(0)), "ClassId(0)");
  EXPECT_EQ(debug_text(MethodId(7)), "MethodId(7)");
  EXPECT_EQ(debug_text(std::optional<FunctionId>(FunctionId(3))), "Some(FunctionId(3))");
  EXPECT_EQ(fmt::format("{}", VariableId(5)), "5");
  EXPECT_EQ(fmt::format("{}", RegisterId(40)), "40");
  EXPECT_EQ(fmt::format("{}", LabelId(3)), "3");
  // BlockId differs from the other ids here: it keeps its type name even in plain formatting.
  EXPECT_EQ(fmt::format("{}", BlockId(2)), "BlockId(2)");
}

TEST(Ids, OrderAndHash) {
  EXPECT_LT(VariableId(1), VariableId(2));
  EXPECT_EQ(RegisterId(4), RegisterId(4));
  const std::unordered_set<BlockId> set = {BlockId(1), BlockId(1), BlockId(2)};
  EXPECT_EQ(set.size(), 2u);
  // Checked while compiling: ids neither convert into each other nor arise from a plain integer,
  // so mixed-up arguments fail to build.
  static_assert(!std::is_convertible_v<VariableId, RegisterId>);
  static_assert(!std::is_convertible_v<std::uint64_t, VariableId>);
}

TEST(Register, DebugForm) {
  const Register bound{RegisterId(2), CodegenType(TypeKind::U64), VariableId(1), std::nullopt};
  EXPECT_EQ(debug_text(bound), "Register { id: RegisterId(2), ty: U64, var: Some(VariableId(1)), constant: None }");
  const Register loaded{RegisterId(0), CodegenType::class_named("Token"), std::nullopt, 3};
  EXPECT_EQ(debug_text(loaded), R"(Register { id: RegisterId(0), ty: Class("Token"), var: None, constant: Some(3) })");
}

}  // namespace
}  // namespace codegen
