/*
 * Exercises the code emitted when a register's value is bound to a variable, which depends on the
 * kind of variable and on whether the value may be shared. Primitive and class outputs are yielded
 * at once and keep no bound register, a map output gets a register of its own at its first
 * binding, and a local is written through the register it already has. The fixture creates a
 * single register, `value`, so expected lines name it r0 and count later registers from r1 in
 * order of creation. Copy! is the kept copy.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/binding.h"
#include "codegen/tests/instruction_fixture.h"
#include "codegen/tests/module_fixture.h"
#include "codegen/variable_registers.h"
#include "support/log.h"

namespace codegen {
namespace {

using namespace codegen::testing;
using K = TypeKind;
using Lines = std::vector<std::string>;

// f(a U64) -> (n U64, s String, totals Map[String]U64), with a typed and an
// untyped local in its root block.
class Binding : public ::testing::Test {
 protected:
  // The order matters: variables are numbered as they are added, `a` to `untyped` being 0 to 5,
  // and the error texts below quote 4 and 5. The order of the outputs passed to `function` sets
  // their Yield addresses, n at 0 and s at 1.
  void SetUp() override {
    a = var(m, "a", T(K::U64));
    n = var(m, "n", T(K::U64));
    s = var(m, "s", T(K::String));
    // The value type comes first, the key type second.
    totals = var(m, "totals", CodegenType::map(T(K::U64), T(K::String)));
    f = function(m, "f", {a}, {n, s, totals});
    typed = local("typed", default_value(T(K::U64)));
    untyped = local("untyped", std::nullopt);
    value = new_register(m, T(K::U64), std::nullopt);
  }

  // Declares the name in the innermost open block of function 0, so f must exist before this is
  // called.
  VariableId local(std::string name, std::optional<VariableValue> v) {
    const VariableId id = add_variable(m, name, std::move(v));
    block_by_id(m, m.functions[0].block_stack.back()).declare(name, id);
    return id;
  }

  Lines code() const { return shapes(m.functions[0].instructions); }

  CodegenModule m = create_module("m");
  VariableId a, n, s, totals, typed, untyped;
  FunctionId f;
  RegisterId value;
};

TEST_F(Binding, APrimitiveReturnValueIsYieldedStraightAway) {
  ASSERT_TRUE(bind_register_to_variable(m, f, n, value).has_value());
  EXPECT_EQ(code(), (Lines{"Yield r0 Address(0)"}));
  EXPECT_FALSE(bound_register(m, n).has_value());

  // The type check comes before any code is emitted: the refused binding leaves the one Yield from
  // above.
  EXPECT_EQ(message(bind_register_to_variable(m, f, s, value).error()),
            "type mismatc: expected type string, passed u64");
  EXPECT_EQ(code().size(), 1u);
}

TEST_F(Binding, ALocalTakesACopyAndTheValuesType) {
  // The local needs its register before it can be bound; asking for it here creates r1. It has no
  // type until the binding gives it that of `value`.
  const RegisterId r = variable_register(m, f, untyped);
  ASSERT_TRUE(bind_register_to_variable(m, f, untyped, value).has_value());
  EXPECT_EQ(reg(m, r).ty, T(K::U64));
  EXPECT_EQ(code(), (Lines{"Copy r1 r0"}));

  // Its own register again: nothing to do.
  ASSERT_TRUE(bind_register_to_variable(m, f, untyped, r).has_value());
  EXPECT_EQ(code().size(), 1u);
}

TEST_F(Binding, AMapReturnValueIsMadeOnItsFirstValue) {
  const RegisterId source = new_register(m, CodegenType::map(T(K::U64), T(K::String)), std::nullopt);
  // Debug output is on only around the first binding, the one that creates the map and logs it.
  support::logging::SetFilter(support::logging::ParseFilter("volm_codegen::module=debug"));
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(bind_register_to_variable(m, f, totals, source).has_value());
  const std::string log = ::testing::internal::GetCapturedStderr();
  support::logging::SetFilter(support::logging::ParseFilter("error"));
  EXPECT_NE(log.find("DEBUG volm_codegen::module] Function 0: Creating non-return target totals, type "
                     "map[string]u64\n"),
            std::string::npos)
      << log;

  ASSERT_TRUE(bind_register_to_variable(m, f, totals, source).has_value());
  // A map that something else may hold: each binding copies it.
  EXPECT_EQ(code(), (Lines{"LoadPtr r2 TypeDef(0)", "Make r3 r2", "Copy! r3 r1", "Copy! r3 r1"}));
  // The second binding emitted no LoadPtr or Make because totals was already bound to r3, which
  // both copies write to.
  EXPECT_EQ(bound_register(m, totals), RegisterId(3));
}

// Four bindings to one untyped local show which values need Copy!. The class value `read` and the
// array may be held elsewhere, so they get it; `made` is marked unshared and the U64 cannot change
// in place, so a plain Copy is enough.
TEST_F(Binding, AValueThatChangesInPlaceGetsAKeptCopyUnlessUnshared) {
  const CodegenType item = CodegenType::class_named("Item");
  const RegisterId r = variable_register(m, f, untyped);
  const RegisterId read = new_register(m, item, std::nullopt);
  const RegisterId made = new_register(m, item, std::nullopt);
  mark_unshared(m, made);
  const RegisterId list = new_register(m, CodegenType::array(std::nullopt, T(K::U64)), std::nullopt);
  ASSERT_TRUE(bind_register_to_variable(m, f, untyped, read).has_value());
  ASSERT_TRUE(bind_register_to_variable(m, f, untyped, made).has_value());
  ASSERT_TRUE(bind_register_to_variable(m, f, untyped, value).has_value());
  ASSERT_TRUE(bind_register_to_variable(m, f, untyped, list).has_value());
  // Pins the numbering the expected lines rely on: the local is r1, then read, made and list are
  // r2, r3 and r4.
  ASSERT_EQ(r, RegisterId(1));
  EXPECT_EQ(code(), (Lines{"Copy! r1 r2", "Copy r1 r3", "Copy r1 r0", "Copy! r1 r4"}));
}

// g(...) -> (it Item): a class output holds the register's value until the
// routine ends, so one that something else may change is yielded as a copy.
TEST_F(Binding, AClassReturnValueThatMayBeSharedIsYieldedAsAKeptCopy) {
  const CodegenType item = CodegenType::class_named("Item");
  const VariableId it = var(m, "it", item);
  const FunctionId g = function(m, "g", {}, {it});
  const RegisterId read = new_register(m, item, std::nullopt);
  const RegisterId made = new_register(m, item, std::nullopt);
  mark_unshared(m, made);
  ASSERT_TRUE(bind_register_to_variable(m, g, it, read).has_value());
  ASSERT_TRUE(bind_register_to_variable(m, g, it, made).has_value());
  // The shared value r1 is first copied into a fresh register, r3, and that one is yielded. The
  // unshared r2 is yielded directly.
  EXPECT_EQ(shapes(m.functions[g.value()].instructions),
            (Lines{"Copy! r3 r1", "Yield r3 Address(0)", "Yield r2 Address(0)"}));
  EXPECT_FALSE(bound_register(m, it).has_value());
}

// A default value does not bring a register with it: `typed` has one but was never passed to
// variable_register, so the binding fails and emits nothing.
TEST_F(Binding, ALocalWithoutARegisterIsRefused) {
  auto bound = bind_register_to_variable(m, f, typed, value);
  EXPECT_EQ(bound ? "bound" : message(bound.error()), "register not found: variable 4 has no register assigned");
  EXPECT_TRUE(code().empty());
}

TEST_F(Binding, CallOutputsGoThroughGetfld) {
  const RegisterId outputs = new_register(m, CodegenType::callargs({T(K::Bool), T(K::String)}), std::nullopt);
  // The two 1s in the expected lines differ in origin: Slot(1) is the output picked from the
  // call's result by the last argument, Address(1) is the place of s among f's own outputs.
  ASSERT_TRUE(assign_call_output(m, f, s, outputs, 1).has_value());
  EXPECT_EQ(code(), (Lines{"Getfld r2 r1 Slot(1)", "Yield r2 Address(1)"}));
  EXPECT_EQ(reg(m, RegisterId(2)).ty, T(K::String));

  // A local's register is retyped to the output's type, whatever it held.
  const RegisterId r = variable_register(m, f, typed);
  // Getfld writes straight into the local's register r3, with no Copy, and the type goes from U64
  // to Bool. Code after such an assignment must read the register's type again.
  ASSERT_TRUE(assign_call_output(m, f, typed, outputs, 0).has_value());
  EXPECT_EQ(code().back(), "Getfld r3 r1 Slot(0)");
  EXPECT_EQ(reg(m, r).ty, T(K::Bool));

  EXPECT_EQ(message(assign_call_output(m, f, untyped, outputs, 0).error()),
            "register not found: variable 5 has no register assigned");
}

}  // namespace
}  // namespace codegen
