/*
 * Compiles whole classes and checks what is stored for their fields and methods, along with the
 * errors for declarations and method bodies. Most cases go through Compiled and compare the
 * located error text. A few call the declaring functions directly on a bare module, to show which
 * errors come back without a place or to pass no class at all.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "codegen/compiler/class_members.h"
#include "codegen/compiler/tests/body_fixture.h"
#include "codegen/lookup.h"
#include "codegen/tests/module_fixture.h"

namespace codegen {
namespace {

using namespace codegen::testing;

TEST(ClassMembers, MethodsAreFunctionsOfTheClassWithSelfFirst) {
  Compiled c(
      "class Token:\n"
      "    field supply U64\n"
      "    method get(self) -> (v U64):\n"
      "        return (v: 1)\n"
      "    method burn!(self, n U64):\n"
      "        mutate n -> m.State.supply\n");
  // Only the body of burn! fails: its statement is not compiled here.
  EXPECT_EQ(c.errors.errors.size(), 1u) << c.error_text();
  const Class& token = **class_by_name(c.module, "Token");
  // Methods are numbered from 16 in the order of declaration, and the `!` is part of the stored
  // name.
  EXPECT_EQ(token.methods, (std::vector<std::pair<std::string, std::uint8_t>>{{"get", 16}, {"burn!", 17}}));
  EXPECT_EQ(token.fields, (std::vector<Field>{{"supply", T(TypeKind::U64)}}));

  const ModuleFunction& get = c.function("Token/get");
  EXPECT_EQ(get.code, 16);
  ASSERT_EQ(get.args.size(), 1u);
  const Variable& self = variable_by_id(c.module, get.args[0]);
  EXPECT_EQ(self.name, "self");
  EXPECT_EQ(variable_datatype(self), CodegenType::class_named("Token"));
  // The method uses no state, yet it lists Token, the class of its own self argument.
  EXPECT_TRUE(get.states.empty());
  EXPECT_EQ(get.classes, (std::vector<ClassId>{token.id}));
  // `return (v: 1)` becomes a Yield of the value into the return, followed by Term.
  EXPECT_TRUE(matches_roles(get.instructions, {"Pmake k", "Incr k", "Yield k Address(0)", "Term"}));

  // The mutating flag, the states and the classes are filled in although the body failed, so they
  // do not depend on its compiling.
  const ModuleFunction& burn = c.function("Token/burn!");
  EXPECT_TRUE(burn.mutating);
  EXPECT_EQ(burn.args.size(), 2u);
  EXPECT_EQ(burn.states, (std::vector<std::uint8_t>{0}));
  EXPECT_EQ(burn.classes, (std::vector<ClassId>{token.id}));
}

// The error is placed at the argument that breaks the rule: x at column 16, or the second self at
// column 22. The third self gives no error of its own.
TEST(ClassMembers, SelfMustComeFirstAndOnce) {
  const struct {
    std::string method;
    std::string error;
  } cases[] = {
      // Placed at the method by whoever declares it.
      {"method get():", "invalid argument method needs at least 'self' argument at line 3 column 5"},
      {"method get(x U64):", "invalid argument the first argument in a method must be 'self' at line 3 column 16"},
      {"method get(self, self, self):",
       "invalid argument 'self' can only be the first argument in a method at line 3 column 22"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Compiled("class Token:\n    " + c.method + " pass\n").error_text(), c.error) << c.method;
  }

  // Called directly, the declaration returns its error without a place; in the first case above,
  // the same kind of error carries the position of the method.
  CodegenModule m = create_module("m");
  const ClassId token = add_class(m, "Token").value();
  auto bare = compiler::declare_class_method(m, token, "get", false, {}, {});
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error().errors.at(0).location, std::nullopt);
}

TEST(ClassMembers, DeclarationErrors) {
  const struct {
    std::string body;
    std::string error;
  } cases[] = {
      {"class Token:\n    method get(self): pass\n    method get(self): pass\n",
       "duplicate name: method 'get' in class 'Token' at line 4 column 5"},
      {"class Token:\n    field a U64\n    field a Bool\n", "duplicate name: field a defined twice at line 4 column 5"},
      {"class Token:\n    field a Coin\n", "class error: class not found Coin at line 3 column 5"},
  };
  for (const auto& c : cases) EXPECT_EQ(Compiled(c.body).error_text(), c.error) << c.body;

  // A class declared further down is known by then.
  Compiled later("class Wallet:\n    field coin Coin\nclass Coin\n");
  EXPECT_EQ(later.error_text(), "");
  EXPECT_EQ((*class_by_name(later.module, "Wallet"))->fields.at(0).ty, CodegenType::class_named("Coin"));

  // With no class id, both functions fail before a class is looked for in the module, and neither
  // error has a place.
  CodegenModule m = create_module("m");
  EXPECT_EQ(message(compiler::declare_class_field(m, std::nullopt, "a", atomic("U64")).error()),
            "class error: field statement outside of class definition");
  EXPECT_EQ(diagnostics::located_errors_text(compiler::codegen_method(m, std::nullopt, "get", {}).error()),
            "class error: method statement outside of class definition");
}

TEST(ClassMembers, EveryFailingStatementOfAMethodIsReported) {
  Compiled c(
      "class Token:\n"
      "    method get(self, x U64) -> (v U64):\n"
      "        yield x 1\n"
      "        pass\n"
      "        return (x: 2)\n");
  EXPECT_EQ(c.error_text(),
            "invalid target: Yield can only set value of a return variable, not x at line 4 column 17\n"
            "invalid target: Return can only set values of return variables, not x at line 6 column 9");
}

// The name has the `!` but the body has no mutate statement. The error is placed at the method,
// column 5, and not at its name.
TEST(ClassMembers, AMethodNameEndsInBangExactlyWhenItMutates) {
  Compiled c("class Token:\n    method set!(self): pass\n");
  EXPECT_EQ(c.error_text(),
            "invalid function: function 'set!' is declared as mutating, but it has no 'mutate' statements: remove "
            "trailing ! from the name at line 3 column 5");
}

}  // namespace
}  // namespace codegen
