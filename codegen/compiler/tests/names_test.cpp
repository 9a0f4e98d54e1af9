/*
 * Checks how the smallest expressions, names, literals, context keywords and self, become
 * registers and instructions. The Leaves fixture builds a small module by hand, with no source
 * text, and run() passes one node to a codegen function and returns the types and only the code
 * that call appended. Constant and register numbers in the expected text depend on the order of
 * SetUp and of the earlier calls in the same test. Failures go through failure(), which compares
 * the printed message with its place.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/compiler/names.h"
#include "codegen/tests/instruction_fixture.h"
#include "codegen/tests/module_fixture.h"
#include "support/log.h"

namespace codegen {
namespace {

using namespace codegen::testing;
using namespace codegen::compiler;
using K = TypeKind;
using Lines = std::vector<std::string>;
using Types = std::vector<CodegenType>;

constexpr diagnostics::Location kAt{2, 4};

// Gives every hand-built node the same place, so an error that carries kAt must have taken it from
// the node.
parser::LocatedExpr at(parser::ExprKind node) { return parser::LocatedExpr{kAt, std::nullopt, std::move(node)}; }
parser::LocatedExpr name(std::string id) { return at(parser::expr::Name{std::move(id)}); }
parser::LocatedExpr literal(parser::ConstantValue value) { return at(parser::expr::Constant{std::move(value)}); }
// The number stays as text; it is parsed during code generation, which is how a literal that is
// too large can fail there.
parser::LocatedExpr number(std::string text) { return literal(parser::constant::Number{std::move(text)}); }
parser::LocatedExpr context(parser::Superglobal s) { return literal(parser::constant::Superglobal{s}); }

// Module Calc with five named constants; f(a U64) -> (r U64) with a local
// named like the module; method get of class Point.
class Leaves : public ::testing::Test {
 protected:
  // The order fixes the numbers the tests rely on: ZERO to LIMIT take constants 0 to 4 and Calc
  // takes 5, so the next new constant is 6. f is made first and is therefore function 0, the
  // default of run().
  void SetUp() override {
    named("ZERO", CodegenConstant::u64(0));
    named("ONE", CodegenConstant::u64(1));
    named("ON", CodegenConstant::boolean(true));
    named("TAG", CodegenConstant::string("t"));
    named("LIMIT", CodegenConstant::u64(500));
    named("Calc", CodegenConstant::u64(42));
    const VariableId a = var(m, "a", T(K::U64));
    const VariableId r = var(m, "r", T(K::U64));
    f = function(m, "f", {a}, {r});
    const VariableId shadow = var(m, "Calc", T(K::U64));
    // Puts a local named Calc in the innermost open block of f, next to the constant of that name,
    // so the module name has two rivals.
    block_by_id(m, m.functions[0].block_stack.back()).declare("Calc", shadow);
    add_class(m, "Point").value();
    get = function(m, "get", {}, {}, "Point");
  }

  // Returns void because ASSERT_TRUE leaves the function with a plain return. The value gets its
  // table index first, and the name is then attached to that index.
  void named(const std::string& id, const CodegenConstant& c) {
    ASSERT_TRUE(add_constant_name(m.constants, constant_index(m.constants, c), id).has_value());
  }

  // The registers' types and the code appended to f by one leaf.
  struct Outcome {
    std::vector<CodegenType> types;
    Lines code;
  };
  // Takes the codegen function as a pointer, as codegen_name, codegen_constant and codegen_self
  // share one signature. On an error it records a test failure and returns an empty Outcome, so
  // the caller's comparisons fail too but nothing reads a missing result.
  Outcome run(ExprResult (*leaf)(const parser::LocatedExpr&, const FunctionContext&, std::span<const CodegenType>),
              const parser::LocatedExpr& e, const Types& expected = {}, FunctionId in = FunctionId(0),
              std::string_view class_path = "/") {
    // The count is taken before the call, so code from earlier calls in the same test is cut off
    // the front.
    const std::size_t before = m.functions[in.value()].instructions.size();
    auto regs = leaf(e, {m, in, class_path, std::nullopt}, expected);
    Outcome out;
    if (!regs) {
      ADD_FAILURE() << diagnostics::located_errors_text(regs.error());
      return out;
    }
    for (RegisterId r : *regs) out.types.push_back(reg(m, r).ty);
    const auto& all = m.functions[in.value()].instructions;
    out.code = shapes({all.begin() + static_cast<std::ptrdiff_t>(before), all.end()});
    return out;
  }

  // The one error of a leaf, as shown to users.
  std::string failure(ExprResult result) {
    // The result is tested first because error() may only be read on failure. Exactly one error is
    // expected, so a second report for the same node would be noticed.
    if (result) return "succeeded";
    EXPECT_EQ(result.error().errors.size(), 1u);
    return diagnostics::located_errors_text(result.error());
  }

  // Each test gets its own fixture object, so constants and registers start afresh and the tests
  // don't depend on their order.
  CodegenModule m = create_module("Calc");
  FunctionId f, get;
};

TEST_F(Leaves, TheModuleNameIsTheLogicEvenWhereAConstantOrLocalHasIt) {
  const Outcome o = run(codegen_name, name("Calc"));
  EXPECT_EQ(o.types, Types{T(K::Logic)});
  EXPECT_EQ(o.code, (Lines{"Logic r0"}));
}

TEST_F(Leaves, NamedConstantsKeepTheirTypeAndAddNoDependency) {
  struct Case {
    std::string id;
    Types expected;
    CodegenType type;
    Lines code;
  };
  // Registers are numbered on: each case's first register follows the last.
  for (const Case& c : std::vector<Case>{
           {"ZERO", {}, T(K::U64), {"Pmake r0"}},
           {"ONE", {T(K::I64)}, T(K::U64), {"Pmake r1", "Incr r1"}},
           {"ON", {}, T(K::Bool), {"Pmake r2", "Not r2 r2"}},
           {"TAG", {}, T(K::String), {"LoadPtr r4 Constant(3)", "Const r3 r4"}},
           {"LIMIT", {T(K::I256)}, T(K::U64), {"LoadPtr r6 Constant(4)", "Const r5 r6"}},
       }) {
    // ONE and LIMIT stay u64 although I64 and I256 are expected: a named constant is not retyped
    // by its place. 0, 1 and true are made in place, while the others take two registers, the
    // value first and its pointer second, so TAG uses r3 and r4.
    const Outcome o = run(codegen_name, name(c.id), c.expected);
    EXPECT_EQ(o.types, Types{c.type}) << c.id;
    EXPECT_EQ(o.code, c.code) << c.id;
  }
  EXPECT_EQ(reg(m, RegisterId(4)).ty, T(K::Ptr));
  EXPECT_TRUE(m.functions[0].constants.empty());
}

TEST_F(Leaves, ANamedContextConstantIsReadThroughItsPointer) {
  // WHO comes after the six constants of SetUp and so has index 6. Its type is Address, whereas
  // the Sender keyword itself gives a Participant.
  named("WHO", CodegenConstant::context(ConstantContext(ConstantContext::Kind::Sender)));
  const Outcome o = run(codegen_name, name("WHO"));
  EXPECT_EQ(o.types, Types{T(K::Address)});
  EXPECT_EQ(o.code, (Lines{"LoadPtr r1 Constant(6)", "Const r0 r1"}));
}

TEST_F(Leaves, AVariableIsReadFromItsOwnRegister) {
  const Outcome first = run(codegen_name, name("a"));
  // The second read finds the variable already in a register, so it appends nothing and gives the
  // same register back.
  const Outcome again = run(codegen_name, name("a"));
  EXPECT_EQ(first.code, (Lines{"Obtain r0 Address(0)"}));
  EXPECT_TRUE(again.code.empty());
  EXPECT_EQ(m.functions[0].instructions.size(), 1u);
  EXPECT_EQ(*codegen_name(name("a"), {m, f, "/", std::nullopt}, {}), std::vector<RegisterId>{RegisterId(0)});
}

TEST_F(Leaves, NameErrorsArePlacedAtTheNode) {
  // r is an output of f, which may be yielded to but not read.
  EXPECT_EQ(failure(codegen_name(name("r"), {m, f, "/", std::nullopt}, {})),
            "variable id mismatch: reading return variable 'r' is not allowed at line 3 column 5");

  // An undeclared name is also a debug record, and only at debug level.
  for (const char* filter : {"volm_codegen::compiler=debug", "info"}) {
    // The filter outlives this call, so it is set back to "error" below once the output has been
    // captured; otherwise it would carry over into later tests.
    support::logging::SetFilter(support::logging::ParseFilter(filter));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(failure(codegen_name(name("zz"), {m, f, "/", std::nullopt}, {})),
              "variable not found: zz at line 3 column 5");
    const std::string log = ::testing::internal::GetCapturedStderr();
    support::logging::SetFilter(support::logging::ParseFilter("error"));
    if (std::string(filter) == "info") {
      EXPECT_EQ(log, "");
    } else {
      EXPECT_NE(log.find("DEBUG volm_codegen::compiler] variable not found: zz at line 3 column 5\n"),
                std::string::npos)
          << log;
    }
  }
  // Failed lookups append nothing, neither for r nor for the two reads of zz.
  EXPECT_TRUE(m.functions[0].instructions.empty());
}

TEST_F(Leaves, LiteralsAreMadeInPlaceOrLoaded) {
  struct Case {
    parser::LocatedExpr literal;
    Types expected;
    CodegenType type;
    Lines code;
  };
  // Each loaded literal enters the table after the six named constants.
  for (const Case& c : std::vector<Case>{
           {number("0"), {}, T(K::U64), {"Pmake r0"}},
           {number("1"), {T(K::I64)}, T(K::I64), {"Pmake r1", "Incr r1"}},
           {number("7"), {T(K::U64), T(K::I64)}, T(K::U64), {"LoadPtr r3 Constant(6)", "Const r2 r3"}},
           // The first expected type is the place's.
           {number("7"), {T(K::I256), T(K::U64)}, T(K::I256), {"LoadPtr r5 Constant(7)", "Const r4 r5"}},
           {number("7"), {T(K::I256)}, T(K::I256), {"LoadPtr r7 Constant(7)", "Const r6 r7"}},
           {literal(parser::string_constant("abc")),
            {T(K::U64)},
            T(K::String),
            {"LoadPtr r9 Constant(8)", "Const r8 r9"}},
           {literal(parser::constant::None{}), {}, T(K::Bytes), {"LoadPtr r11 Constant(9)", "Const r10 r11"}},
           {literal(parser::bool_constant(true)), {T(K::U64)}, T(K::Bool), {"Pmake r12", "Not r12 r12"}},
           {literal(parser::bool_constant(false)), {T(K::U64)}, T(K::Bool), {"Pmake r13"}},
       }) {
    // Constants are shared by type and value together: 7 as u64 takes index 6, 7 as i256 takes 7,
    // and the second i256 reuses 7. Unlike a named constant, a number takes the expected type,
    // even 1, which is made in place as i64. Strings, booleans and None keep their own.
    const Outcome o = run(codegen_constant, c.literal, c.expected);
    EXPECT_EQ(o.types, Types{c.type}) << diagnostics::debug::debug_text(c.literal);
    EXPECT_EQ(o.code, c.code) << diagnostics::debug::debug_text(c.literal);
  }
  const auto exported = export_constants(m.constants);
  EXPECT_EQ(exported.at(7), (ExportedConstant{"i256", "0x0307"}));
  EXPECT_EQ(m.constants[9].value, CodegenConstant::bytes({}));
  // Only loaded literals become dependencies of the function, each listed once although constant 7
  // is loaded twice.
  EXPECT_EQ(m.functions[0].constants, (std::vector<std::uint64_t>{6, 7, 8, 9}));
}

TEST_F(Leaves, ContextKeywords) {
  struct Case {
    parser::Superglobal keyword;
    CodegenType type;
    std::string instruction;
  };
  for (const Case& c : std::vector<Case>{
           {parser::Superglobal::Sender, T(K::Participant), "Sender"},
           {parser::Superglobal::Ixn, T(K::Interaction), "Ixn"},
           {parser::Superglobal::Env, T(K::Environment), "Env"},
       }) {
    // Address is passed as the expected type to show that a keyword ignores it.
    const Outcome o = run(codegen_constant, context(c.keyword), {T(K::Address)});
    ASSERT_EQ(o.code.size(), 1u);
    EXPECT_EQ(o.types, Types{c.type});
    // Compares just the instruction's name, up to the first space, since the register number rises
    // with each case.
    EXPECT_EQ(o.code[0].substr(0, o.code[0].find(' ')), c.instruction);
  }
  EXPECT_EQ(failure(codegen_constant(context(parser::Superglobal::Receiver), {m, f, "/", std::nullopt}, {})),
            "not implemented: Receiver Receiver can't be used here at line 3 column 5");
  // Neither the three keywords nor the refused one enters the constant table, which keeps the six
  // entries of SetUp.
  EXPECT_EQ(m.constants.size(), 6u);
}

TEST_F(Leaves, AnUnparsableLiteralHasNoPlace) {
  // A 1 followed by 64 hex zeros is 2^256, one more than 256 bits can hold. The node has a place,
  // but this error comes without one.
  auto too_large = codegen_constant(number("0x1" + std::string(64, '0')), {m, f, "/", std::nullopt}, {});
  ASSERT_FALSE(too_large.has_value());
  EXPECT_FALSE(too_large.error().errors[0].location.has_value());
  EXPECT_EQ(diagnostics::located_errors_text(too_large.error()),
            "invalid type: Hex number too large: 0x1" + std::string(64, '0'));
}

TEST_F(Leaves, SelfIsTheMethodsFirstInputEachTime) {
  EXPECT_EQ(failure(codegen_self(at(parser::expr::SelfObj{}), {m, f, "/", std::nullopt}, {})),
            "class error: 'self' used outside of class method at line 3 column 5");

  // Reading self needs both the method and its class path; f with "/" is refused above. Unlike a
  // variable, self is obtained anew on each read, so the second one gets r1.
  const Outcome first = run(codegen_self, at(parser::expr::SelfObj{}), {}, get, "Point");
  const Outcome second = run(codegen_self, at(parser::expr::SelfObj{}), {}, get, "Point");
  EXPECT_EQ(first.types, Types{CodegenType::class_named("Point")});
  EXPECT_EQ(first.code, (Lines{"Obtain r0 Address(0)"}));
  EXPECT_EQ(second.code, (Lines{"Obtain r1 Address(0)"}));
}

// One equal entry anywhere in the list is enough, and an empty list never matches. Equality is
// exact: I256 doesn't stand in for U64, nor String for Bytes. The own type of a context constant
// is Address.
TEST(ExpectsConstantType, AnyEntryEqualToTheKindsOwnType) {
  EXPECT_FALSE(expects_constant_type({}, ConstantKind::U64));
  EXPECT_TRUE(expects_constant_type(Types{T(K::I256), T(K::U64)}, ConstantKind::U64));
  EXPECT_FALSE(expects_constant_type(Types{T(K::I256)}, ConstantKind::U64));
  EXPECT_TRUE(expects_constant_type(Types{T(K::Address)}, ConstantKind::Context));
  EXPECT_FALSE(expects_constant_type(Types{T(K::String)}, ConstantKind::Bytes));
}

}  // namespace
}  // namespace codegen
