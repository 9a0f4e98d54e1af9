/*
 * Holds the compiler's table of standard methods against the VM's own method tables, so that a
 * CallM code chosen at compile time runs the method that was meant. The first test compares both
 * directions: each compiler row with the VM method at its code, then each VM method from code 16
 * up with the compiler's row. The other two pin down single lookups, by receiver type and name,
 * and a few complete signatures.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codegen/compiler/standard_methods.h"
#include "codegen/tests/fixture.h"
#include "volm/values/address.h"
#include "volm/values/bytes.h"
#include "volm/values/context.h"
#include "volm/values/int256.h"
#include "volm/values/method.h"
#include "volm/values/scalar.h"
#include "volm/values/string.h"

namespace codegen::compiler {
namespace {

using codegen::testing::T;
using volm::values::MethodTable;

// Each receiver type with the VM's method table that runs its CallM codes.
struct Receiver {
  // The table is held by reference, so it has to outlive the Receiver.
  TypeKind kind;
  const MethodTable& vm;
};

// A type that gains standard methods needs an entry here as well, or the size check in
// AgreeWithTheVmMethodTables fails.
std::vector<Receiver> receivers() {
  namespace v = volm::values;
  return {
      {TypeKind::String, v::StringMethods()},           {TypeKind::Bytes, v::BytesMethods()},
      {TypeKind::Address, v::AddressMethods()},         {TypeKind::U64, v::U64Methods()},
      {TypeKind::I64, v::I64Methods()},                 {TypeKind::U256, v::U256Methods()},
      {TypeKind::I256, v::I256Methods()},               {TypeKind::Environment, v::EnvironmentMethods()},
      {TypeKind::Interaction, v::InteractionMethods()},
  };
}

// Every row is the VM's method at that code: same name, same parameter and
// result types (names aside: the compiler's own). And every named method of
// the VM's tables has its row, so no method is out of the language's reach.
TEST(StandardMethods, AgreeWithTheVmMethodTables) {
  const StandardMethodTable table = standard_methods();
  // The receivers are distinct, so equal sizes together with the find below prove that both sides
  // cover the same types.
  EXPECT_EQ(table.size(), receivers().size());
  for (const Receiver& r : receivers()) {
    const auto entry = table.find(T(r.kind));
    ASSERT_NE(entry, table.end()) << type_kind_name(r.kind);
    for (const MethodSignature& row : entry->second) {
      SCOPED_TRACE(std::string(type_kind_name(r.kind)) + "." + row.name);
      EXPECT_EQ(row.special_name, "");
      // The row's code is the index into the VM's table. Codes count per receiver type: 17 is
      // ToU256 on an Address but Set on Bytes.
      const volm::values::ValueMethod* vm = r.vm[row.code];
      ASSERT_NE(vm, nullptr) << "no VM method at code " << int(row.code);
      EXPECT_EQ(vm->name, row.name);
      // Slot 0 of the VM's inputs is the receiver.
      const volm::datatypes::CallFields fields = r.vm.Fields(*vm);
      // A row leaves the receiver out of its args. Get on a String has one argument, idx, and so
      // two VM inputs: the receiver in slot 0 and idx in slot 1.
      ASSERT_EQ(fields.Inputs.Size(), row.args.size() + 1);
      for (std::size_t i = 0; i < row.args.size(); ++i) {
        // The VM and the compiler have separate type classes, so types are compared by their text,
        // such as `u64`.
        EXPECT_EQ(fields.Inputs.Get(static_cast<std::uint8_t>(i + 1))->Type->String(), row.args[i].second.text());
      }
      ASSERT_EQ(fields.Outputs.Size(), row.returns.size());
      for (std::size_t i = 0; i < row.returns.size(); ++i) {
        EXPECT_EQ(fields.Outputs.Get(static_cast<std::uint8_t>(i))->Type->String(), row.returns[i].text());
      }
    }
    // The way back: a method added to the VM without a compiler row is caught here. The counter is
    // an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int code = 16; code < 256; ++code) {
      const volm::values::ValueMethod* vm = r.vm[static_cast<std::uint8_t>(code)];
      // Not every code is in use; a gap in the table reads as null.
      if (vm == nullptr) continue;
      const auto row = find_standard_method(T(r.kind), vm->name);
      ASSERT_NE(row, nullptr) << type_kind_name(r.kind) << "." << vm->name << " missing";
      // Finding the name is not enough, since a row with another code would make CallM run a
      // different method.
      EXPECT_EQ(row->code, code) << type_kind_name(r.kind) << "." << vm->name;
    }
  }
}

TEST(StandardMethods, Lookups) {
  // An empty code means that the receiver has no such method.
  struct Case {
    CodegenType receiver;
    std::string name;
    std::optional<std::uint8_t> code;
  };
  // An array without a fixed length. Compound receivers like this one have no standard methods,
  // even for a name such as Get that String does have.
  const CodegenType u64s = CodegenType::array(std::nullopt, T(TypeKind::U64));
  // Both the receiver and the exact name decide: ToI256 is 33 on a String but 32 on Bytes, and
  // FuelPrice belongs to Interaction, not to Environment. A type has no conversion to itself, so
  // ToU64 on a U64 finds nothing.
  const Case cases[] = {
      {T(TypeKind::String), "ToI256", 33},
      {T(TypeKind::Bytes), "ToI256", 32},
      {T(TypeKind::Bytes), "ToU256", 25},
      {T(TypeKind::Interaction), "FuelPrice", 18},
      {T(TypeKind::Environment), "FuelPrice", std::nullopt},
      {T(TypeKind::String), "get", std::nullopt},
      {T(TypeKind::String), "Get ", std::nullopt},
      {T(TypeKind::U64), "ToU64", std::nullopt},
      {T(TypeKind::Bytes), "ToBytes", std::nullopt},
      {T(TypeKind::Bool), "ToBytes", std::nullopt},
      {T(TypeKind::Fstring), "ToUpper", std::nullopt},
      // Builtins are not standard methods, by name or special name.
      {T(TypeKind::String), "len", std::nullopt},
      {T(TypeKind::String), "__len__", std::nullopt},
      {CodegenType::map(T(TypeKind::U64), T(TypeKind::String)), "Get", std::nullopt},
      {u64s, "Get", std::nullopt},
      {CodegenType::class_named("Token"), "Get", std::nullopt},
      {CodegenType::callargs({T(TypeKind::String)}), "Get", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.receiver.text() + "." + c.name);
    const auto row = find_standard_method(c.receiver, c.name);
    EXPECT_EQ(is_standard_method(c.receiver, c.name), c.code.has_value());
    // Stops before the code is compared if only one side is present, since *c.code may not be read
    // when empty.
    ASSERT_EQ(row != nullptr, c.code.has_value());
    if (row) {
      EXPECT_EQ(row->code, *c.code);
    }
  }
}

TEST(StandardMethods, SignaturesCarryParametersAndResults) {
  using Params = std::vector<std::pair<std::string, CodegenType>>;
  const auto get = find_standard_method(T(TypeKind::String), "Get");
  ASSERT_TRUE(get);
  // Equality covers the whole signature, in the order name, special name, parameters, results,
  // code. The receiver is not listed as a parameter.
  EXPECT_EQ(*get, (MethodSignature{"Get", "", Params{{"idx", T(TypeKind::U64)}}, {T(TypeKind::String)}, 16}));

  const auto to_u256 = find_standard_method(T(TypeKind::Address), "ToU256");
  ASSERT_TRUE(to_u256);
  EXPECT_EQ(*to_u256, (MethodSignature{"ToU256", "", {}, {T(TypeKind::U256)}, 17}));

  // Set answers the updated copy.
  const auto set = find_standard_method(T(TypeKind::Bytes), "Set");
  ASSERT_TRUE(set);
  EXPECT_EQ(*set, (MethodSignature{"Set", "",
                                   Params{{"idx", T(TypeKind::U64)}, {"elem", T(TypeKind::Bytes)}},
                                   {T(TypeKind::Bytes)}, 17}));
  const auto string_set = find_standard_method(T(TypeKind::String), "Set");
  ASSERT_TRUE(string_set);
  EXPECT_EQ(string_set->returns, std::vector{T(TypeKind::String)});

  const auto limit = find_standard_method(T(TypeKind::Interaction), "FuelLimit");
  ASSERT_TRUE(limit);
  EXPECT_EQ(limit->returns, std::vector{T(TypeKind::U64)});

  const auto split = find_standard_method(T(TypeKind::String), "Split");
  ASSERT_TRUE(split);
  EXPECT_EQ(split->returns.front().text(), "[]string");

  // The whole table is handed out as a copy: clearing it leaves the rows.
  auto whole = standard_methods();
  // This empties only the local copy; the next call still has to answer all nine receiver types.
  whole.clear();
  EXPECT_EQ(standard_methods().size(), 9u);
}

}  // namespace
}  // namespace codegen::compiler
