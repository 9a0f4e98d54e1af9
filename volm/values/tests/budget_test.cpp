#include "volm/values/budget.h"

#include <gtest/gtest.h>

#include <functional>

#include "volm/values/bytes.h"
#include "volm/values/collection.h"
#include "volm/values/decode.h"
#include "volm/values/string.h"
#include "volm/values/tests/collections_util.h"
#include "volm/values/tests/methods_testing.h"

namespace volm::values {
namespace {

using testing::Raised;
using testing::U;
using testing::U64T;

const std::string kOver = "builtin.RuntimeError: memory limit exceeded";

Register text(std::size_t n) { return Register(NewString(std::string(n, 'a'))); }

Ref<Array> zeroArray(const datatypes::DatatypePtr& elem, std::uint64_t size) {
  return values::NewArray(datatypes::NewArray(elem, size)).value();
}

// Values count while they live: what goes is given back, and a value made
// with no budget installed, or under another, counts in neither.
TEST(MemoryBudget, CountsLiveValues) {
  Register before = text(1000);
  MemoryBudget budget(1 << 20);
  EXPECT_EQ(budget.Used(), 0u);
  {
    Register s = text(1000);
    EXPECT_EQ(budget.Used(), kValueBytes + 1000);
    auto v = values::NewVarray(datatypes::NewVarray(U64T())).value();
    ASSERT_TRUE(v->Append(U(1)));
    ASSERT_TRUE(v->Append(U(2)));
    EXPECT_EQ(budget.Used(), 2 * kValueBytes + 1000 + 2 * kSlotBytes);
    ASSERT_TRUE(v->Popend());
    EXPECT_EQ(budget.Used(), 2 * kValueBytes + 1000 + kSlotBytes);
  }
  EXPECT_EQ(budget.Used(), 0u);
  before = Register();
  EXPECT_EQ(budget.Used(), 0u);
  {
    MemoryBudget inner(1 << 20);
    Register s = text(10);
    EXPECT_EQ(inner.Used(), kValueBytes + 10);
  }
  EXPECT_EQ(budget.Used(), 0u);
}

// Operations whose size their operands do not bound are refused before they
// allocate; the budget is left as it was.
TEST(MemoryBudget, GrowingOperationsAreCheckedFirst) {
  const Register big = text(3000);
  auto shared = zeroArray(U64T(), 100);
  ASSERT_TRUE(shared->Set(U(0), U(1)));  // 100 slots from here on
  std::vector<Register> refs(20, Register(shared));
  const Register list = Register(NewVarrayFromValues(datatypes::NewVarray(shared->Type()), refs).value());
  const auto& strings = StringMethods();
  struct Case {
    std::string name;
    std::function<std::string()> run;
  };
  const Case cases[] = {
      {"joining a text with itself",
       [&] { return Raised(testing::Call(strings, 3, {big, big})); }},
      {"splitting into one piece per character",
       [&] { return Raised(testing::Call(strings, 25, {big, Register(NewString(""))})); }},
      {"the first write of a large array",
       [&] {
         auto a = zeroArray(U64T(), 1000);
         auto st = a->Set(U(3), U(1));
         EXPECT_TRUE(a->Values().empty());
         return st ? std::string("ok") : Raised(st.error());
       }},
      {"copying twenty holders of one array", [&] { return Raised(CopyWithin(list)); }},
      {"copying twenty holders of one byte string",
       [&] {
         const Register bytes(NewBytes(support::Bytes(1000, 0x61)));
         std::vector<Register> holders(20, bytes);
         return Raised(CopyWithin(
             Register(NewVarrayFromValues(datatypes::NewVarray(bytes.Type()), holders).value())));
       }},
      {"slicing an array never written",
       [&] { return Raised(zeroArray(U64T(), 1000)->Slice(U(0), U(1000))); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryBudget budget(5000);
    EXPECT_EQ(c.run(), kOver);
    EXPECT_LE(budget.Used(), kValueBytes);
    EXPECT_FALSE(MemoryOver());
  }
  // Within the limit they go through.
  MemoryBudget roomy(1 << 20);
  EXPECT_TRUE(testing::Call(strings, 3, {big, big}).has_value());
  EXPECT_TRUE(CopyWithin(list).has_value());
  // Past the limit by values counted as made: the interpreter's signal.
  Register over = text(2 << 20);
  EXPECT_TRUE(MemoryOver());
  over = Register();
  EXPECT_FALSE(MemoryOver());
}

// An array never written is a handful of bytes, however many elements it
// declares; its encoding and host form are what they were.
TEST(MemoryBudget, UnwrittenArraysHoldNoElements) {
  MemoryBudget budget(1 << 20);
  auto grid = zeroArray(datatypes::NewArray(U64T(), 1 << 20), 1 << 20);
  EXPECT_EQ(budget.Used(), kValueBytes);
  EXPECT_EQ(grid->Size().Value(), 1u << 20);
  auto row = grid->Get(U((1 << 20) - 1));
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->AsCollection()->Size().Value(), 1u << 20);
  EXPECT_EQ(grid->Data().size(), (1u << 20) + 5);

  auto small = zeroArray(U64T(), 3);
  EXPECT_EQ(testing::Spaced(small->Data()), "0E 3F 00 00 00");
  EXPECT_EQ(small->Norm(), support::HostValue(support::HostList{std::uint64_t{0}, std::uint64_t{0}, std::uint64_t{0}}));
  auto part = small->Slice(U(1), U(3));
  ASSERT_TRUE(part.has_value());
  EXPECT_EQ((*part)->Size().Value(), 2u);
  EXPECT_EQ(Raised(small->Slice(U(2), U(4))), "builtin.ValueError: invalid array index for slice: out of range");

  // Norm would build 2^40 elements, Data writes a null per row.
  EXPECT_GT(NormSize(Register(grid), kCallMemoryLimit), kCallMemoryLimit);
  EXPECT_LT(NormSize(Register(small), kCallMemoryLimit), 1000u);
  EXPECT_EQ(DataSize(Register(grid), kCallMemoryLimit), 10u + (1u << 20));
}

// A value's encoding can be far larger than the memory it holds: an element
// shared by many holders is written once per holder.
TEST(MemoryBudget, EncodingsAreCheckedFirst) {
  MemoryBudget budget(1 << 20);
  const Register row(zeroArray(U64T(), 100'000));
  std::vector<Register> refs(100, row);
  const Register list(NewVarrayFromValues(datatypes::NewVarray(row.Type()), refs).value());
  EXPECT_LT(budget.Used(), 4000u);
  const auto refused = ReserveData(list);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(Raised(refused.error()), kOver);
  EXPECT_TRUE(ReserveData(row).has_value());
}

}  // namespace
}  // namespace volm::values
