/*
 * Covers constant values on their own: how they print, when two are equal, which count as zero or
 * one, and which conversions between numeric types are allowed. A conversion succeeds only if the
 * target type can hold the exact value. convert_constant explains a refusal with an error, while
 * constant_as gives the same results but an empty optional on refusal, so the tests run both on
 * the same cases. The last test covers the step before, taking a constant from a parsed
 * expression.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "codegen/constants.h"
#include "codegen/tests/fixture.h"
#include "diagnostics/debug_text.h"

namespace codegen {
namespace {

using namespace codegen::testing;

using K = TypeKind;
using volm::values::Uint256;
using CC = CodegenConstant;
using diagnostics::debug::debug_text;

TEST(CodegenConstant, TextTypeAndDebugForms) {
  struct Case {
    CodegenConstant c;
    std::string text;
    CodegenType type;
    std::string debug;
  };
  // The plain text is not enough to tell values apart: every U256 prints as const_U256, while the
  // debug form shows the number, here 2^64. All ones in an I256 is -1 in two's complement. A
  // context constant has type Address whatever its kind or name.
  const Case cases[] = {
      {CC::boolean(true), "true", T(K::Bool), "Bool(true)"},
      {CC::boolean(false), "false", T(K::Bool), "Bool(false)"},
      {CC::string("abc"), "abc", T(K::String), R"(String("abc"))"},
      {CC::bytes({0xde, 0xad}), "dead", T(K::Bytes), "Bytes([222, 173])"},
      {CC::bytes({}), "", T(K::Bytes), "Bytes([])"},
      {CC::u64(5), "U64(5)", T(K::U64), "U64(5)"},
      {CC::i64(-5), "-5", T(K::I64), "I64(-5)"},
      {CC::u256(pow2(64)), "const_U256", T(K::U256), "U256(18446744073709551616)"},
      {CC::i256(kAllOnes), "const_I256", T(K::I256), "I256(-1)"},
      {CC::context(ConstantContext(ConstantContext::Kind::Sender)), "Sender", T(K::Address), "Context(Sender)"},
      {CC::context(ConstantContext(ConstantContext::Kind::Interaction)), "Interaction", T(K::Address),
       "Context(Interaction)"},
      {CC::context(ConstantContext::named("Ledger")), "Ledger", T(K::Address), R"(Context(Named("Ledger")))"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.c.text(), c.text);
    // Formatting through fmt must agree with text().
    EXPECT_EQ(fmt::format("{}", c.c), c.text);
    EXPECT_EQ(constant_datatype(c.c), c.type) << c.text;
    EXPECT_EQ(debug_text(c.c), c.debug);
  }
}

TEST(CodegenConstant, SameValueNeedsSameKind) {
  EXPECT_EQ(CC::u64(5), CC::u64(5));
  EXPECT_NE(CC::string("ab"), CC::bytes({'a', 'b'}));
  EXPECT_NE(CC::u256(Uint256(5)), CC::i256(Uint256(5)));
  EXPECT_NE(CC::context(ConstantContext::named("A")), CC::context(ConstantContext::named("B")));
  // Both print as "Sender", but a context named that way is not the built-in kind.
  EXPECT_NE(CC::context(ConstantContext::named("Sender")),
            CC::context(ConstantContext(ConstantContext::Kind::Sender)));
}

// Only numeric kinds can be zero or one: false and empty bytes are not zero, and true is not one.
TEST(CodegenConstant, ZeroAndOne) {
  EXPECT_TRUE(is_zero(CC::i256(Uint256())));
  EXPECT_TRUE(is_zero(CC::i64(0)));
  EXPECT_TRUE(is_one(CC::u64(1)));
  EXPECT_TRUE(is_one(CC::u256(Uint256(1))));
  EXPECT_FALSE(is_one(CC::boolean(true)));
  EXPECT_FALSE(is_zero(CC::bytes({})));
  EXPECT_FALSE(is_zero(CC::boolean(false)));
  EXPECT_FALSE(is_one(CC::i64(-1)));
  // Only the low word equal is not enough.
  EXPECT_FALSE(is_one(CC::u256(pow2(64) + Uint256(1))));
}

TEST(ConvertConstant, AcceptedConversionsKeepTheValue) {
  struct Case {
    CodegenConstant from;
    CodegenType to;
    CodegenConstant result;
  };
  // The cases sit on the upper limits: 2^63 - 1 still fits I64, 2^64 - 1 fits U64 and 2^255 - 1
  // fits I256. A negative I64 is sign-extended to 256 bits, so -1 becomes all ones and -2 all ones
  // minus 1.
  const Case cases[] = {
      {CC::u64(5), T(K::I256), CC::i256(Uint256(5))},
      {CC::i64(-1), T(K::I256), CC::i256(kAllOnes)},
      {CC::i64(-2), T(K::I256), CC::i256(kAllOnes - Uint256(1))},
      {CC::i64(7), T(K::U64), CC::u64(7)},
      {CC::i64(7), T(K::U256), CC::u256(Uint256(7))},
      {CC::u64(~std::uint64_t{0}), T(K::U256), CC::u256(Uint256(~std::uint64_t{0}))},
      {CC::u64((std::uint64_t{1} << 63) - 1), T(K::I64), CC::i64(INT64_MAX)},
      {CC::u256(pow2(63) - Uint256(1)), T(K::I64), CC::i64(INT64_MAX)},
      {CC::i256(Uint256(9)), T(K::I64), CC::i64(9)},
      {CC::u256(pow2(64) - Uint256(1)), T(K::U64), CC::u64(~std::uint64_t{0})},
      {CC::u256(pow2(255) - Uint256(1)), T(K::I256), CC::i256(pow2(255) - Uint256(1))},
      {CC::i256(Uint256(3)), T(K::U256), CC::u256(Uint256(3))},
  };
  for (const Case& c : cases) {
    const auto r = convert_constant(c.from, c.to);
    ASSERT_TRUE(r.has_value()) << debug_text(c.from) << " to " << c.to.text();
    EXPECT_EQ(*r, c.result) << debug_text(c.from) << " to " << c.to.text();
    EXPECT_EQ(constant_as(c.from, c.to), c.result) << debug_text(c.from) << " to " << c.to.text();
  }

  // Its own type returns it unchanged, for every kind.
  const CodegenConstant own[] = {CC::boolean(true), CC::string("s"), CC::bytes({1}), CC::u64(1), CC::i64(-1),
                                 CC::u256(kAllOnes), CC::i256(kAllOnes),
                                 CC::context(ConstantContext(ConstantContext::Kind::Receiver))};
  // Includes kinds that cannot be converted to anything else, such as Bool, String and contexts:
  // the check for an equal type has to come before the one for numeric types.
  for (const CodegenConstant& c : own) {
    const auto r = convert_constant(c, constant_datatype(c));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, c);
    EXPECT_EQ(constant_as(c, constant_datatype(c)), c);
  }
}

TEST(ConvertConstant, RefusedConversions) {
  struct Case {
    CodegenConstant from;
    CodegenType to;
    std::string message;
  };
  // The first cases go one past the limits accepted above: 2^63 for I64, 2^64 for U64, 2^255 for
  // I256, and negative values for unsigned types. The rest have a side that is not numeric, which
  // gives the longer message and the type in lower case. The value does not help there: U64 1 is
  // refused as a Bool.
  const Case cases[] = {
      {CC::i256(kAllOnes), T(K::U256), "invalid type: const_I256 can't be converted to U256"},
      {CC::i256(kAllOnes), T(K::U64), "invalid type: const_I256 can't be converted to U64"},
      {CC::u256(pow2(255)), T(K::I256), "invalid type: const_U256 can't be converted to I256"},
      {CC::u64(std::uint64_t{1} << 63), T(K::I64), "invalid type: U64(9223372036854775808) can't be converted to I64"},
      {CC::u256(pow2(63)), T(K::I64), "invalid type: const_U256 can't be converted to I64"},
      {CC::u256(pow2(64)), T(K::U64), "invalid type: const_U256 can't be converted to U64"},
      {CC::i64(-5), T(K::U64), "invalid type: -5 can't be converted to U64"},
      {CC::i64(-5), T(K::U256), "invalid type: -5 can't be converted to U256"},
      {CC::boolean(true), T(K::U64), "invalid type: true can't be converted to u64, only numeric types can be converted"},
      {CC::u64(1), T(K::Bool), "invalid type: U64(1) can't be converted to bool, only numeric types can be converted"},
      {CC::string("1"), T(K::I64), "invalid type: 1 can't be converted to i64, only numeric types can be converted"},
      {CC::context(ConstantContext(ConstantContext::Kind::Sender)), T(K::U64),
       "invalid type: Sender can't be converted to u64, only numeric types can be converted"},
  };
  for (const Case& c : cases) {
    const auto r = convert_constant(c.from, c.to);
    ASSERT_FALSE(r.has_value()) << c.message;
    EXPECT_EQ(diagnostics::compile_error_text(r.error()), c.message);
    // The same refusal without a reason: callers that need the message must use convert_constant.
    EXPECT_EQ(constant_as(c.from, c.to), std::nullopt) << c.message;
  }
}

TEST(ConstantFromExpression, LiteralsOnly) {
  // An unsigned literal becomes a U64; no target type is passed, so fitting it to one is left to
  // convert_constant.
  const auto five = constant_from_expression(parser::expr::Constant{parser::constant::Number{"5"}});
  ASSERT_TRUE(five.has_value());
  EXPECT_EQ(*five, CC::u64(5));

  // A name is refused even if it might stand for a constant, since the function gets no table to
  // look it up in. The error quotes the name.
  const auto name = constant_from_expression(parser::expr::Name{"x"});
  ASSERT_FALSE(name.has_value());
  EXPECT_EQ(diagnostics::compile_error_text(name.error()), "invalid type: expression is not a constant: x");

  // A slice has no text of its own in the message and shows as "Error".
  const auto slice = constant_from_expression(parser::expr::Slice{});
  ASSERT_FALSE(slice.has_value());
  EXPECT_EQ(diagnostics::compile_error_text(slice.error()), "invalid type: expression is not a constant: Error");

  // This is a literal, so it passes the first check and fails in parsing: g is not a hex digit.
  // The parser's own error comes back instead of "expression is not a constant".
  const auto bad = constant_from_expression(parser::expr::Constant{parser::constant::Number{"0xg"}});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(diagnostics::compile_error_text(bad.error()),
            "invalid type: can't parse hex number 0xg: invalid digit found in string");
}

}  // namespace
}  // namespace codegen
