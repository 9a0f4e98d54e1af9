/*
 * Checks the conversions written as a type name called on a value, such as `U256(x)`. The
 * ConversionTable tests look at the lookup alone: a name and an optional source type give a row
 * with the method to call and the target type, and that method is then sought among the standard
 * methods. The Conversion tests compile real calls and compare the emitted instructions, the
 * result register and the error texts. A value already of the target type passes through, while
 * others go through a CallM on their own type's method. The last test covers the conversion that
 * negating an untyped literal brings in by itself.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "codegen/compiler/standard_conversions.h"
#include "codegen/compiler/standard_methods.h"
#include "codegen/compiler/tests/body_fixture.h"
#include "codegen/compiler/tests/declared_fixture.h"
#include "codegen/tests/fixture.h"

namespace codegen::compiler {
namespace {

using codegen::testing::T;

// The whole name has to match, case included: `u64` and `U64 ` with a trailing space both fail.
// String and Address are types of the language but not conversion functions.
TEST(ConversionTable, NamesAreExact) {
  for (const char* name : {"U64", "I64", "U256", "I256", "Bytes"}) {
    EXPECT_TRUE(is_conversion_function(name)) << name;
  }
  for (const char* name : {"u64", "String", "Address", "ToU64", "Bool", "U64 ", ""}) {
    EXPECT_FALSE(is_conversion_function(name)) << name;
  }
}

TEST(ConversionTable, RowsBySourceType) {
  // An empty source asks for the row by name alone. An empty method means that no row may be
  // found.
  struct Case {
    std::string name;
    std::optional<CodegenType> source;
    std::optional<std::string> method;
  };
  const Case cases[] = {
      {"U256", T(TypeKind::I64), "ToU256"},
      {"Bytes", T(TypeKind::String), "ToBytes"},
      {"U64", T(TypeKind::Bool), "ToU64"},
      {"U64", std::nullopt, "ToU64"},
      // Never its own target, never from an address or to a text.
      {"U64", T(TypeKind::U64), std::nullopt},
      {"I256", T(TypeKind::Address), std::nullopt},
      {"Bytes", T(TypeKind::Bool), std::nullopt},
      {"Bytes", CodegenType::array(std::nullopt, T(TypeKind::U64)), std::nullopt},
      {"String", T(TypeKind::U64), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + "(" + (c.source ? c.source->text() : "any") + ")");
    const auto row = conversion_functions(c.name, c.source);
    // This has to be an ASSERT: the body below reads *c.method, which holds a value only if row
    // and method are both present or both absent.
    ASSERT_EQ(row.has_value(), c.method.has_value());
    if (row) {
      EXPECT_EQ(row->method_name, *c.method);
      EXPECT_EQ(type_kind_name(row->target_type.kind()), c.name);
    }
  }
}

// Every source except Bool has the row's method, answering exactly the
// target type: a conversion that passes the table finds its method.
TEST(ConversionTable, EverySourceHasItsMethod) {
  for (const char* name : {"U64", "I64", "U256", "I256", "Bytes"}) {
    // Without a source type the row comes back whole, so its source_types can be walked below.
    const auto row = conversion_functions(name, std::nullopt);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->name, name);
    EXPECT_EQ(type_kind_name(row->target_type.kind()), name);
    for (const CodegenType& source : row->source_types) {
      SCOPED_TRACE(std::string(name) + " from " + source.text());
      // The target is not among its own sources. `U64(n)` of a U64 therefore needs no row, and
      // codegen_conversion_call has to answer it before it consults the table.
      EXPECT_NE(source, row->target_type);
      const auto method = find_standard_method(source, row->method_name);
      // Bool is listed as a source but has no standard methods, so the checks below would fail for
      // it.
      if (source.is(TypeKind::Bool)) {
        EXPECT_FALSE(method);
        continue;
      }
      ASSERT_TRUE(method);
      EXPECT_TRUE(method->args.empty());
      // Comparing against a one-element vector also proves that the method has a single result.
      EXPECT_EQ(method->returns, std::vector{row->target_type});
    }
  }
}

}  // namespace
}  // namespace codegen::compiler

namespace codegen {
namespace {

using namespace codegen::testing;

// The i-th yield's call `Name(arg)` through codegen_conversion_call.
diagnostics::LocatedResult<RegisterId> convert(Declared& d, std::size_t i) {
  // Only the call's first argument is handed on, so the i-th yield must call with at least one.
  // The yield itself is not compiled, which leaves just the conversion's instructions in d.
  return compiler::codegen_conversion_call({d.module, d.f, "/", std::nullopt}, d.called_name(i),
                                           d.call_args(i).front());
}

TEST(Conversion, AValueOfTheTargetTypeIsItself) {
  Declared d("func f(n U64, by Bytes, i I256) -> (r U64):\n    yield r U64(n)\n    yield r Bytes(by)\n"
             "    yield r I256(i)\n");
  for (std::size_t i = 0; i < 3; ++i) {
    auto r = convert(d, i);
    ASSERT_TRUE(r) << errors_text(r.error());
    // All three conversions append to the same code. A size of i + 1 shows that each adds one
    // instruction, the Obtain of its argument, and no CallM.
    ASSERT_EQ(d.code().size(), i + 1);
    EXPECT_EQ(d.code().back().info().name, "Obtain");
    EXPECT_EQ(d.code().back().reg(0).id(), *r);
  }
}

TEST(Conversion, CallsTheSourceTypesMethod) {
  Declared d(
      "func f(i I64, s String, n U64) -> (r U256):\n"
      "    yield r U256(i)\n"
      "    yield r Bytes(s)\n"
      "    yield r Bytes(n)\n"
      "    yield r U256(7)\n");
  // The method code depends on the source type, not only on the function: Bytes(s) of a String
  // calls 29, Bytes(n) of a U64 calls 17. The literal in U256(7) is not simply typed as u256; it
  // too goes through a method call, at code 19.
  const struct {
    int code;
    std::string type;
  } expected[] = {{19, "u256"}, {29, "bytes"}, {17, "bytes"}, {19, "u256"}};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const std::size_t before = d.code().size();
    auto r = convert(d, i);
    ASSERT_TRUE(r) << errors_text(r.error());
    EXPECT_EQ(d.type(*r), expected[i].type);
    const std::vector<CodegenInstruction> added = d.since(before);
    // Compiling the argument comes first and its length varies, so only the last seven
    // instructions are compared. The check keeps end() - 7 inside the vector.
    ASSERT_GE(added.size(), 7u);
    const std::string call = "CallM B Slot(" + std::to_string(expected[i].code) + ") A";
    // The value travels in slot 0 of the argument record A, and the answer is read from slot 0 of
    // the result record B.
    EXPECT_TRUE(matches_roles(std::vector(added.end() - 7, added.end()),
                              {"Cargs A", "Setfld A Slot(0) v", "Cargs B", call, "Getfld r B Slot(0)", "Copy B B",
                               "Copy r r"}))
        << i;
    EXPECT_EQ(added.back().reg(0).id(), *r);
  }
}

TEST(Conversion, Errors) {
  // An error of the table or the method lookup carries no position, while one from compiling the
  // argument does. In `    yield r U64(y)` the y stands at column 17. The line is 3 although the
  // yield is the source's second, since the fixture puts one line in front.
  const struct {
    std::string source;
    std::string error;
  } cases[] = {
      {"func f(a Address) -> (r I256):\n    yield r I256(a)\n",
       "invalid function: I256 is not a type conversion function for type 'address'"},
      {"func f(b Bool) -> (r Bytes):\n    yield r Bytes(b)\n",
       "invalid function: Bytes is not a type conversion function for type 'bool'"},
      // Bool passes the numeric rows but has no method to do it.
      {"func f(flag Bool) -> (r U64):\n    yield r U64(flag)\n", "invalid function: ToU64 is not a standard function"},
      {"func f(x U64) -> (r U64):\n    yield r U64(y)\n", "variable not found: y at line 3 column 17"},
      {"func f() -> (r U64):\n    yield r U64((a, b)<- two())\nfunc two() -> (a String, b String):\n    pass\n",
       "invalid function: only expressions that return 1 output are allowed at line 3 column 17"},
  };
  for (const auto& c : cases) {
    Declared d(c.source);
    auto r = convert(d, 0);
    ASSERT_FALSE(r) << c.source;
    EXPECT_EQ(errors_text(r.error()), c.error) << c.source;
  }
}

// Where nothing gives a type, a literal is unsigned until the negation
// converts it.
TEST(Conversion, NegatedNumberLiteralsBecomeSigned) {
  // 5 fits 64 bits and becomes I64. 0x10000000000000000 is 2^64, one past the largest U64, so it
  // becomes I256.
  const struct {
    std::string literal;
    std::string type;
    int code;
  } cases[] = {{"5", "I64", 18}, {"0x10000000000000000", "I256", 20}};
  for (const auto& c : cases) {
    Compiled compiled("func f(y " + c.type + ") -> (ok Bool):\n    var n = -" + c.literal + "\n    yield ok n < y\n");
    ASSERT_EQ(compiled.error_text(), "") << c.literal;
    const auto& code = compiled.code("//f");
    ASSERT_GE(code.size(), 15u);
    // After the conversion to w, the negation is a multiplication by minus one: n is zeroed,
    // decremented to -1 and multiplied by w. The conversion has to come first, because -1 exists
    // only in a signed type.
    EXPECT_TRUE(matches_roles(std::vector(code.end() - 15, code.end()),
                              {"Cargs A", "Setfld A Slot(0) v", "Cargs B",
                               "CallM B Slot(" + std::to_string(c.code) + ") A", "Getfld w B Slot(0)", "Copy B B",
                               "Copy w w", "Copy n w", "Zero n", "Decr n", "Mul n w n", "Copy m n",
                               "Obtain y Address(0)", "Lt ok m y", "Yield ok Address(0)"}))
        << c.literal;
    // Fifth from the end is the Mul, so this checks the type of the negated product itself.
    EXPECT_EQ(written(compiled.module, code, code.size() - 5).ty, *parse_datatype(c.type)) << c.literal;
  }
}

}  // namespace
}  // namespace codegen
