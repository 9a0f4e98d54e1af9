/*
 * Wraps fake host drivers in the environment, interaction and account context values and checks
 * what those values answer and when they ask their driver. Each fake counts its calls, and the
 * test keeps a shared pointer to it, so it can read the counter or change an answer after the
 * wrap. Methods are run by number through Call, with the receiver as the first input.
 * Placeholders, objects made without a driver, show which answers come from the object alone and
 * which abort for want of a driver.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "volm/datatypes/named.h"
#include "volm/values/context.h"
#include "volm/values/method.h"
#include "volm/values/tests/methods_testing.h"

namespace volm::values {
namespace {

using support::BigInt;
using support::Bytes32;
using testing::Call;

// Fake drivers that count every call, to show when the objects ask them.
struct FakeEnvironment final : drivers::Environment {
  // Raised by each override below. A sum of 0 at the end of a test therefore proves that nothing
  // before it reached the driver.
  int calls = 0;
  // Handed out and then stepped by one, so two reads give 1700000000 and 1700000001. A value that
  // cached its first answer would repeat the first number and fail.
  std::int64_t now = 1'700'000'000;
  std::string ClusterID() override {
    ++calls;
    return "Vornel";
  }
  std::int64_t Timestamp() override {
    ++calls;
    return now++;
  }
};

struct FakeInteraction final : drivers::Interaction {
  int calls = 0;
  // Changed by the conversion test while the fake is already wrapped. BigInt can hold what a u256
  // cannot, such as 2^256 or a negative price.
  BigInt price = 1;
  // The comma operator counts first and then yields its right operand, which keeps count and
  // answer in one return.
  support::Bytes Calldata() override { return ++calls, support::Bytes{}; }
  std::string Callsite() override { return ++calls, "Run"; }
  std::uint64_t FuelLimit() override { return ++calls, 5000; }
  BigInt FuelPrice() override { return ++calls, price; }
  std::string Kind() override { return ++calls, "IxLogicInvoke"; }
};

struct FakeContext final : drivers::Context {
  // Fills all 32 bytes with one value, so two contexts built with different fills can be told
  // apart by their address.
  explicit FakeContext(std::uint8_t fill) { addr.fill(fill); }
  int calls = 0;
  Bytes32 addr;
  Bytes32 Address() override { return ++calls, addr; }
  // Reports that no entry exists, and SetStorageEntry below reports false. Both still count, so an
  // unexpected storage access would also break a zero-call check.
  std::optional<support::Bytes> GetStorageEntry(std::span<const std::uint8_t>) override {
    return ++calls, std::nullopt;
  }
  std::string LogicID() override { return ++calls, "id"; }
  bool SetStorageEntry(std::span<const std::uint8_t>, std::span<const std::uint8_t>) override {
    return ++calls, false;
  }
};

TEST(ContextObjects, EnvironmentAndInteractionHaveNoData) {
  auto env = std::make_shared<FakeEnvironment>();
  auto ixn = std::make_shared<FakeInteraction>();
  const Register regs[] = {Register(MakeRef<Environment>(env)), Register(MakeRef<Interaction>(ixn))};
  for (const Register& r : regs) {
    EXPECT_TRUE(r.Data().empty()) << "no bytes at all, not the ZUNA null";
    EXPECT_EQ(r.Norm(), support::HostValue(support::HostObject{}));
    EXPECT_EQ(r.AsSlotted(), nullptr);
  }
  EXPECT_EQ(regs[0].Type()->String(), "builtin.Environment");
  EXPECT_EQ(regs[1].Type()->String(), "builtin.Interaction");
  // Comes after the loop and the type checks on purpose: Data, Norm, AsSlotted and Type have all
  // run by now and must have left both counters at 0.
  EXPECT_EQ(env->calls + ixn->calls, 0);
}

// LogicContext and ParticipantContext behave alike; only the type's name
// differs.
TEST(ContextObjects, AccountContexts) {
  struct Kind {
    const char* type;
    // A plain function pointer, so the lambdas below must stay free of captures. Their auto
    // parameter becomes shared_ptr<drivers::Context> in the conversion.
    Register (*make)(std::shared_ptr<drivers::Context>);
  };
  const Kind kinds[] = {
      {"builtin.LogicContext", [](auto d) { return Register(MakeRef<LogicContext>(std::move(d))); }},
      {"builtin.ParticipantContext", [](auto d) { return Register(MakeRef<ParticipantContext>(std::move(d))); }},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.type);
    auto driver = std::make_shared<FakeContext>(0xa5);
    const Register r = k.make(driver);
    EXPECT_EQ(r.Type()->String(), k.type);
    const auto* builtin = dynamic_cast<const datatypes::Builtin*>(r.Type().get());
    ASSERT_NE(builtin, nullptr);
    ASSERT_EQ(builtin->Fields().Size(), 1u);
    EXPECT_EQ(builtin->Fields().Get(0)->Name, "addr");
    EXPECT_EQ(builtin->Fields().Get(0)->Type->String(), "address");

    // A document: load tag 2F, head 06 45 (key word at 0, raw value at 4),
    // the key, then the address as a standalone word.
    support::Bytes want{0x0d, 0x2f, 0x06, 0x45, 'a', 'd', 'd', 'r', 0x06};
    // The prefix is 9 bytes long: 0D, 2F, two head bytes, four key letters and the word's own 06.
    // With the 32 address bytes the whole value takes 41.
    want.resize(9 + 32);
    std::copy(driver->addr.begin(), driver->addr.end(), want.begin() + 9);
    EXPECT_EQ(r.Data(), want);
    EXPECT_EQ(r.Norm(), support::HostValue(support::HostObject{{"addr", driver->addr}}));

    Slotted* s = r.AsSlotted();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Size().Value(), 1u);
    const auto addr = s->Get(0);
    ASSERT_TRUE(addr.has_value());
    EXPECT_EQ(addr->Type()->String(), "address");
    EXPECT_EQ(addr->Norm(), support::HostValue(driver->addr));

    // Slot 1 is the field count and has a text of its own.
    testing::ExpectRaises(s->Get(1), "builtin.AccessError", "inaccessible field slot");
    testing::ExpectRaises(s->Get(2), "builtin.AccessError", "field out of bounds");
    testing::ExpectRaises(s->Get(255), "builtin.AccessError", "field out of bounds");
    // Slot 0 is the real field, 1 equals the field count and 7 lies beyond it. Get tells these
    // apart, but a write gets one text for all three, as no slot can be set.
    for (std::uint8_t slot : {0, 1, 7}) {
      const auto st = s->Set(slot, U64(1));
      // Fatal because the next lines read error(), which exists only when the write has failed.
      ASSERT_FALSE(st.has_value());
      EXPECT_EQ(st.error().Class(), "builtin.AccessError");
      EXPECT_EQ(st.error().Error(), "unsettable field slot");
    }
    EXPECT_EQ(s->Get(0)->Norm(), support::HostValue(driver->addr)) << "Set changes nothing";
  }
}

// The method numbers pinned here are the ones the other tests pass to Call. The input lists leave
// out the receiver, so a method listed with {} is still called with one register.
TEST(ContextObjects, MethodTables) {
  using testing::Entry;
  testing::ExpectLayout(EnvironmentMethods(), "builtin.Environment",
                        {{16, "Timestamp", 10, {}, "i64"}, {17, "ClusterID", 10, {}, "string"}});
  testing::ExpectLayout(InteractionMethods(), "builtin.Interaction",
                        {{16, "Kind", 10, {}, "string"},
                         {17, "FuelLimit", 10, {}, "u64"},
                         {18, "FuelPrice", 10, {}, "u256"}});
  testing::ExpectLayout(LogicContextMethods(), "builtin.LogicContext", {{9, "__addr__", 10, {}, "address"}});
  testing::ExpectLayout(ParticipantContextMethods(), "builtin.ParticipantContext",
                        {{9, "__addr__", 10, {}, "address"}});
}

// The engine builds each table once, on a placeholder without a driver; the
// runners must ask the receiver in slot 0.
TEST(ContextObjects, PlaceholderTablesRunOnRealReceivers) {
  // These placeholder registers are temporaries that end with their statement. The pointers are
  // used long after that, so a table must not be owned by the object it was asked from.
  const MethodTable* envTable = Register(MakeRef<Environment>()).Methods();
  const MethodTable* ixnTable = Register(MakeRef<Interaction>()).Methods();
  const MethodTable* logicTable = Register(MakeRef<LogicContext>()).Methods();
  const MethodTable* senderTable = Register(MakeRef<ParticipantContext>()).Methods();

  auto env = std::make_shared<FakeEnvironment>();
  const Register e(MakeRef<Environment>(env));
  EXPECT_EQ(Call(*envTable, 16, {e})->Norm(), support::HostValue(std::int64_t{1'700'000'000}));
  EXPECT_EQ(Call(*envTable, 16, {e.Copy()})->Norm(), support::HostValue(std::int64_t{1'700'000'001}))
      << "nothing is cached, and a copy asks the same driver";
  EXPECT_EQ(Call(*envTable, 17, {e})->Norm(), support::HostValue("Vornel"));

  auto ixn = std::make_shared<FakeInteraction>();
  const Register x(MakeRef<Interaction>(ixn));
  EXPECT_EQ(Call(*ixnTable, 16, {x})->Norm(), support::HostValue("IxLogicInvoke"));
  EXPECT_EQ(Call(*ixnTable, 17, {x})->Norm(), support::HostValue(std::uint64_t{5000}));
  EXPECT_EQ(Call(*ixnTable, 18, {x})->Norm(), support::HostValue(BigInt(1)));

  // Different fills, 0x11 and 0x22, so a runner that answered for the wrong account would give a
  // visibly wrong address.
  auto logic = std::make_shared<FakeContext>(0x11);
  auto sender = std::make_shared<FakeContext>(0x22);
  EXPECT_EQ(Call(*logicTable, 9, {Register(MakeRef<LogicContext>(logic))})->Norm(), support::HostValue(logic->addr));
  EXPECT_EQ(Call(*senderTable, 9, {Register(MakeRef<ParticipantContext>(sender))})->Norm(),
            support::HostValue(sender->addr));
}

// The u256 result takes a price whose size fits in 256 bits. -1 is accepted and wraps to 2^256 -
// 1, while -2^256 is refused even though its low 256 bits are all zero. In the overflow rows the
// wanted value is not looked at.
TEST(ContextObjects, FuelPriceConversion) {
  const BigInt two256 = BigInt(1) << 256;
  struct Case {
    const char* name;
    BigInt price;
    BigInt want;
    bool overflows;
  };
  const Case cases[] = {
      {"one", 1, 1, false},
      {"zero", 0, 0, false},
      {"the largest that fits", two256 - 1, two256 - 1, false},
      {"2^256", two256, 0, true},
      {"negative: two's complement", -1, two256 - 1, false},
      {"negative past 256 bits", -two256, 0, true},
  };
  auto ixn = std::make_shared<FakeInteraction>();
  const Register x(MakeRef<Interaction>(ixn));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The register built before the loop still refers to this fake, so the next call sees the new
    // price. This works only while the value reads the price at each call.
    ixn->price = c.price;
    const auto r = Call(InteractionMethods(), 18, {x});
    if (c.overflows) {
      testing::ExpectRaises(r, "builtin.OverflowError", "conversion overflow error");
    } else {
      ASSERT_TRUE(r.has_value());
      EXPECT_EQ(r->Norm(), support::HostValue(c.want));
    }
  }
}

// Both account contexts share one fake here, so its counter covers the two of them.
TEST(ContextObjects, TypeCopySizeSetNeverCallTheDriver) {
  auto env = std::make_shared<FakeEnvironment>();
  auto ixn = std::make_shared<FakeInteraction>();
  auto ctx = std::make_shared<FakeContext>(0x01);
  const Register regs[] = {Register(MakeRef<Environment>(env)), Register(MakeRef<Interaction>(ixn)),
                           Register(MakeRef<LogicContext>(ctx)), Register(MakeRef<ParticipantContext>(ctx))};
  for (const Register& r : regs) {
    const Register copy = r.Copy();
    EXPECT_NE(copy.Heap(), r.Heap()) << "a new object";
    EXPECT_TRUE(datatypes::Equal(copy.Type(), r.Type()));
    EXPECT_NE(r.Methods(), nullptr);
    // Null for the environment and the interaction, which have no slots; the size and write checks
    // run for the two account contexts only.
    if (Slotted* s = r.AsSlotted()) {
      EXPECT_EQ(s->Size().Value(), 1u);
      EXPECT_FALSE(s->Set(0, Register(U64(1))).has_value());
    }
  }
  EXPECT_EQ(env->calls + ixn->calls + ctx->calls, 0);
  EXPECT_EQ(regs[2].Copy().As<LogicContext>()->Driver(), ctx) << "the copy holds the same driver";

  // A placeholder answers the same without any driver at all.
  const Register placeholder(MakeRef<LogicContext>());
  EXPECT_EQ(placeholder.Type()->String(), "builtin.LogicContext");
  EXPECT_EQ(placeholder.AsSlotted()->Size().Value(), 1u);
  EXPECT_FALSE(placeholder.AsSlotted()->Set(0, Register(U64(1))).has_value());
  // Copying carries the missing driver along, so the copy of a placeholder is again a placeholder.
  EXPECT_EQ(placeholder.Copy().As<LogicContext>()->Driver(), nullptr);
}

// The death checks run their statement in a child process, so the abort does not end the test
// program, and the text must turn up in its error output. Norm needs the address and method 16
// needs the time, so neither can be answered without a driver.
TEST(ContextObjectsDeathTest, PlaceholderThatAsksItsDriverAborts) {
  EXPECT_DEATH((void)Register(MakeRef<LogicContext>()).Norm(), "without a driver");
  // Built outside the death check, which shows that making a placeholder is allowed and that only
  // the method call on it aborts.
  const Register env(MakeRef<Environment>());
  EXPECT_DEATH((void)Call(EnvironmentMethods(), 16, {env}), "without a driver");
}

}  // namespace
}  // namespace volm::values
