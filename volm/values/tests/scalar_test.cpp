/*
 * Pins down how the VM's boolean and 64-bit integer values behave at the edges of their ranges.
 * Arithmetic cases are table rows holding a callable; Check runs each one and compares either the
 * plain number or the error's class and text. Bitwise operations and comparisons are checked
 * directly, since they return a value with no error to unwrap. The two conversion tests probe the
 * border at 2^63 and the sign.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "volm/values/scalar.h"

namespace volm::values {
namespace {

constexpr std::uint64_t kU64Max = std::numeric_limits<std::uint64_t>::max();
constexpr std::int64_t kMin = I64::kMin;
constexpr std::int64_t kMax = I64::kMax;

TEST(Bool, Logic) {
  const Bool t(true), f(false);
  EXPECT_EQ(t.And(f), f);
  EXPECT_EQ(t.And(t), t);
  EXPECT_EQ(f.Or(t), t);
  EXPECT_EQ(f.Or(f), f);
  EXPECT_EQ(t.Not(), f);
  EXPECT_EQ(Bool().Value(), false) << "the zero value is false";
  // Each truth value encodes as one byte, and false is 0x01 rather than 0x00.
  EXPECT_EQ(t.Data(), support::Bytes{0x02});
  EXPECT_EQ(f.Data(), support::Bytes{0x01});
}

// One arithmetic case: the result, or the class and text of the exception.
template <class T>
struct Case {
  const char* name;
  // Kept as a callable so that the operation runs inside Check. Rows may capture test locals by
  // reference because Check finishes before those locals are destroyed.
  std::function<exception::Expected<T>()> op;
  // Follows the signedness of T, so kU64Max fits a U64 row and kMin an I64 row. Failing rows write
  // 0 only to reach the fields after it; Check does not read it for them.
  typename std::conditional_t<std::is_same_v<T, U64>, std::uint64_t, std::int64_t> want = 0;
  // Null means the operation must succeed.
  const char* error = nullptr;
  const char* cls = "builtin.OverflowError";
};

template <class T>
void Check(const std::vector<Case<T>>& cases) {
  for (const auto& c : cases) {
    auto r = c.op();
    if (c.error) {
      // A fatal assertion leaves Check, so the table's later rows are skipped while the calling
      // test goes on.
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().Error(), c.error) << c.name;
      EXPECT_EQ(r.error().Class(), c.cls) << c.name;
      EXPECT_TRUE(r.error().Trace().empty());
      EXPECT_FALSE(r.error().Revert());
    } else {
      ASSERT_TRUE(r) << c.name << ": " << r.error().Error();
      EXPECT_EQ(r->Value(), c.want) << c.name;
    }
  }
}

TEST(U64, CheckedArithmetic) {
  // big * big is 2^64, whose low word is 0. big1 * big1 is 2^64 + 2^33 + 1, whose low word is
  // larger than either factor, so comparing the wrapped result with an operand would miss that
  // overflow.
  const U64 max(kU64Max), big(std::uint64_t{1} << 32), big1((std::uint64_t{1} << 32) + 1);
  Check<U64>({
      {"max+1", [&] { return max.Add(U64(1)); }, 0, "addition overflow"},
      {"max+0", [&] { return max.Add(U64(0)); }, kU64Max},
      {"3-5", [] { return U64(3).Sub(U64(5)); }, 0, "subtraction overflow"},
      {"5-5", [] { return U64(5).Sub(U64(5)); }, 0},
      {"2^32*2^32", [&] { return big.Mul(big); }, 0, "multiplication overflow"},
      {"(2^32+1)^2", [&] { return big1.Mul(big1); }, 0, "multiplication overflow"},
      {"0*max", [&] { return U64(0).Mul(max); }, 0},
      {"2^32*(2^32-1)", [&] { return big.Mul(U64(big.Value() - 1)); }, (std::uint64_t{1} << 32) * ((std::uint64_t{1} << 32) - 1)},
      {"7/2", [] { return U64(7).Div(U64(2)); }, 3},
      {"7/0", [] { return U64(7).Div(U64(0)); }, 0, "division by zero", "builtin.DivideByZeroError"},
      {"7%2", [] { return U64(7).Mod(U64(2)); }, 1},
      {"7%0", [] { return U64(7).Mod(U64(0)); }, 0, "modulo division by zero", "builtin.DivideByZeroError"},
      {"incr max", [&] { return max.Incr(); }, 0, "increment overflow"},
      {"incr", [] { return U64(41).Incr(); }, 42},
      {"decr 0", [] { return U64(0).Decr(); }, 0, "decrement overflow"},
      {"decr", [] { return U64(1).Decr(); }, 0},
  });
  EXPECT_EQ(U64(0).Bnot().Value(), kU64Max);
  EXPECT_EQ(U64(0b1100).Bxor(U64(0b1010)).Value(), 0b0110u);
  EXPECT_EQ(U64(0b1100).Band(U64(0b1010)).Value(), 0b1000u);
  EXPECT_EQ(U64(0b1100).Bor(U64(0b1010)).Value(), 0b1110u);
  EXPECT_TRUE(U64(2).Gt(U64(1)).Value());
  EXPECT_FALSE(U64(1).Lt(U64(1)).Value());
  EXPECT_TRUE(U64(1).Eq(U64(1)).Value());
}

TEST(U64, ToI64) {
  auto ok = U64(static_cast<std::uint64_t>(kMax)).I64();
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->Value(), kMax);
  // 2^63 is one more than the largest I64, the first value to be refused.
  auto over = U64(std::uint64_t{1} << 63).I64();
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().Error(), "conversion overflow");
  EXPECT_EQ(over.error().Class(), "builtin.OverflowError");
}

TEST(I64, CheckedArithmetic) {
  const I64 min(kMin), max(kMax);
  // There is one more negative number than positive, so 0 - min would be 2^63 and overflows, while
  // -1 - min is exactly kMax. Division truncates toward zero and the remainder keeps the
  // dividend's sign: -7 is -3 * 2 + -1. min % -1 raises although its mathematical remainder is 0.
  Check<I64>({
      {"5+-3", [] { return I64(5).Add(I64(-3)); }, 2},
      {"min+-1", [&] { return min.Add(I64(-1)); }, 0, "addition overflow"},
      {"max+1", [&] { return max.Add(I64(1)); }, 0, "addition overflow"},
      {"min-1", [&] { return min.Sub(I64(1)); }, 0, "subtraction overflow"},
      {"0-min", [&] { return I64(0).Sub(min); }, 0, "subtraction overflow"},
      {"-1-min", [&] { return I64(-1).Sub(min); }, kMax},
      {"min*-1", [&] { return min.Mul(I64(-1)); }, 0, "multiplication overflow"},
      {"-1*min", [&] { return I64(-1).Mul(min); }, 0, "multiplication overflow"},
      {"min*1", [&] { return min.Mul(I64(1)); }, kMin},
      {"0*min", [&] { return I64(0).Mul(min); }, 0},
      {"-7/2", [] { return I64(-7).Div(I64(2)); }, -3},
      {"-7%2", [] { return I64(-7).Mod(I64(2)); }, -1},
      {"7%-2", [] { return I64(7).Mod(I64(-2)); }, 1},
      {"5%-1", [] { return I64(5).Mod(I64(-1)); }, 0},
      {"min/-1", [&] { return min.Div(I64(-1)); }, 0, "division overflow"},
      {"min%-1", [&] { return min.Mod(I64(-1)); }, 0, "modulo division overflow"},
      {"min/0", [&] { return min.Div(I64(0)); }, 0, "division by zero", "builtin.DivideByZeroError"},
      {"min%0", [&] { return min.Mod(I64(0)); }, 0, "modulo division by zero", "builtin.DivideByZeroError"},
      {"incr max", [&] { return max.Incr(); }, 0, "increment overflow"},
      {"decr min", [&] { return min.Decr(); }, 0, "decrement overflow"},
      {"incr -1", [] { return I64(-1).Incr(); }, 0},
      {"decr 0", [] { return I64(0).Decr(); }, -1},
  });
  // In two's complement ~x is -x - 1.
  EXPECT_EQ(I64(5).Bnot().Value(), -6);
  EXPECT_EQ(I64(-1).Band(I64(255)).Value(), 255);
  EXPECT_EQ(I64(-1).Bxor(I64(1)).Value(), -2);
  EXPECT_EQ(I64(4).Bor(I64(1)).Value(), 5);
  EXPECT_TRUE(I64(1).Gt(I64(-1)).Value());
  EXPECT_TRUE(I64(-2).Lt(I64(-1)).Value());
  EXPECT_FALSE(I64(-2).Eq(I64(2)).Value());
}

TEST(I64, ToU64) {
  auto neg = I64(-1).U64();
  ASSERT_FALSE(neg);
  EXPECT_EQ(neg.error().Error(), "conversion overflow");
  EXPECT_EQ(I64(kMax).U64()->Value(), static_cast<std::uint64_t>(kMax));
  EXPECT_EQ(I64(0).U64()->Value(), 0u);
}

}  // namespace
}  // namespace volm::values
