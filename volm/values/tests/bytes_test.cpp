/*
 * Pins the behaviour of the byte-string value: how it is encoded, which indexes its operations
 * take, and who owns the bytes. The tests build values directly or from ZUNA hex, run an
 * operation, then compare either the payload hex or the error's class and text. Two rules run
 * through them. Null and empty are different values (encoded 00 and 06) although both read as no
 * bytes, and slices may read their owner's storage, so an operation has to leave its receiver and
 * all related values unchanged.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "volm/values/bytes.h"
#include "volm/values/tests/bytes_string_util.h"
#include "zuna/encoder.h"

namespace volm::values {
namespace {

using testing::Decode;
using testing::Hex;

// Hex of the payload alone, without the leading 06 that Data() writes: {0x01, 0x02} gives "0102"
// here.
std::string HexOf(const Bytes& b) { return support::HexEncode(b.View()); }

// The null flag has to survive both directions: a value decoded from 00 is null and writes 00
// again, one decoded from 06 is empty and writes 06. Norm() is where the difference is dropped.
TEST(Bytes, DataKeepsNullAndEmptyApart) {
  struct Case {
    const char* name;
    Ref<Bytes> value;
    const char* data;
    bool null;
  };
  const Case cases[] = {
      {"empty", MakeRef<Bytes>(), "06", false},
      {"made", NewBytes({0xAB, 0x00}), "06ab00", false},
      {"null", NewNullBytes(), "00", true},
      {"decoded null", Decode<Bytes>("00").value(), "00", true},
      {"decoded empty", Decode<Bytes>("06").value(), "06", false},
      {"decoded word", Decode<Bytes>("06010203").value(), "06010203", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(support::HexEncode(c.value->Data()), c.data) << c.name;
    EXPECT_EQ(c.value->IsNull(), c.null) << c.name;
    // A fresh encoder per case, so z.Bytes() holds the output of this value and nothing from the
    // one before.
    zuna::Zunarizer z;
    ASSERT_TRUE(c.value->Zunarize(z));
    EXPECT_EQ(z.Bytes(), c.value->Data()) << c.name << ": the hook writes what Data() gives";
    EXPECT_EQ(Register(c.value).Type()->String(), "bytes");
  }
  EXPECT_EQ(NewNullBytes()->Norm(), support::HostValue(support::Bytes{})) << "null reads as empty";
  EXPECT_EQ(NewBytes({1, 2})->Norm(), support::HostValue(support::Bytes{1, 2}));

  // A long value round-trips through the ZUNA library.
  const support::Bytes long_value(300, 0x5A);
  const support::Bytes data = NewBytes(long_value)->Data();
  std::optional<support::Bytes> back;
  ASSERT_TRUE(zuna::Dezunarize(back, data));
  EXPECT_EQ(back, long_value);

  // The input is well formed but holds another wire type, so the hook must fail instead of taking
  // the 01 as payload.
  auto bad = Decode<Bytes>("0301");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().Message().find("incompatible wire"), std::string::npos) << bad.error().Message();
}

// Get and Set need index < size; Slice needs start <= stop <= size, so on three bytes (3, 3) is a
// valid empty slice while Get(3) fails.
TEST(Bytes, GetSetSlice) {
  const auto abc = NewBytes({0x61, 0x62, 0x63});
  const auto empty = MakeRef<Bytes>();
  struct Case {
    const char* name;
    Expected<Ref<Bytes>> got;
    const char* want;  // hex, or nullptr for "index out of bounds"
  };
  // All calls run while this table is built, before the loop checks anything. The ~0ull rows guard
  // the bounds test against wrapping: index + 1 would be 0 and look in range.
  const Case cases[] = {
      {"Get first", abc->Get(U64(0)), "61"},
      {"Get last", abc->Get(U64(2)), "63"},
      {"Get past the end", abc->Get(U64(3)), nullptr},
      {"Get of empty", empty->Get(U64(0)), nullptr},
      {"Get of null", NewNullBytes()->Get(U64(0)), nullptr},
      {"Set keeps the first byte", NewBytes({0, 0})->Set(U64(0), *NewBytes({0x41, 0x42})), "4100"},
      {"Set last", abc->Set(U64(2), *NewBytes({0xFF})), "6162ff"},
      {"Set past the end", abc->Set(U64(3), *NewBytes({1})), nullptr},
      {"Set huge index", abc->Set(U64(~0ull), *NewBytes({1})), nullptr},
      {"Slice middle", abc->Slice(U64(1), U64(3)), "6263"},
      {"Slice whole", abc->Slice(U64(0), U64(3)), "616263"},
      {"Slice at the end", abc->Slice(U64(3), U64(3)), ""},
      {"Slice of empty", empty->Slice(U64(0), U64(0)), ""},
      {"Slice start above stop", abc->Slice(U64(2), U64(1)), nullptr},
      {"Slice past the end", abc->Slice(U64(0), U64(4)), nullptr},
      {"Slice huge start", abc->Slice(U64(~0ull), U64(~0ull)), nullptr},
  };
  for (const Case& c : cases) {
    // nullptr marks an expected error; "" has to stay distinct from it, as it stands for a
    // successful empty result.
    if (c.want == nullptr) {
      ASSERT_FALSE(c.got) << c.name;
      EXPECT_EQ(c.got.error().Class(), "builtin.AccessError") << c.name;
      EXPECT_EQ(c.got.error().Error(), "index out of bounds") << c.name;
      EXPECT_TRUE(c.got.error().Trace().empty());
    } else {
      ASSERT_TRUE(c.got) << c.name << ": " << c.got.error().Error();
      EXPECT_EQ(HexOf(**c.got), c.want) << c.name;
      EXPECT_FALSE((*c.got)->IsNull()) << c.name;
    }
  }
  EXPECT_EQ(HexOf(*abc), "616263") << "no operation changes self";
}

// Set stores the first byte of its argument, so an argument with no bytes has nothing to store.
// Null and empty are refused alike.
TEST(Bytes, SetWithEmptyValueFailsAndChangesNothing) {
  const auto self = NewBytes({1, 2});
  for (const Ref<Bytes>& value : {MakeRef<Bytes>(), NewNullBytes()}) {
    auto r = self->Set(U64(0), *value);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Class(), "builtin.ValueError");
    EXPECT_EQ(r.error().Error(), "empty value");
  }
  EXPECT_EQ(HexOf(*self), "0102");
  // Both the index and the value are bad here, which fixes the order of the two checks.
  auto r = MakeRef<Bytes>()->Set(U64(0), *MakeRef<Bytes>());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Error(), "index out of bounds") << "the index is checked first";
}

// Pieces of a long value read its storage; writing through any of them must
// leave every other value as it was.
TEST(Bytes, SetNeverWritesSharedStorage) {
  // With the "00" added below, the decoded value has 32 bytes. The view covers 20 of them and the
  // inner view 18, hence the 40 and 36 zeros compared at the end.
  const std::string hex(62, '0');  // 31 zero bytes
  const auto decoded = Decode<Bytes>("06" + hex + "00").value();
  const auto view = decoded->Slice(U64(0), U64(20)).value();
  const auto inner = view->Slice(U64(1), U64(19)).value();
  // Asserted before any write: if the slices were copies, the checks below would pass without
  // testing sharing.
  ASSERT_TRUE(view->SharesStorage());
  ASSERT_TRUE(inner->SharesStorage());
  ASSERT_EQ(inner->View().data(), decoded->View().data() + 1) << "a view of a view reads the owner";

  const auto value = NewBytes({0x41, 0x42});
  // Byte 0 of inner is byte 1 of view and of decoded, so a write in place through any one of them
  // would show a 41 in the others.
  const auto set_root = decoded->Set(U64(0), *value).value();
  const auto set_view = view->Set(U64(1), *value).value();
  const auto set_inner = inner->Set(U64(0), *value).value();

  EXPECT_EQ(HexOf(*set_root).substr(0, 4), "4100");
  EXPECT_EQ(HexOf(*set_view).substr(0, 6), "004100");
  EXPECT_EQ(HexOf(*set_inner).substr(0, 4), "4100");
  EXPECT_EQ(HexOf(*decoded), hex + "00");
  EXPECT_EQ(HexOf(*view), std::string(40, '0'));
  EXPECT_EQ(HexOf(*inner), std::string(36, '0'));
  EXPECT_EQ(HexOf(*value), "4142");
  EXPECT_FALSE(set_view->SharesStorage());
}

// The owner's last named reference ends with the inner block, so the slice itself must keep the
// storage alive. It holds 60 - 10 = 50 bytes.
TEST(Bytes, ViewsOutliveTheirOwner) {
  Ref<Bytes> view;
  {
    auto owner = NewBytes(support::Bytes(64, 0x7E));
    view = owner->Slice(U64(10), U64(60)).value();
  }
  EXPECT_EQ(view->View().size(), 50u);
  EXPECT_EQ(HexOf(*view), support::HexEncode(support::Bytes(50, 0x7E)));
}

// Slicing all of a null value gives null back; Concat and Copy build a new value, which is empty
// and not null even when their inputs are null.
TEST(Bytes, NullOnlyWhereItCannotBeSeenAsLost) {
  const auto null = NewNullBytes();
  EXPECT_TRUE(null->Slice(U64(0), U64(0)).value()->IsNull()) << "the whole of a null value";
  EXPECT_FALSE(null->Concat(*null)->IsNull());
  EXPECT_EQ(support::HexEncode(null->Concat(*null)->Data()), "06");
  const Register copy = null->Copy();
  EXPECT_EQ(support::HexEncode(copy.Data()), "06") << "a copy is never null";
  EXPECT_FALSE(MakeRef<Bytes>()->Slice(U64(0), U64(0)).value()->IsNull());
  EXPECT_EQ(HexOf(*NewBytes({1})->Concat(*NewBytes({2, 3}))), "010203");
}

TEST(Bytes, CopyIsIndependentStorage) {
  const auto owner = NewBytes(support::Bytes(40, 1));
  // The slice starts at 0, so a copy still reading the shared storage would have the owner's data
  // pointer; the pointer check below would catch it.
  const auto view = owner->Slice(U64(0), U64(30)).value();
  const Register copy = view->Copy();
  ASSERT_NE(copy.As<Bytes>(), nullptr);
  EXPECT_FALSE(copy.As<Bytes>()->SharesStorage());
  EXPECT_NE(copy.As<Bytes>()->View().data(), owner->View().data());
  EXPECT_EQ(copy.Data(), view->Data());
}

}  // namespace
}  // namespace volm::values
