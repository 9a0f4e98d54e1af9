/*
 * Tests the table that gives each distinct constant a fixed position, and the names attached to
 * those positions. constant_index finds or appends a value, add_constant_name attaches a name that
 * must be unique in the whole table, and declare_constant joins the two after converting the value
 * to the declared type. Positions must never shift, since callers keep them as indices;
 * export_constants therefore leaves gaps where it skips an entry.
 */
#include <gtest/gtest.h>

#include <string>

#include "codegen/constant_table.h"
#include "codegen/tests/fixture.h"

namespace codegen {
namespace {

using namespace codegen::testing;
using CC = CodegenConstant;
using diagnostics::Location;

// The end is one column past the start, which fits the one-letter names used here.
parser::LocatedExpr name_at(std::string id, Location where = {3, 6}) {
  return parser::LocatedExpr{where, Location{where.row, where.column + 1}, parser::expr::Name{std::move(id)}};
}

// Dereferences the parse result unchecked, so the text must be a valid number. "5" parses as a U64
// and "-5" as an I64, which matters for the conversions below.
CodegenConstant literal(const std::string& text) { return *parse_constant(parser::constant::Number{text}); }

TEST(ConstantTable, EqualValuesShareOneEntry) {
  ConstantTable table;
  EXPECT_EQ(constant_index(table, CC::u64(5)), 0u);
  EXPECT_EQ(constant_index(table, CC::string("ab")), 1u);
  EXPECT_EQ(constant_index(table, CC::bytes({'a', 'b'})), 2u);
  EXPECT_EQ(constant_index(table, CC::u64(5)), 0u);
  EXPECT_EQ(constant_index(table, CC::i64(5)), 3u);
  EXPECT_EQ(constant_index(table, CC::bytes({'a', 'b'})), 2u);
  // Seven lookups left four entries: the repeated U64 5 and the repeated bytes returned their old
  // positions 0 and 2.
  ASSERT_EQ(table.size(), 4u);
  for (const ConstantEntry& e : table) EXPECT_TRUE(e.names.empty());

  // Equal bits of another kind, and contexts that print alike, are values
  // of their own.
  EXPECT_EQ(constant_index(table, CC::u256(volm::values::Uint256(5))), 4u);
  EXPECT_EQ(constant_index(table, CC::i256(volm::values::Uint256(5))), 5u);
  EXPECT_EQ(constant_index(table, CC::context(ConstantContext(ConstantContext::Kind::Sender))), 6u);
  EXPECT_EQ(constant_index(table, CC::context(ConstantContext::named("Sender"))), 7u);
  EXPECT_EQ(constant_index(table, CC::i256(volm::values::Uint256(5))), 5u);
  EXPECT_EQ(constant_index(table, CC::context(ConstantContext::named("Sender"))), 7u);
}

TEST(ConstantTable, ManyValuesKeepTheirPositions) {
  ConstantTable table;
  // The products are all distinct and stay far below 2^64, so each call must append at i. The
  // second loop looks up every value again and must find it in place without growing the table.
  for (std::uint64_t i = 0; i < 3000; ++i) ASSERT_EQ(constant_index(table, CC::u64(i * 7919)), i);
  for (std::uint64_t i = 0; i < 3000; ++i) {
    ASSERT_EQ(constant_index(table, CC::u64(i * 7919)), i);
    ASSERT_EQ(table[i].value, CC::u64(i * 7919));
  }
  EXPECT_EQ(table.size(), 3000u);
}

TEST(ConstantTable, NamesAreUniqueAcrossEntries) {
  ConstantTable table;
  constant_index(table, CC::u64(1));
  constant_index(table, CC::u64(2));
  constant_index(table, CC::u64(3));
  ASSERT_TRUE(add_constant_name(table, 0, "A").has_value());
  ASSERT_TRUE(add_constant_name(table, 0, "B").has_value());
  ASSERT_TRUE(add_constant_name(table, 2, "C").has_value());

  // Position 7 is past the three entries. The failed call must not record "D" either, which the
  // last lookup confirms.
  const auto past = add_constant_name(table, 7, "D");
  ASSERT_FALSE(past.has_value());
  EXPECT_EQ(message(past.error()), "compiler error: constant with ID 7 doesn't exist");

  // "C" already belongs to entry 2. It is refused both for entry 0, which has names, and for entry
  // 1, which has none, so uniqueness is not checked per entry.
  for (std::uint64_t position : {0u, 1u}) {
    const auto dup = add_constant_name(table, position, "C");
    ASSERT_FALSE(dup.has_value());
    EXPECT_EQ(dup.error().kind(), CompileError::Kind::DuplicateName);
    EXPECT_EQ(message(dup.error()), "duplicate name: constant 'C'");
  }
  EXPECT_EQ(table[0].names, (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(table[1].names.empty());

  EXPECT_EQ(find_constant(table, "B"), 0u);
  EXPECT_EQ(find_constant(table, "C"), 2u);
  EXPECT_EQ(find_constant(table, "D"), std::nullopt);
}

TEST(ConstantTable, ExportSkipsContextsAndKeepsPositions) {
  ConstantTable table;
  constant_index(table, CC::boolean(true));
  constant_index(table, CC::context(ConstantContext(ConstantContext::Kind::Sender)));
  constant_index(table, CC::i256(kAllOnes));
  constant_index(table, CC::string("abc"));
  const auto exported = export_constants(table);
  // Keys are table positions, so 1, held by the context, is missing and the later entries keep 2
  // and 3. The all-ones I256 is written as 64 hex digits, 32 bytes, and 616263 is the ASCII of
  // "abc".
  const std::map<std::uint64_t, ExportedConstant> expected = {
      {0, {"bool", "0x02"}},
      {2, {"i256", "0x03" + std::string(64, 'f')}},
      {3, {"string", "0x06616263"}},
  };
  EXPECT_EQ(exported, expected);
  EXPECT_TRUE(export_constants({}).empty());
}

TEST(DeclareConstant, NamesConvertedValues) {
  ConstantTable table;
  const CodegenType u64 = T(TypeKind::U64);
  ASSERT_TRUE(declare_constant(table, name_at("A"), literal("5"), u64).has_value());
  ASSERT_TRUE(declare_constant(table, name_at("B"), literal("5"), u64).has_value());
  // A and B declare the same U64 5, so one entry carries both names in order of declaration.
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].names, (std::vector<std::string>{"A", "B"}));

  // Converted before entering: an I256 5 is a value of its own.
  ASSERT_TRUE(declare_constant(table, name_at("W"), literal("5"), T(TypeKind::I256)).has_value());
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[1].value, CC::i256(volm::values::Uint256(5)));

  // The string "x" and the byte 'x' have the same content but differ in kind, so they add two
  // entries.
  ASSERT_TRUE(declare_constant(table, name_at("S"), CC::string("x"), T(TypeKind::String)).has_value());
  ASSERT_TRUE(declare_constant(table, name_at("Y"), CC::bytes({'x'}), T(TypeKind::Bytes)).has_value());
  EXPECT_EQ(table.size(), 4u);
}

TEST(DeclareConstant, Errors) {
  ConstantTable table;
  const CodegenType u64 = T(TypeKind::U64);
  ASSERT_TRUE(declare_constant(table, name_at("A"), literal("5"), u64).has_value());

  // A failed conversion has no place and enters nothing.
  const auto negative = declare_constant(table, name_at("N"), literal("-5"), u64);
  ASSERT_FALSE(negative.has_value());
  ASSERT_EQ(negative.error().errors.size(), 1u);
  const diagnostics::LocatedError& conv = negative.error().errors[0];
  EXPECT_EQ(message(conv.error), "invalid type: constant N declared as type u64, -5 is of type i64");
  EXPECT_FALSE(conv.location.has_value());
  EXPECT_EQ(table.size(), 1u);

  // A taken name is reported at the name; its new value stays, unnamed.
  const auto again = declare_constant(table, name_at("A", {4, 6}), literal("6"), u64);
  ASSERT_FALSE(again.has_value());
  const diagnostics::LocatedError& dup = again.error().errors[0];
  EXPECT_EQ(message(dup.error), "duplicate name: constant 'A'");
  EXPECT_EQ(dup.location, (Location{4, 6}));
  ASSERT_EQ(table.size(), 2u);
  EXPECT_TRUE(table[1].names.empty());

  // Only a plain name names a constant.
  parser::expr::Call call{parser::Box<parser::LocatedExpr>(name_at("f")), {}, {}};
  const parser::LocatedExpr call_expr{Location{5, 2}, Location{5, 5}, std::move(call)};
  // Here the size stays 2: an expression that is not a name is refused before its value 1 is
  // entered. The error points at the start of the call.
  const auto not_a_name = declare_constant(table, call_expr, literal("1"), u64);
  ASSERT_FALSE(not_a_name.has_value());
  const diagnostics::LocatedError& bad = not_a_name.error().errors[0];
  EXPECT_EQ(message(bad.error), "invalid type: Error is not a constant name");
  EXPECT_EQ(bad.location, (Location{5, 2}));
  EXPECT_EQ(table.size(), 2u);

  // Row 0, column 0 counts as no place.
  const auto at_origin = declare_constant(table, name_at("A", {0, 0}), literal("5"), u64);
  ASSERT_FALSE(at_origin.has_value());
  EXPECT_FALSE(at_origin.error().errors[0].location.has_value());
}

}  // namespace
}  // namespace codegen
