#include "codegen/compiler/assign_target.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/compiler/codegen_expr.h"
#include "codegen/compiler/tests/body_fixture.h"
#include "codegen/compiler/var.h"
#include "codegen/lookup.h"
#include "codegen/tests/module_fixture.h"
#include "codegen/variable_registers.h"
#include "parser/parse.h"

namespace codegen {
namespace {

using testing::Compiled;
using testing::matches_roles;

// A function f with a variable of each shape the stores need; Store adds
// x, a variable without type.
constexpr const char* kModule =
    "class Coin:\n    field v U64\n"
    "class Purse:\n    field coin Coin\n"
    "endpoint invokable f(i I64, j U64, n U64, s String, u U64, k String):\n"
    "    var a []U64\n"
    "    var am []Map[String]U64\n"
    "    var mu Map[String]U64\n"
    "    var mm Map[String]Map[String]U64\n"
    "    var ma Map[String][]U64\n"
    "    var mi Map[String]I64\n"
    "    var p Coin\n"
    "    var g [2][2]U64\n"
    "    var o Purse\n"
    "    var ac []Coin\n"
    "    var mc Map[String]Coin\n";

// The syntax tree of one assignment, written at line 3 of its file.
parser::stmt::Assign assignment(const std::string& text) {
  auto file = parser::parse_program("mirel m\nfunc g():\n    " + text + "\n");
  EXPECT_TRUE(file.has_value()) << text;
  if (!file) return {};
  const auto& g = std::get<parser::stmt::FunctionDef>(file->body.at(0).node);
  return std::get<parser::stmt::Assign>(g.body.at(0).node);
}

// Compiles the assignment's value into f, then stores it into the target
// through codegen_assign_target, the way an assignment does: the variable
// a name or subscript names, none for a field.
struct Store {
  explicit Store(const std::string& text, std::optional<CodegenType> output = std::nullopt) : c(kModule) {
    EXPECT_EQ(c.error_text(), "");
    const parser::stmt::Assign a = assignment(text);
    const FunctionId f = c.function("//f").id;
    EXPECT_TRUE(compiler::codegen_var({c.module, f, "/", std::nullopt}, "x", std::nullopt).has_value());
    std::optional<VariableId> variable;
    if (auto name = target_variable_name(a.targets.at(0).node)) {
      if (auto v = find_variable(c.module, f, *name)) variable = (*v)->id;
    }
    compiler::SlotOrRegister source = compiler::SlotOrRegister::of_register(RegisterId());
    CodegenType type;
    if (output) {
      // The value is the one output of a call.
      const RegisterId outputs = create_register(c.module, CodegenType::callargs({*output}), std::nullopt);
      source = compiler::SlotOrRegister::of_slot(outputs, 0);
      type = *output;
    }
    before = c.code("//f").size();
    if (!output) {
      auto value = compiler::codegen_expr(a.values.at(0), {c.module, f, "/", std::nullopt}, std::nullopt, {});
      if (!value || value->size() != 1) {
        ADD_FAILURE() << (value ? "not one register" : diagnostics::located_errors_text(value.error()));
        return;
      }
      source = compiler::SlotOrRegister::of_register(value->front());
      type = testing::reg(c.module, value->front()).ty;
    }
    stored = compiler::codegen_assign_target({c.module, f, "/", std::nullopt}, a.targets.at(0), variable, source, type);
  }

  // What the value and the store appended.
  std::vector<CodegenInstruction> code() const {
    const auto& all = c.code("//f");
    return {all.begin() + static_cast<std::ptrdiff_t>(before), all.end()};
  }
  std::string error() const { return stored ? "stored" : diagnostics::located_errors_text(stored.error()); }

  Compiled c;
  std::size_t before = 0;
  diagnostics::LocatedResult<void> stored;
};

TEST(AssignTarget, Stores) {
  struct Case {
    const char* assignment;
    std::vector<std::string> code;  // from the value's code on
  };
  const Case cases[] = {
      {"x = n", {"Obtain n Address(2)", "Copy x n"}},
      {"a[j] = n", {"Obtain n Address(2)", "Obtain j Address(1)", "Setidx a j n"}},
      {"mu[k] = n", {"Obtain n Address(2)", "Obtain k Address(5)", "Setidx mu k n"}},
      {"mm[k][s] = n",
       {"Obtain n Address(2)", "Obtain k Address(5)", "Getidx r mm k", "Obtain s Address(3)", "Setidx r s n",
        "Setidx mm k r"}},
      // A map level holding arrays: both levels written back.
      {"ma[k][j] = n",
       {"Obtain n Address(2)", "Obtain k Address(5)", "Getidx r ma k", "Obtain j Address(1)", "Setidx r j n",
        "Setidx ma k r"}},
      // An element of an array of maps is written alone: the array stays.
      {"am[j] = mu", {"Obtain j Address(1)", "Setidx am j mu"}},
      {"p.v = n", {"Obtain n Address(2)", "Copy t n", "Setfld p Slot(0) t"}},
      // Each level a store goes through is written back into its holder,
      // the innermost first, whether it was ever set or not.
      {"g[j][u] = n",
       {"Obtain n Address(2)", "Obtain j Address(1)", "Getidx r g j", "Obtain u Address(4)", "Setidx r u n",
        "Setidx g j r"}},
      {"o.coin.v = n",
       {"Obtain n Address(2)", "Getfld c o Slot(0)", "Copy t n", "Setfld c Slot(0) t", "Setfld o Slot(0) c"}},
      {"ac[j].v = n",
       {"Obtain n Address(2)", "Obtain j Address(1)", "Getidx c ac j", "Copy t n", "Setfld c Slot(0) t",
        "Setidx ac j c"}},
      {"mc[k].v = n",
       {"Obtain n Address(2)", "Obtain k Address(5)", "Getidx c mc k", "Copy t n", "Setfld c Slot(0) t",
        "Setidx mc k c"}},
  };
  for (const Case& c : cases) {
    const Store store(c.assignment);
    ASSERT_EQ(store.error(), "stored") << c.assignment;
    EXPECT_TRUE(matches_roles(store.code(), c.code)) << c.assignment;
  }
}

TEST(AssignTarget, UntypedVariableTakesTheValuesType) {
  const Store store("x = s");
  ASSERT_EQ(store.error(), "stored");
  auto x = find_variable(store.c.module, store.c.function("//f").id, "x");
  ASSERT_TRUE(x.has_value());
  const auto reg = bound_register(store.c.module, *(*x)->id);
  ASSERT_TRUE(reg.has_value());
  EXPECT_EQ(testing::reg(store.c.module, *reg).ty, CodegenType(TypeKind::String));
}

// A call output stored into an element is moved into a register of its
// own first, and checked against the element type.
TEST(AssignTarget, CallOutputs) {
  const Store element("a[j] = 0", CodegenType(TypeKind::U64));
  ASSERT_EQ(element.error(), "stored");
  EXPECT_TRUE(matches_roles(element.code(), {"Obtain j Address(1)", "Getfld v out Slot(0)", "Setidx a j v"}));

  const Store variable("x = 0", CodegenType(TypeKind::Bool));
  ASSERT_EQ(variable.error(), "stored");
  EXPECT_TRUE(matches_roles(variable.code(), {"Getfld x out Slot(0)"}));

  EXPECT_EQ(Store("a[j] = 0", CodegenType(TypeKind::String)).error(),
            "invalid type: can't assign value of type 'string' to an array of type 'u64' at line 3 column 5");
}

TEST(AssignTarget, Refusals) {
  struct Case {
    const char* assignment;
    std::string error;
  };
  const Case cases[] = {
      {"a[i] = n", "invalid type: Only U64 type is allowed for array index: 'i64' at line 3 column 7"},
      {"a[j] = \"s\"", "invalid type: can't assign value of type 'string' to an array of type 'u64' at line 3 column 5"},
      {"mi[k] = n", "invalid type: can't assign value of type 'u64' to a map of type 'i64' at line 3 column 5"},
      {"mm[j][s] = n",
       "invalid type: can't use index of type 'u64' in a map with index type 'string' as level 0 at line 3 column 8"},
      {"mu[k][j] = 1", "invalid type: only maps and arrays can have subscripts, not: u64 at line 3 column 11"},
      {"a[j][j] = 1", "invalid type: only maps and arrays can have subscripts, not: u64 at line 3 column 10"},
      {"u[0] = 1", "invalid type: only maps and arrays can have subscripts, not: u64 at line 3 column 7"},
      {"mu = mi", "type mismatc: expected type map[string]u64, passed map[string]i64 at line 3 column 5"},
      {"p.zz = 1", "variable not found: field zz not found"},
      // A field takes a value of its own type only.
      {"p.v = i", "type mismatc: expected type u64, passed i64 at line 3 column 5"},
      {"o.coin.v = s", "type mismatc: expected type u64, passed string at line 3 column 5"},
      {"o.coin = p.v", "type mismatc: expected type Coin, passed u64 at line 3 column 5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Store(c.assignment).error(), c.error) << c.assignment;
  }
  const std::string not_an_object = Store("u.v = 1").error();
  EXPECT_TRUE(not_an_object.starts_with("invalid type: target is an invalid variable: ")) << not_an_object;
  EXPECT_TRUE(not_an_object.ends_with(" at line 3 column 5")) << not_an_object;
}

// A subscript target must have subscripts, and a map or array variable
// takes no other target but its name.
TEST(AssignTarget, TargetShapes) {
  Compiled c(kModule);
  const FunctionId f = c.function("//f").id;
  const RegisterId n = variable_register(c.module, f, *(*find_variable(c.module, f, "n"))->id);
  const auto store = [&](const std::string& name, const parser::LocatedExpr& target) {
    const VariableId v = *(*find_variable(c.module, f, name))->id;
    auto done = compiler::codegen_assign_target({c.module, f, "/", std::nullopt}, target, v,
                                                compiler::SlotOrRegister::of_register(n), CodegenType(TypeKind::U64));
    return done ? "stored" : diagnostics::located_errors_text(done.error());
  };
  const diagnostics::Location at{6, 4};
  EXPECT_EQ(store("a", {at, std::nullopt, parser::expr::Subscript{"a", {}}}),
            "missing index: assign_array at line 7 column 5");
  EXPECT_EQ(store("mu", {at, std::nullopt, parser::expr::Subscript{"mu", {}}}),
            "missing index: assign_map at line 7 column 5");
  EXPECT_EQ(store("a", {at, std::nullopt, parser::expr::Constant{parser::constant::Number{"3"}}}),
            "not implemented: Target of type Array needs to be a Subscript array[index], not constant_number_3 at line 7 "
            "column 5");
}

TEST(SlotOrRegister, DebugForm) {
  EXPECT_EQ(diagnostics::debug::debug_text(compiler::SlotOrRegister::of_register(RegisterId(3))),
            "Register(RegisterId(3))");
  EXPECT_EQ(diagnostics::debug::debug_text(compiler::SlotOrRegister::of_slot(RegisterId(4), 1)),
            "Slot(RegisterId(4), 1)");
}

}  // namespace
}  // namespace codegen
