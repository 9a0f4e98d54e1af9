// Context objects, storage, fuel and the text and byte forms of values.
#include <map>

#include <gtest/gtest.h>

#include "support/format.h"
#include "volm/runtime/handlers.h"
#include "volm/runtime/testing/scope_fixture.h"
#include "volm/runtime/tests/expect_raised.h"
#include "volm/values/bytes.h"
#include "volm/values/context.h"
#include "volm/values/int256.h"
#include "volm/values/string.h"

namespace volm::runtime {
namespace {

using testing::StubEngine;

// Storage kept in a map. A missing key reads as nullopt and not as empty bytes, which lets a
// reader tell an unwritten slot from a stored value. With refuseWrites set, a write reports false
// and leaves entries as they were.
class MemoryContext final : public drivers::Context {
 public:
  std::map<support::Bytes, support::Bytes> entries;
  bool refuseWrites = false;

  support::Bytes32 Address() override { return {}; }
  std::optional<support::Bytes> GetStorageEntry(std::span<const std::uint8_t> key) override {
    const auto it = entries.find(support::Bytes(key.begin(), key.end()));
    if (it == entries.end()) return std::nullopt;
    return it->second;
  }
  std::string LogicID() override { return "logic"; }
  bool SetStorageEntry(std::span<const std::uint8_t> key, std::span<const std::uint8_t> value) override {
    if (refuseWrites) return false;
    entries[support::Bytes(key.begin(), key.end())] = support::Bytes(value.begin(), value.end());
    return true;
  }
};

class FixedEnvironment final : public drivers::Environment {
 public:
  std::string ClusterID() override { return "lab"; }
  // A constant, so that a method call on the environment has a known result to compare with.
  std::int64_t Timestamp() override { return 1700000000; }
};

using Fixture = testing::ScopeFixture;

TEST(StorageTest, PsaveWritesUnderTheSlotKey) {
  Fixture f;
  auto store = std::make_shared<MemoryContext>();
  f.engine.persistent = store;
  f.scope.Write(1, values::U64(42));
  // PSAVE takes the source register and then the slot. The handler runs alone here, so its cost is
  // read from the returned Continuity.
  const Continuity k = f.run(opPSAVE, {1, 0});
  EXPECT_EQ(k.mode(), ContinueMode::Ok);
  EXPECT_EQ(k.cost(), 100u);
  ASSERT_EQ(store->entries.size(), 1u);
  const auto& [key, value] = *store->entries.begin();
  // Pins the 32-byte key that slot 0 maps to. Values are found again by this key, so a changed
  // mapping would leave those stored earlier out of reach.
  EXPECT_EQ(support::HexEncode(key), "03170a2e7597b7b7e3d84c05391d139a62b157e78786d8c082f29dcf4c111314");
  EXPECT_EQ(value, values::U64(42).Data());

  f.run(opPSAVE, {9, 0});  // an empty register stores the null value
  // Still the only entry, as both saves went to slot 0 and the second replaced the first.
  EXPECT_EQ(store->entries.begin()->second, support::Bytes{0x00});
}

TEST(StorageTest, PsaveFailures) {
  Fixture f;
  testing::ExpectRaised(f.run(opPSAVE, {1, 3}), "builtin.ReferenceError", "cannot retrieve persistent driver");
  auto store = std::make_shared<MemoryContext>();
  store->refuseWrites = true;
  f.engine.persistent = store;
  testing::ExpectRaised(f.run(opPSAVE, {1, 3}), "builtin.AccessError", "could not write to &3");
}

// The order gives the slots: supply is 0 and name is 1.
datatypes::FieldsPtr stateFields() {
  return std::make_shared<const datatypes::TypeFields>(
      datatypes::TypeFields::New({{"supply", datatypes::PrimitiveType(datatypes::PrimitiveCode::U64)},
                                  {"name", datatypes::PrimitiveType(datatypes::PrimitiveCode::String)}})
          .value());
}

TEST(StorageTest, PloadReadsByTheFieldType) {
  Fixture f;
  auto store = std::make_shared<MemoryContext>();
  f.engine.persistent = store;
  f.engine.persistentFields = stateFields();

  // Never written: the zero value.
  EXPECT_EQ(f.run(opPLOAD, {1, 0}).cost(), 50u);
  // An unwritten slot is not an error: PLOAD gives the zero value of the field's declared type, 0
  // for the u64 and an empty text for the string.
  EXPECT_EQ(f.scope.Read(1).AsU64().Value(), 0u);
  f.run(opPLOAD, {2, 1});
  EXPECT_EQ(f.scope.Read(2).As<values::String>()->Text(), "");

  f.scope.Write(3, values::U64(77));
  f.run(opPSAVE, {3, 0});
  f.run(opPLOAD, {4, 0});
  EXPECT_EQ(f.scope.Read(4).AsU64().Value(), 77u);

  // PSAVE does not look at the fields: a u64 under the string field stays
  // stored, and PLOAD then fails to decode it.
  f.run(opPSAVE, {3, 1});
  const Continuity k = f.run(opPLOAD, {5, 1});
  ASSERT_EQ(k.mode(), ContinueMode::Exception);
  EXPECT_EQ(k.exception().Class(), "builtin.ValueError");
  EXPECT_EQ(k.exception().Error(), "data does not decode to a string");
}

TEST(StorageTest, PloadFailures) {
  Fixture f;
  testing::ExpectRaised(f.run(opPLOAD, {1, 0}), "builtin.ReferenceError", "persistent state fields not found: %v");
  f.engine.persistentFields = stateFields();
  // Two fields exist, so 2 is the first index out of range. No driver is set in this test, so the
  // messages also show the order of the checks: the fields, then the slot, then the driver.
  testing::ExpectRaised(f.run(opPLOAD, {1, 2}), "builtin.ReferenceError", "persistent state field not found: 2");
  testing::ExpectRaised(f.run(opPLOAD, {1, 0}), "builtin.ReferenceError", "cannot retrieve persistent driver");
  EXPECT_FALSE(f.scope.memory.Has(1));
}

// The driver has a failed call's storage writes: the charge that fails comes
// after the handler did its work. Undoing them is the host's part (the lab
// rolls back the account states of a call that fails).
TEST(StorageTest, WritesStayWhenTheChargeFails) {
  // Fuel for one PSAVE but not two: LDPTR1 takes 10 and the first PSAVE 100, which leaves 40 of
  // 150, less than the 100 the second one costs.
  StubEngine engine(150);
  auto store = std::make_shared<MemoryContext>();
  engine.persistent = store;
  auto out = RunInstructions(engine,
                             testing::Code({{opcode::OpCode::LDPTR1, {1, 9}},
                                            {opcode::OpCode::PSAVE, {1, 0}},
                                            {opcode::OpCode::PSAVE, {1, 1}}}),
                             {});
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().Error(), "fuel exhausted");
  EXPECT_EQ(engine.Consumed(), 110u);
  EXPECT_EQ(store->entries.size(), 2u);
}

TEST(ContextOpsTest, ObjectsOverTheEngineDrivers) {
  Fixture f;
  f.engine.environment = std::make_shared<FixedEnvironment>();
  EXPECT_EQ(f.run(opENV, {1}).cost(), 30u);
  ASSERT_NE(f.scope.Read(1).As<values::Environment>(), nullptr);
  // The value refers to the engine's own driver and not to a copy: the two pointers are compared
  // for identity.
  EXPECT_EQ(f.scope.Read(1).As<values::Environment>()->Driver(), f.engine.environment);
  EXPECT_EQ(f.run(opIXN, {2}).cost(), 30u);
  EXPECT_EQ(f.scope.Read(2).Type()->String(), "builtin.Interaction");

  // Neither context is set yet. The handlers raise instead of making a value without a driver, and
  // $3 stays unset, as checked below.
  testing::ExpectRaised(f.run(opLOGIC, {3}), "builtin.AccessError", "persistent state is unavailable");
  testing::ExpectRaised(f.run(opSENDER, {3}), "builtin.AccessError", "sender ephemeral state is unavailable");
  EXPECT_FALSE(f.scope.memory.Has(3));

  f.engine.persistent = std::make_shared<MemoryContext>();
  f.engine.sender = std::make_shared<MemoryContext>();
  EXPECT_EQ(f.run(opLOGIC, {3}).cost(), 30u);
  EXPECT_EQ(f.scope.Read(3).As<values::LogicContext>()->Driver(), f.engine.persistent);
  EXPECT_EQ(f.run(opSENDER, {4}).cost(), 30u);
  EXPECT_EQ(f.scope.Read(4).As<values::ParticipantContext>()->Driver(), f.engine.sender);
}

TEST(ContextOpsTest, EnvironmentMethodsReachTheDriver) {
  StubEngine engine;
  engine.environment = std::make_shared<FixedEnvironment>();
  RegisterSet inputs;
  Callscope scope(engine, inputs);
  // The handler is called directly, so its operand bytes are passed by hand: 1 is the register
  // that receives the environment.
  opENV(scope, std::vector<std::uint8_t>{1});
  RegisterSet in;
  in.Set(0, scope.Read(1));
  // The receiver is in slot 0 of the inputs. Code 16 reaches Timestamp() on the driver, as the
  // result shows, and the value comes back as an i64 in output 0.
  auto out = scope.CallMethod(static_cast<opcode::MethodCode>(16), in);
  ASSERT_TRUE(out.has_value()) << out.error().Error();
  EXPECT_EQ(out->Get(0).AsI64().Value(), 1700000000);
}

TEST(ContextOpsTest, FuelReadsTheLevelBeforeItsCharge) {
  StubEngine engine(1000);
  auto out = RunInstructions(engine,
                             testing::Code({{opcode::OpCode::FUEL, {1}},
                                            {opcode::OpCode::FUEL, {2}},
                                            {opcode::OpCode::YIELD, {1, 0}},
                                            {opcode::OpCode::YIELD, {2, 1}}}),
                             {});
  ASSERT_TRUE(out.has_value());
  // The first FUEL sees the full 1000, since a handler runs before its charge. Its 10 is gone when
  // the second one looks: 1000 - 10 = 990. Each YIELD then costs 5, for 10 + 10 + 5 + 5 = 30.
  EXPECT_EQ(out->Get(0).As<values::U256>()->Value(), values::Uint256(1000));
  EXPECT_EQ(out->Get(1).As<values::U256>()->Value(), values::Uint256(990));
  EXPECT_EQ(engine.Consumed(), 30u);
}

TEST(RegisterOpsTest, TypeofAndSerial) {
  Fixture f;
  f.scope.Write(1, values::NewU256(values::Uint256(5)));
  EXPECT_EQ(f.run(opTYPEOF, {2, 1}).cost(), 20u);
  EXPECT_EQ(f.scope.Read(2).As<values::String>()->Text(), "u256");
  // Register 9 was not written; an empty register has the type null and raises nothing.
  f.run(opTYPEOF, {2, 9});
  EXPECT_EQ(f.scope.Read(2).As<values::String>()->Text(), "null");

  EXPECT_EQ(f.run(opSERIAL, {3, 1}).cost(), 20u);
  const auto* bytes = f.scope.Read(3).As<values::Bytes>();
  ASSERT_NE(bytes, nullptr);
  // SERIAL gives the value's Data() bytes, the form PSAVE stores, and an empty register becomes
  // the single byte 0x00 in both.
  EXPECT_EQ(support::Bytes(bytes->View().begin(), bytes->View().end()), f.scope.Read(1).Data());
  f.run(opSERIAL, {3, 9});
  EXPECT_EQ(support::Bytes(f.scope.Read(3).As<values::Bytes>()->View().begin(),
                           f.scope.Read(3).As<values::Bytes>()->View().end()),
            support::Bytes{0x00});
}

}  // namespace
}  // namespace volm::runtime
