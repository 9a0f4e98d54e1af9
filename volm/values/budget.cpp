/*
 * Tracks what VM values hold against a per-thread limit and estimates the size of large results
 * before they are built. Installing a MemoryBudget makes it the thread's current one; charges then
 * raise and lower its used_ count and refresh detail::budgetOver. Three recursive walks, for a
 * deep copy, for the host form and for encoded data, add into one saturating sum and stop soon
 * after it passes a cap. ReserveCopy and ReserveData compare such a sum with the room left and
 * raise the memory exception, but leave the count itself alone.
 */
#include "volm/values/budget.h"

#include <algorithm>

#include "volm/values/class.h"
#include "volm/values/collection.h"
#include "volm/values/register.h"
#include "volm/values/string.h"

namespace volm::values {
namespace {

thread_local std::uint32_t lastSerial = 0;

// A serial lets a charge tell its own budget from a later one, even one built at the same address.
// After 4294967295 the first increment wraps to 0 and the second gives 1.
std::uint32_t nextSerial() {
  if (++lastSerial == 0) ++lastSerial;  // 0 stands for no budget
  return lastSerial;
}

// Saturates instead of wrapping: a wrapped sum would look small and pass the limit checks.
std::uint64_t add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// b is tested first because the division needs it to be non-zero.
std::uint64_t mul(std::uint64_t a, std::uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }

void copySize(const Register& value, std::uint64_t cap, std::uint64_t& sum);

void copyAllSize(std::span<const Register> values, std::uint64_t cap, std::uint64_t& sum) {
  for (const Register& r : values) {
    if (sum > cap) return;
    if (r.Heap() != nullptr) copySize(r, cap, sum);
  }
}

// Counts the value itself and its slots, then walks into the elements. An Array of two slots, one
// with a 5-byte byte string and one without a heap value, gives 64 + 2 * 16 + 64 + 5 = 165.
// Nothing remembers visited values, so one held twice is counted twice.
void copySize(const Register& value, std::uint64_t cap, std::uint64_t& sum) {
  if (const auto* a = value.As<Array>()) {
    sum = add(sum, kValueBytes + mul(kSlotBytes, a->Values().size()));
    copyAllSize(a->Values(), cap, sum);
  } else if (const auto* v = value.As<Varray>()) {
    sum = add(sum, kValueBytes + mul(kSlotBytes, v->Values().size()));
    copyAllSize(v->Values(), cap, sum);
  } else if (const auto* m = value.As<Mapping>()) {
    sum = add(sum, kValueBytes + mul(kEntryBytes, m->Values().size()));
    for (const auto& [k, e] : m->Values()) {
      if (sum > cap) return;
      if (e.Heap() != nullptr) copySize(e, cap, sum);
    }
  } else if (const auto* c = value.As<Class>()) {
    sum = add(sum, kValueBytes + mul(kSlotBytes, c->Values().size()));
    copyAllSize(c->Values(), cap, sum);
  } else if (const auto* args = value.As<Callargs>()) {
    args->Registers().ForEach([&](std::uint8_t, const Register& r) {
      sum = add(sum, kSlotBytes);
      // Returning from the lambda would not end ForEach, so the cap only holds back the recursion;
      // later registers still add their slot bytes.
      if (sum <= cap && r.Heap() != nullptr) copySize(r, cap, sum);
    });
  } else if (const auto* b = value.As<Bytes>()) {
    sum = add(sum, kValueBytes + b->Size());  // copied onto fresh storage
  }
  // Texts and the fixed-size values are shared or not counted.
}

// The host form of the zero value of a type, as an absent element reads.
std::uint64_t zeroNormSize(const datatypes::DatatypePtr& type) {
  constexpr std::uint64_t node = sizeof(support::HostValue);
  if (type->Kind() != datatypes::Kind::Array) return node;
  const auto& at = static_cast<const datatypes::Array&>(*type);
  if (at.Size() == 0) return node;
  // Elements share one type, so one is sized and multiplied instead of looping. For 3 arrays of 4
  // plain elements and a node of n bytes this gives n + 3 * (n + 4n) = 16n.
  const std::uint64_t each = zeroNormSize(at.Inner());
  return add(node, mul(at.Size(), each));
}

void normSize(const Register& value, std::uint64_t cap, std::uint64_t& sum);

void listNormSize(std::span<const Register> values, const datatypes::DatatypePtr& elem, std::uint64_t cap,
                  std::uint64_t& sum) {
  std::uint64_t zero = 0;  // computed at the first absent element
  for (const Register& r : values) {
    if (sum > cap) return;
    if (!r.IsAbsent()) {
      normSize(r, cap, sum);
      continue;
    }
    // A computed size holds at least one node, so 0 can safely mean "not computed yet".
    if (zero == 0) zero = zeroNormSize(elem);
    sum = add(sum, zero);
  }
}

void normSize(const Register& value, std::uint64_t cap, std::uint64_t& sum) {
  sum = add(sum, sizeof(support::HostValue));
  if (const auto* a = value.As<Array>()) {
    if (a->Values().empty()) {
      sum = add(sum, zeroNormSize(a->Type()));
    } else {
      listNormSize(a->Values(), a->Elem(), cap, sum);
    }
  } else if (const auto* v = value.As<Varray>()) {
    listNormSize(v->Values(), v->Elem(), cap, sum);
  } else if (const auto* m = value.As<Mapping>()) {
    for (const auto& [k, e] : m->Values()) {
      if (sum > cap) return;
      normSize(k, cap, sum);
      normSize(e, cap, sum);
    }
  } else if (const auto* c = value.As<Class>()) {
    for (const Register& r : c->Values()) {
      if (sum > cap) return;
      // An absent field adds nothing, unlike an absent list element, which counts as a zero value.
      if (r.IsAbsent()) continue;
      sum = add(sum, sizeof(std::string));  // the field's name
      normSize(r, cap, sum);
    }
  } else if (const auto* s = value.As<String>()) {
    sum = add(sum, s->Size());
  } else if (const auto* b = value.As<Bytes>()) {
    sum = add(sum, b->Size());
  }
}

// ZUNA bytes of one element: a tag and a length word at most.
constexpr std::uint64_t kHeader = 10;

void dataSize(const Register& value, std::uint64_t cap, std::uint64_t& sum);

void listDataSize(std::span<const Register> values, std::uint64_t cap, std::uint64_t& sum) {
  for (const Register& r : values) {
    if (sum > cap) return;
    dataSize(r, cap, sum);
  }
}

// Two 3-byte texts in an Array give 10 + 2 * (10 + 3) = 36.
void dataSize(const Register& value, std::uint64_t cap, std::uint64_t& sum) {
  sum = add(sum, kHeader);
  if (const auto* a = value.As<Array>()) {
    if (a->Values().empty()) {
      // The element type plays no part here: an unwritten Array of 1000 elements comes to 10 +
      // 1000 = 1010.
      sum = add(sum, a->Size().Value());  // one null per element
    } else {
      listDataSize(a->Values(), cap, sum);
    }
  } else if (const auto* v = value.As<Varray>()) {
    listDataSize(v->Values(), cap, sum);
  } else if (const auto* m = value.As<Mapping>()) {
    for (const auto& [k, e] : m->Values()) {
      if (sum > cap) return;
      dataSize(k, cap, sum);
      dataSize(e, cap, sum);
    }
  } else if (const auto* c = value.As<Class>()) {
    for (std::size_t slot = 0; slot < c->Values().size(); ++slot) {
      if (sum > cap) return;
      if (c->Values()[slot].IsAbsent()) continue;
      // A present field adds a header and its name on top of what its value adds; the slot number
      // doubles as the field's index.
      sum = add(sum, kHeader + c->ClassType().Fields().Get(static_cast<std::uint8_t>(slot))->Name.size());
      dataSize(c->Values()[slot], cap, sum);
    }
  } else if (const auto* s = value.As<String>()) {
    sum = add(sum, s->Size());
  } else if (const auto* b = value.As<Bytes>()) {
    sum = add(sum, b->Size());
  } else if (value.Heap() != nullptr) {
    sum = add(sum, 64);  // 256-bit numbers, addresses, contexts
  }
}

}  // namespace

// Budgets nest through previous_. The flag can start false because used_ starts at 0, whatever the
// outer budget's state.
MemoryBudget::MemoryBudget(std::uint64_t limit)
    : limit_(limit), serial_(nextSerial()), previous_(detail::currentBudget) {
  detail::currentBudget = this;
  detail::budgetOver = false;
}

// Budgets must go in the reverse order of their making, on the same thread, since previous_ is put
// back unconditionally. The flag is worked out again because the outer budget may already have
// been over its limit.
MemoryBudget::~MemoryBudget() {
  detail::currentBudget = previous_;
  detail::budgetOver = previous_ != nullptr && previous_->used_ > previous_->limit_;
}

bool Fits(std::uint64_t bytes) {
  const MemoryBudget* b = detail::currentBudget;
  // Charges can push used_ past limit_, so that is tested before the subtraction, which would
  // otherwise wrap. With 90 of 100 used, 10 bytes fit and 11 do not.
  return b == nullptr || (b->used_ <= b->limit_ && bytes <= b->limit_ - b->used_);
}

const exception::Exception& MemoryLimitExceeded() {
  static const exception::Exception e =
      exception::NewException(exception::BuiltinException::RuntimeError, "memory limit exceeded");
  return e;
}

exception::Outcome ReserveMemory(std::uint64_t bytes) {
  if (Fits(bytes)) return {};
  return exception::Raise(MemoryLimitExceeded());
}

void MemoryCharge::Add(std::uint64_t bytes) {
  MemoryBudget* b = detail::currentBudget;
  if (b == nullptr) return;
  if (serial_ != b->serial_) {
    // Made under another budget (or none): what it held before is that
    // budget's; from here on it counts in this one.
    serial_ = b->serial_;
    bytes_ = 0;
  }
  bytes_ = add(bytes_, bytes);
  b->used_ = add(b->used_, bytes);
  detail::budgetOver = b->used_ > b->limit_;
}

// Clamped to what the charge holds and then to used_, so neither count drops below zero. A value
// that outlives its budget lowers only its own bytes_ and gives no credit to the budget installed
// now.
void MemoryCharge::Sub(std::uint64_t bytes) {
  bytes = std::min(bytes, bytes_);
  bytes_ -= bytes;
  MemoryBudget* b = detail::currentBudget;
  if (b == nullptr || serial_ != b->serial_) return;
  b->used_ -= std::min(bytes, b->used_);
  detail::budgetOver = b->used_ > b->limit_;
}

std::uint64_t CopySize(const Register& value, std::uint64_t cap) {
  std::uint64_t sum = 0;
  if (value.Heap() != nullptr) copySize(value, cap, sum);
  return sum;
}

exception::Outcome ReserveCopy(const Register& value, std::uint64_t extra) {
  const MemoryBudget* b = detail::currentBudget;
  if (b == nullptr) return {};
  const std::uint64_t room = b->Used() <= b->Limit() ? b->Limit() - b->Used() : 0;
  // extra is compared first, since room - extra would wrap if it were larger. With room 100 and
  // extra 30 the walk gets a cap of 70; it may stop early, but any sum above 70 already decides
  // the answer.
  if (extra > room || CopySize(value, room - extra) > room - extra) return exception::Raise(MemoryLimitExceeded());
  return {};
}

exception::Expected<Register> CopyWithin(const Register& value) {
  if (auto room = ReserveCopy(value); !room) return exception::Raise(std::move(room.error()));
  return value.Copy();
}

std::uint64_t DataSize(const Register& value, std::uint64_t cap) {
  std::uint64_t sum = 0;
  dataSize(value, cap, sum);
  return sum;
}

exception::Outcome ReserveData(const Register& value) {
  const MemoryBudget* b = detail::currentBudget;
  // A register without a heap value passes unmeasured.
  if (b == nullptr || value.Heap() == nullptr) return {};
  const std::uint64_t room = b->Used() <= b->Limit() ? b->Limit() - b->Used() : 0;
  if (DataSize(value, room) > room) return exception::Raise(MemoryLimitExceeded());
  return {};
}

std::uint64_t NormSize(const Register& value, std::uint64_t cap) {
  std::uint64_t sum = 0;
  normSize(value, cap, sum);
  return sum;
}

}  // namespace volm::values
