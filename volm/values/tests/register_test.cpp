/*
 * Checks the register type and its containers: null and absent registers, inline scalars, shared
 * heap values, the sparse RegisterSet, the fixed-size RegisterFile, and the method tables whose
 * runners take and return sets. Ownership is observed through a probe class that counts its live
 * instances, so a leak or an early release shows up as a wrong count. That counter is shared by
 * the tests that use it, which is why they expect zero before they start and again after their
 * scope closes. The method-table part uses two small runners, one that echoes an argument and one
 * that fails.
 */
#include <gtest/gtest.h>

#include "support/format.h"
#include "volm/values/int256.h"
#include "volm/values/method.h"
#include "volm/values/register.h"
#include "volm/values/registerset.h"
#include "volm/values/string.h"

namespace volm::values {
namespace {

using datatypes::PrimitiveCode;
using datatypes::PrimitiveType;

// A composite-like heap value that counts the live instances, to show
// sharing and release.
class Probe final : public HeapValue, public Slotted {
 public:
  // As<Probe>() compares a value's kind with this constant. The kind is borrowed from an existing
  // enumerator, so it must match the one passed to the constructor below.
  static constexpr HeapKind kKind = HeapKind::Callargs;
  // Goes up in the constructor and down in the destructor, so it counts instances and not
  // registers: two registers that share one Probe leave it at 1.
  static inline int live = 0;

  Probe() : HeapValue(kKind) { ++live; }
  ~Probe() override { --live; }

  // Makes a second instance with its own slot set, so slots set in the copy do not appear in the
  // original. Registers inside are copied as registers, so a heap value in a slot stays shared by
  // both.
  Register Copy() const override {
    auto p = MakeRef<Probe>();
    p->slots = slots;
    return p;
  }
  support::Bytes Data() const override { return {0x00}; }
  // The host form is just the number of filled slots.
  support::HostValue Norm() const override { return std::uint64_t{slots.Size()}; }
  const datatypes::DatatypePtr& Type() const override { return PrimitiveType(PrimitiveCode::Cargs); }
  Slotted* AsSlotted() override { return this; }

  Expected<Register> Get(std::uint8_t slot) override { return slots.Get(slot); }
  Outcome Set(std::uint8_t slot, Register value) override {
    slots.Set(slot, std::move(value));
    return {};
  }
  U64 Size() const override { return U64(slots.Size()); }

  RegisterSet slots;
};

// A default-constructed register is absent, while one built from Null holds a value. Both read as
// null in data, host form, type and methods, and they count as the same type; IsAbsent is what
// tells them apart.
TEST(Register, NullAndAbsent) {
  const Register absent;
  const Register null{Null{}};
  EXPECT_TRUE(IsNull(absent));
  EXPECT_TRUE(IsNull(null));
  // Zero and false are ordinary values, so a null check must look at what kind of register it is
  // and not at its payload.
  EXPECT_FALSE(IsNull(Register(U64(0))));
  EXPECT_FALSE(IsNull(Register(Bool(false))));
  EXPECT_TRUE(absent.IsAbsent());
  EXPECT_FALSE(null.IsAbsent());
  for (const Register& r : {absent, null}) {
    EXPECT_EQ(r.Data(), support::Bytes{0x00});
    EXPECT_TRUE(r.Norm().IsNothing());
    EXPECT_EQ(r.Type()->String(), "null");
    EXPECT_EQ(r.Methods(), nullptr);
  }
  EXPECT_TRUE(SameType(absent, null));
}

TEST(Register, InlineScalars) {
  // Scalars are encoded like the wide integers, with the magnitude after the leading byte. The
  // lowest I64 therefore shows 80 and seven zero bytes, the magnitude 2^63, which is one more than
  // a positive I64 can hold. A Bool has no body: its single byte is the whole value.
  struct Case { Register reg; const char* type; const char* hex; support::HostValue norm; };
  const Case cases[] = {
      {Pointer(5), "ptr", "0305", std::uint64_t{5}},
      {Pointer(0), "ptr", "03", std::uint64_t{0}},
      {Bool(true), "bool", "02", true},
      {Bool(false), "bool", "01", false},
      {U64(256), "u64", "030100", std::uint64_t{256}},
      {U64(~0ull), "u64", "03ffffffffffffffff", std::uint64_t{~0ull}},
      {I64(-1), "i64", "0401", std::int64_t{-1}},
      {I64(I64::kMin), "i64", "048000000000000000", std::int64_t{I64::kMin}},
      {I64(7), "i64", "0307", std::int64_t{7}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.reg.Type()->String(), c.type);
    EXPECT_EQ(support::HexEncode(c.reg.Data()), c.hex) << c.type;
    EXPECT_EQ(c.reg.Norm(), c.norm) << c.type;
    EXPECT_EQ(c.reg.Copy().Data(), c.reg.Data());
  }
  EXPECT_EQ(Register(Pointer(5)).Methods(), nullptr) << "ptr is no Object";
  EXPECT_EQ(Register(U64(1)).Methods(), &U64Methods());
  EXPECT_EQ(Register(I64(1)).AsI64().Value(), 1);
  // The type decides, not the value: 1 and 9 match as u64, while 1 as u64 does not match 1 as i64
  // or as a pointer.
  EXPECT_TRUE(SameType(Register(U64(1)), Register(U64(9))));
  EXPECT_FALSE(SameType(Register(U64(1)), Register(I64(1))));
  EXPECT_FALSE(SameType(Register(U64(1)), Register(Pointer(1))));
}

TEST(Register, HeapValuesAreSharedAndReleased) {
  // A leftover instance from elsewhere would shift the counts below, so stop here if there is one.
  ASSERT_EQ(Probe::live, 0);
  {
    Register a(MakeRef<Probe>());
    Register b = a;  // shares
    ASSERT_NE(a.As<Probe>(), nullptr);
    EXPECT_EQ(a.As<Probe>(), b.As<Probe>());
    ASSERT_TRUE(a.AsSlotted()->Set(3, U64(9)));
    EXPECT_EQ(b.AsSlotted()->Size().Value(), 1u) << "composites change in place for every holder";
    EXPECT_EQ(a.As<U256>(), nullptr) << "As<> checks the kind";
    EXPECT_EQ(a.AsCollection(), nullptr);

    Register c = a.Copy();  // independent
    // The first instance is still held by a and b together, and the copy in c is the second.
    EXPECT_EQ(Probe::live, 2);
    ASSERT_TRUE(c.AsSlotted()->Set(4, U64(1)));
    // Slot 4 went into the copy alone; the original still has just slot 3.
    EXPECT_EQ(a.AsSlotted()->Size().Value(), 1u);

    b = Register(U64(1));  // drops one reference
    c = std::move(a);      // the copy goes, a's value moves into c
    // Dropping b freed nothing, as a still held the value. The move then released the copy that c
    // had held, and took over a's reference without adding one, so one instance is left.
    EXPECT_EQ(Probe::live, 1);
    EXPECT_TRUE(a.IsAbsent());
    Register& self = c;
    // At this point c is the sole holder. An assignment that released the old value before taking
    // the new one would destroy the Probe and leave c pointing at it.
    c = self;  // self-assignment keeps the value
    EXPECT_EQ(Probe::live, 1);
    EXPECT_EQ(c.Type()->String(), "cargs");

    // Take hands the register's reference over: the register goes absent
    // and the Ref alone keeps the value.
    Ref<Probe> taken = c.Take<Probe>();
    EXPECT_TRUE(c.IsAbsent());
    // Not shared means one reference is left. Had Take added a reference without giving up the
    // register's own, this would be true.
    EXPECT_FALSE(taken->Shared());
    EXPECT_EQ(Probe::live, 1);
    // Dropping the last reference destroys the Probe at once, before the scope ends.
    taken = Ref<Probe>();
    EXPECT_EQ(Probe::live, 0);
  }
  EXPECT_EQ(Probe::live, 0);
}

TEST(Register, HeapTypesCompareByDatatype) {
  const Register u(NewU256(1));
  EXPECT_TRUE(SameType(u, Register(NewU256(2))));
  EXPECT_FALSE(SameType(u, Register(NewI256(2))));
  EXPECT_FALSE(SameType(u, Register(U64(2))));
  EXPECT_FALSE(IsNull(u));
}

TEST(RegisterSet, GetSetUnset) {
  // Ids 0 and 255 are the two ends of the 8-bit range. Setting id 0 twice must replace the entry,
  // so the size stays at 2.
  RegisterSet set;
  EXPECT_EQ(set.Get(0).Type()->String(), "null");
  EXPECT_FALSE(set.Get(0).IsAbsent()) << "an empty id reads as Null";
  set.Set(0, U64(10));
  set.Set(255, I64(-1));
  set.Set(0, U64(11));  // replaces
  EXPECT_EQ(set.Size(), 2u);
  EXPECT_EQ(set.Get(0).AsU64().Value(), 11u);
  EXPECT_EQ(set.Get(255).AsI64().Value(), -1);
  set.Unset(0);
  set.Unset(7);  // nothing there: no effect
  EXPECT_FALSE(set.Has(0));
  EXPECT_TRUE(IsNull(set.Get(0)));
  EXPECT_EQ(set.Get(255).AsI64().Value(), -1) << "the moved entry is still found";
  EXPECT_EQ(set.Size(), 1u);
}

TEST(RegisterSet, ManyEntriesInOrder) {
  RegisterSet set;
  // Filled from the top down, so the ascending order seen later must come from the set and not
  // from insertion. The counter is an int because an 8-bit unsigned one would never drop below 0
  // and the loop would not end.
  for (int id = 255; id >= 0; --id) set.Set(static_cast<std::uint8_t>(id), U64(id * 2));
  EXPECT_EQ(set.Size(), 256u);
  // Removes the even ids, leaving the 128 odd ones from 1 to 255. Many removals between surviving
  // entries would expose an id that still points to an old position.
  for (int id = 0; id < 256; id += 2) set.Unset(static_cast<std::uint8_t>(id));
  std::vector<int> ids;
  set.ForEach([&](std::uint8_t id, const Register& r) {
    // The stored value is tied to the id, so a register visited under the wrong id fails here: id
    // 255 must carry 510.
    EXPECT_EQ(r.AsU64().Value(), id * 2u);
    ids.push_back(id);
  });
  ASSERT_EQ(ids.size(), 128u);
  EXPECT_EQ(ids.front(), 1);
  EXPECT_EQ(ids.back(), 255);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  for (int id = 0; id < 256; ++id) EXPECT_EQ(set.Has(static_cast<std::uint8_t>(id)), id % 2 == 1);

  RegisterSet copy = set;  // sets copy like values; heap registers are shared
  // The copy has its own entries, so removing id 1 from it leaves the original alone.
  copy.Unset(1);
  EXPECT_TRUE(set.Has(1));
}

// Copies and moves find every entry by its id, inline or spilled, and a
// moved-from set is empty.
TEST(RegisterSet, CopiesAndMovesKeepEveryEntry) {
  for (int count : {3, 12}) {
    RegisterSet set;
    // Ids run downward in steps of 7: 250, 243, 236 for three entries, and on to 173 for twelve.
    // They are sparse and out of order, so position and id never happen to agree.
    for (int i = 0; i < count; ++i) set.Set(static_cast<std::uint8_t>(250 - 7 * i), U64(i));
    RegisterSet copied(set);
    RegisterSet moved(std::move(set));
    RegisterSet assigned;
    // Gives the target old content. Id 1 is not among the ids above, so finding it after the
    // assignment would mean the old entries survived.
    assigned.Set(1, U64(99));
    assigned = std::move(moved);
    for (const RegisterSet* s : {&copied, &assigned}) {
      ASSERT_EQ(s->Size(), static_cast<std::size_t>(count));
      EXPECT_FALSE(s->Has(1));
      for (int i = 0; i < count; ++i) EXPECT_EQ(s->Get(static_cast<std::uint8_t>(250 - 7 * i)).AsU64().Value(), i + 0u);
    }
    // The source is read after the move on purpose: it must be empty and usable, with no index
    // entries left that lead to registers now owned elsewhere.
    EXPECT_EQ(set.Size(), 0u);
    EXPECT_FALSE(set.Has(250));
  }
}

// A cleared set holds nothing, inline or spilled, and fills again from
// empty; a value it held lives on with its other holders.
TEST(RegisterSet, ClearedSetsHoldNothing) {
  RegisterSet set;
  // A second holder outside the set, so that clearing drops the set's reference but must not
  // destroy the string.
  const Register held(NewString("kept"));
  set.Set(0, held);
  set.Set(5, U64(5));
  set.Set(200, I64(-2));
  set.Clear();
  EXPECT_EQ(set.Size(), 0u);
  // Mixes ids that were filled (0, 5, 200) with ids that never were (3, 7); after Clear they must
  // look alike.
  for (std::uint8_t id : {0, 3, 5, 7, 200}) {
    EXPECT_FALSE(set.Has(id)) << int(id);
    EXPECT_TRUE(IsNull(set.Get(id))) << int(id);
  }
  int visited = 0;
  set.ForEach([&](std::uint8_t, const Register&) { ++visited; });
  EXPECT_EQ(visited, 0);
  EXPECT_EQ(held.As<String>()->Text(), "kept");

  set.Set(3, U64(3));
  // Storing an absent register still makes an entry: the size goes to 2 and Has(5) is true,
  // although the value reads as Null. Presence is therefore not the same as holding a non-null
  // value.
  set.Set(5, Register());  // stored as Null
  EXPECT_EQ(set.Size(), 2u);
  const RegisterSet copy = set;
  EXPECT_EQ(copy.Size(), 2u);
  EXPECT_EQ(copy.Get(3).AsU64().Value(), 3u);
  EXPECT_TRUE(copy.Has(5));
  // Copying must not bring back ids from before the Clear, even if their storage was not wiped.
  EXPECT_FALSE(copy.Has(0));
  EXPECT_FALSE(copy.Has(200));
}

// Files inline and on the heap alike: unwritten and cleared registers read
// as Null (never as the absent register), and heap values are released when
// the file goes.
TEST(RegisterFile, ReadsWritesAndClears) {
  // Covers a small file, one that fills the inline space exactly, the first size beyond it, and
  // the largest, so both sides of the storage switch are tested.
  for (std::size_t size : {std::size_t{3}, RegisterFile::kInline, RegisterFile::kInline + 1, RegisterFile::kMax}) {
    ASSERT_EQ(Probe::live, 0);
    {
      RegisterFile file(size);
      const auto last = static_cast<std::uint8_t>(size - 1);
      EXPECT_FALSE(file.Has(last));
      // Compares the tag itself, because IsNull would also accept an absent register.
      EXPECT_EQ(file.Get(last).GetTag(), Register::Tag::Null) << size;
      file.Set(0, U64(7));
      file.Set(last, Register(MakeRef<Probe>()));
      EXPECT_EQ(file.Get(0).AsU64().Value(), 7u);
      EXPECT_TRUE(file.Has(last));
      EXPECT_EQ(Probe::live, 1);
      // Clears slot 0 and leaves the Probe in the last slot, so the count after the scope tests
      // the file's destructor and not Unset.
      file.Unset(0);
      EXPECT_FALSE(file.Has(0));
      EXPECT_EQ(file.Get(0).GetTag(), Register::Tag::Null);
    }
    EXPECT_EQ(Probe::live, 0) << size;
  }
}

// Returns input slot 1 as output slot 0. Slot 0 holds self, so the output shows which argument the
// runner was given.
Expected<RegisterSet> Echo(const RegisterSet& in) {
  RegisterSet out;
  out.Set(0, in.Get(1));
  return out;
}

Expected<RegisterSet> Fail(const RegisterSet&) {
  return std::unexpected(exception::NewException(exception::BuiltinException::ValueError, "no"));
}

// A table is constant data: made by the compiler, indexed by code, with the
// signature's field tables made on request.
constexpr ValueMethod kTestMethods[] = {
    SpecialMethod(opcode::MethodCode::Join, 10, {{"other", PrimitiveCode::U64}}, {{"result", PrimitiveCode::U64}},
                  Echo),
    NamedMethod(16, "ToString", 20, {}, {{"result", PrimitiveCode::String}}, Fail),
    NamedMethod(17, "Pieces", 1, {}, {{"result", FieldType::VarrayOf(PrimitiveCode::Bytes)}}, Fail),
    SpecialMethod(opcode::MethodCode::Len, 1, {}, {}, Fail),
};
// Built as a constant, so the table's rules are checked by the compiler and a table that breaks
// one stops the build.
constexpr MethodTable kTestTable(OwnerOf<PrimitiveCode::U64>, kTestMethods);
// Proves that lookup itself works at compile time.
static_assert(kTestTable.Lookup(opcode::MethodCode::Len)->cost == 1);

TEST(MethodTable, ConstantEntries) {
  const MethodTable& table = kTestTable;
  EXPECT_EQ(table.Count(), 4u);
  EXPECT_EQ(table[0], nullptr);
  EXPECT_EQ(table.Owner(), PrimitiveType(PrimitiveCode::U64));
  const ValueMethod* join = table.Lookup(opcode::MethodCode::Join);
  ASSERT_NE(join, nullptr);
  // The special entry was declared with a code and no name, so this text is derived from the code.
  EXPECT_EQ(join->name, "__join__");
  EXPECT_EQ(join->code, opcode::MethodCode::Join);
  EXPECT_EQ(join->cost, 10u);
  const datatypes::CallFields fields = table.Fields(*join);
  // One field was declared for this entry; the table puts self, of the owner's type, in front of
  // it. The owner is therefore stated once for the table and not in each entry.
  EXPECT_EQ(fields.Inputs.String(), "(u64, u64)");
  EXPECT_EQ(fields.Inputs.Get(0)->Name, "self");
  EXPECT_EQ(fields.Inputs.Get(1)->Name, "other");
  EXPECT_EQ(fields.Outputs.String(), "(u64)");

  RegisterSet in;
  in.Set(0, U64(1));
  in.Set(1, U64(2));
  auto out = join->runner(in);
  ASSERT_TRUE(out);
  // Echo got slot 1, which holds 2. A result of 1 would mean that self had been passed back.
  EXPECT_EQ(out->Get(0).AsU64().Value(), 2u);

  const ValueMethod* named = table[16];
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(named->name, "ToString");
  EXPECT_EQ(table.Fields(*named).Inputs.String(), "(u64)");
  EXPECT_EQ(named->runner(in).error().Error(), "no");
  EXPECT_EQ(table.Fields(*table[17]).Outputs.String(), "([]bytes)");
  // Indexing by raw number reaches the same entry that Lookup finds by its enumerator.
  EXPECT_EQ(table[10]->name, "__len__");
  EXPECT_EQ(table.Fields(*table[10]).Outputs.Size(), 0u);

  EXPECT_EQ(EmptyMethodTable().Count(), 0u);
}

// Tables that break a rule do not compile; made at run time, they abort.
TEST(MethodTable, BrokenTablesAreRefused) {
  // Either entry is valid by itself; the shared code is the one broken rule, so the abort has to
  // come from the table and not from SpecialMethod.
  const ValueMethod twice[] = {
      SpecialMethod(opcode::MethodCode::Len, 1, {}, {}, Fail),
      SpecialMethod(opcode::MethodCode::Len, 2, {}, {}, Fail),
  };
  // A death test runs the statement in a child process and matches the text against its error
  // output, so the abort does not end the test run. The operands are not compile-time constants
  // here, which lets the broken table compile at all.
  EXPECT_DEATH((void)MethodTable(OwnerOf<PrimitiveCode::U64>, twice), "two methods with one code");
  EXPECT_DEATH((void)NamedMethod(9, "Low", 1, {}, {}, Fail), "below code 16");
  EXPECT_DEATH((void)SpecialMethod(static_cast<opcode::MethodCode>(12), 1, {}, {}, Fail), "not a special method code");
  // Three declared arguments are one step over the limit tested below; self is not among them.
  const MethodField three[] = {{"a", PrimitiveCode::U64}, {"b", PrimitiveCode::U64}, {"c", PrimitiveCode::U64}};
  EXPECT_DEATH((void)NamedMethod(16, "Many", 1, {three[0], three[1], three[2]}, {}, Fail), "too many arguments");
}

}  // namespace
}  // namespace volm::values
