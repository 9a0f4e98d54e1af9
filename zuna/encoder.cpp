/*
 * Turns values into elements: a tag, made of the data's offset and wire type, goes to the tail of
 * head_, the data to the tail of body_. A compound is collected in a frame at those same tails;
 * closing it makes it one element of the parent, and abandon drops it on failure. Offsets count
 * from the frame's own bodyStart, so a body can move without its tags being rewritten. writeHost
 * recurses through lists, maps and objects this way, while Bytes and assembled copy the current
 * frame out as a standalone encoding.
 */
#include "zuna/encoder.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

namespace zuna {

void Zunarizer::ZunarizeBigInt(const support::BigInt& n) {
  // Zero has no set bit for msb to find, and it is written without data bytes.
  if (n.is_zero()) {
    write(WirePosInt, nullptr, 0);
    return;
  }
  const support::BigInt magnitude = abs(n);
  std::vector<std::uint8_t> mag;
  // msb counts from 0: for 256 it is 8, so 8 / 8 + 1 reserves two bytes, and export_bits gives 01
  // 00, highest byte first. The sign goes into the wire type alone.
  mag.reserve(boost::multiprecision::msb(magnitude) / 8 + 1);
  boost::multiprecision::export_bits(magnitude, std::back_inserter(mag), 8);
  write(n.sign() < 0 ? WireNegInt : WirePosInt, mag.data(), mag.size());
}

support::Status Zunarizer::ZunarizeAny(const Any& a) {
  if (a.IsAbsent()) {
    ZunarizeNull();
    return {};
  }
  const std::uint8_t* p = a.Span().data();
  const std::uint8_t* end = p + a.Size();
  const VarintRead tag = consumeVarint(p, end);
  if (tag.error != nullptr) return support::Fail(MalformedTagError(tag.error->text));
  // Keeps only the wire type of the old tag; write works out the offset for this frame.
  write(WireType(static_cast<std::uint8_t>(tag.value & 0x0f)), p + tag.consumed,
        static_cast<std::size_t>(end - p - tag.consumed));
  return {};
}

void Zunarizer::ZunarizePacked(const Zunarizer& z) {
  // Packing a writer into itself would change its buffers while they are being read, so a copy
  // serves as the source.
  if (&z == this) {
    const Zunarizer copy = z;
    ZunarizePacked(copy);
    return;
  }
  const std::size_t hlen = z.head_.size() - z.cur_.headStart;
  const std::size_t blen = z.body_.size() - z.cur_.bodyStart;
  writeTag(WirePack, body_.size() - cur_.bodyStart);
  // Reserves for the longest load tag, as its real length is known only once written; commit keeps
  // just the bytes used.
  std::uint8_t* out = body_.reserveTail(kMaxVarintLen + hlen + blen);
  std::size_t n = putVarint(out, (static_cast<std::uint64_t>(hlen) << 4) | WireLoad.Value());
  if (hlen != 0) std::memcpy(out + n, z.head_.data() + z.cur_.headStart, hlen);
  if (blen != 0) std::memcpy(out + n + hlen, z.body_.data() + z.cur_.bodyStart, blen);
  body_.commit(n + hlen + blen);
}

std::size_t Zunarizer::closeMoving(const Frame& parent, WireType w) {
  const std::size_t hlen = head_.size() - cur_.headStart;
  const std::uint64_t loadTag = (static_cast<std::uint64_t>(hlen) << 4) | WireLoad.Value();
  // The load goes where the frame's data starts: load tag, head, then body.
  // Only a wrong guess of the room moves the body.
  const std::size_t need = varintLen(loadTag) + hlen;
  // A head of 10 bytes has a load tag of at least 160, which takes two bytes, so need is 12. A
  // room of 0 then opens a gap of 12, and a room of 20 gives back 8.
  const std::size_t room = cur_.bodyStart - cur_.dataStart;
  if (need > room) {
    body_.openGap(cur_.bodyStart, need - room);
  } else if (need < room) {
    body_.closeGap(cur_.dataStart + need, room - need);
  }
  // Taken only now, as opening a gap may move the buffer.
  std::uint8_t* at = body_.data() + cur_.dataStart;
  detail::copyBytes(at + putVarint(at, loadTag), head_.data() + cur_.headStart, hlen);
  // The child's tags must be gone and the parent current before writeTag, which appends to head_
  // and counts in cur_.
  head_.truncate(cur_.headStart);
  const std::size_t dataStart = cur_.dataStart;
  cur_ = parent;
  writeTag(w, dataStart - cur_.bodyStart);
  return need;
}

// Answers 0 for no element or one: neither needs a load tag or head, so the stored guess reserves
// nothing for the next value.
std::size_t Zunarizer::closeValue(const Frame& parent) {
  if (cur_.count == 0) {
    abandon(parent);
    ZunarizeNull();
    return 0;
  }
  if (cur_.count == 1) {
    // The only element has offset 0, so its tag is one byte: the wire type.
    const WireType w(static_cast<std::uint8_t>(head_.data()[cur_.headStart] & 0x0f));
    head_.truncate(cur_.headStart);
    if (cur_.bodyStart != cur_.dataStart) body_.closeGap(cur_.dataStart, cur_.bodyStart - cur_.dataStart);
    const std::size_t dataStart = cur_.dataStart;
    cur_ = parent;
    writeTag(w, dataStart - cur_.bodyStart);
    return 0;
  }
  return closeCompound(parent, WirePack);
}

support::Bytes Zunarizer::Bytes() const {
  if (cur_.count == 0) return support::Bytes{0x00};
  if (cur_.count == 1) {
    support::Bytes out;
    out.reserve(1 + body_.size() - cur_.bodyStart);
    out.push_back(head_.data()[cur_.headStart] & 0x0f);
    out.insert(out.end(), body_.data() + cur_.bodyStart, body_.data() + body_.size());
    return out;
  }
  return Packed();
}

// Copies the frame instead of closing it, so the writer stays as it was. With no elements the
// result is the wire byte and a load tag for a head of length 0.
support::Bytes Zunarizer::assembled(WireType w) const {
  const std::size_t hlen = head_.size() - cur_.headStart;
  std::uint8_t loadTag[kMaxVarintLen];
  const std::size_t tlen = putVarint(loadTag, (static_cast<std::uint64_t>(hlen) << 4) | WireLoad.Value());
  support::Bytes out;
  out.reserve(1 + tlen + hlen + body_.size() - cur_.bodyStart);
  out.push_back(w.Value());
  out.insert(out.end(), loadTag, loadTag + tlen);
  out.insert(out.end(), head_.data() + cur_.headStart, head_.data() + head_.size());
  out.insert(out.end(), body_.data() + cur_.bodyStart, body_.data() + body_.size());
  return out;
}

// ---------------------------------------------------------------------------
// Host values, by their alternative.

namespace {

using Kind = support::HostValue::Kind;

bool orderedKeyKind(Kind k) {
  return k == Kind::Bool || k == Kind::Uint || k == Kind::Int || k == Kind::Text || k == Kind::Bytes32;
}

// Keys of one ordered kind, compared by the canonical order.
bool hostKeyLess(const support::HostValue& a, const support::HostValue& b) {
  // The kind of a picks the accessor for both keys, so they must share it; writeHost checks that
  // before sorting.
  switch (a.kind()) {
    case Kind::Bool: return !a.Get<bool>() && b.Get<bool>();
    case Kind::Uint: return a.Get<std::uint64_t>() < b.Get<std::uint64_t>();
    case Kind::Int: return a.Get<std::int64_t>() < b.Get<std::int64_t>();
    case Kind::Text: return a.Get<std::string>() < b.Get<std::string>();
    case Kind::Bytes32: return a.Get<support::Bytes32>() < b.Get<support::Bytes32>();
    default: return false;
  }
}

}  // namespace

// On failure each level abandons its own frame before passing the error up, so the caller's frame
// ends as it began.
support::Status Zunarizer::writeHost(const support::HostValue& v) {
  switch (v.kind()) {
    case Kind::Nothing:
      return support::Fail(IncompatibleValueError("unsupported type: cannot encode untyped nil"));
    case Kind::Bool: ZunarizeBool(v.Get<bool>()); return {};
    case Kind::Uint: ZunarizeUint(v.Get<std::uint64_t>()); return {};
    case Kind::Int: ZunarizeInt(v.Get<std::int64_t>()); return {};
    case Kind::Big: ZunarizeBigInt(v.Get<support::BigInt>()); return {};
    case Kind::Bytes: ZunarizeBytes(v.Get<support::Bytes>()); return {};
    case Kind::Text: ZunarizeString(v.Get<std::string>()); return {};
    case Kind::Bytes32: ZunarizeBytes(v.Get<support::Bytes32>()); return {};
    case Kind::List: {
      // Nested lists use this same slot: enter has read it before they overwrite it, and the
      // outermost close stores last.
      std::uint32_t& guess = roomGuess<support::HostList>();
      const Frame parent = enter(guess);
      for (const auto& e : v.Get<support::HostList>()) {
        if (auto st = writeHost(e); !st) {
          abandon(parent);
          return st;
        }
      }
      guess = static_cast<std::uint32_t>(closeCompound(parent, WirePack));
      return {};
    }
    case Kind::Map: {
      const auto& m = v.Get<support::HostMap>();
      // Keys must all be of one kind that has an order.
      for (const auto& [key, val] : m) {
        // Checked before enter, so a refusal has no frame to undo. Uint and Int keys do not mix,
        // even when all are small positive numbers.
        if (!orderedKeyKind(key.kind()) || key.kind() != m.front().first.kind()) {
          return support::Fail(IncompatibleValueError("unsupported key compare"));
        }
      }
      // Sorts indices because m is const. Entries with equal keys keep their input order and are
      // all written.
      std::vector<std::size_t> order(m.size());
      std::iota(order.begin(), order.end(), std::size_t{0});
      std::stable_sort(order.begin(), order.end(),
                       [&](std::size_t a, std::size_t b) { return hostKeyLess(m[a].first, m[b].first); });
      std::uint32_t& guess = roomGuess<support::HostMap>();
      const Frame parent = enter(guess);
      for (std::size_t i : order) {
        support::Status st = writeHost(m[i].first);
        if (st) st = writeHost(m[i].second);
        if (!st) {
          abandon(parent);
          return st;
        }
      }
      guess = static_cast<std::uint32_t>(closeCompound(parent, WirePack));
      return {};
    }
    case Kind::Object: {
      std::uint32_t& guess = roomGuess<support::HostObject>();
      const Frame parent = enter(guess);
      // Fields go out in the order the object iterates, without the sorting and key checks of
      // maps.
      for (const auto& [key, val] : v.Get<support::HostObject>()) {
        ZunarizeString(key);
        if (auto st = writeHost(val); !st) {
          abandon(parent);
          return st;
        }
      }
      guess = static_cast<std::uint32_t>(closeCompound(parent, WirePack));
      return {};
    }
    case Kind::Ref:
      return support::Fail(IncompatibleValueError(UnsupportedTypeError("support.Reference", "struct")));
  }
  // Reached only by a kind that has no case above.
  return support::Fail(IncompatibleValueError(UnsupportedTypeError("support.HostValue", "interface")));
}

}  // namespace zuna
