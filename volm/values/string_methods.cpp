/*
 * Binds the VM's string methods to handlers that share one shape. A handler reads the receiver
 * from slot 0 and its arguments from the slots after it, works on the String or its byte view, and
 * packs the answer into a new RegisterSet. Errors travel as exceptions in the Expected and are
 * raised again at each level. kMethods ties codes, names and signatures to the handlers, and
 * StringMethods hands out the table built from it.
 */
#include <string>

#include "common/hexutil/hexutil.h"
#include "common/unicode/unicode.h"
#include "support/format.h"
#include "support/strconv.h"
#include "volm/values/address.h"
#include "volm/values/bytes.h"
#include "volm/values/budget.h"
#include "volm/values/bytes_text_common.h"
#include "volm/values/collection.h"
#include "volm/values/int256.h"
#include "volm/values/method.h"
#include "volm/values/methods_common.h"
#include "volm/values/string.h"

namespace volm::values {
namespace {

namespace unicode = common::unicode;
using datatypes::PrimitiveCode;
using exception::BuiltinException;
using methods::Arg;
using methods::Prim;
using methods::Result;
using methods::Scalar;
using opcode::MethodCode;

const String& Self(const RegisterSet& in) { return Arg<String>(in, 0); }
// The view points into the string held by the register, so it must not outlive that value.
std::string_view Text(const RegisterSet& in, std::uint8_t slot) { return Arg<String>(in, slot).Text(); }

std::unexpected<Exception> ValueError(std::string text) {
  return exception::Raise(BuiltinException::ValueError, std::move(text));
}

// A text operation's value or exception as the runner's answer.
Expected<RegisterSet> Answer(Expected<Ref<String>> r) {
  if (!r) return exception::Raise(std::move(r.error()));
  return Result(std::move(*r));
}

// Serves both Throw and Str. A text never changes, so the receiver itself can be handed back
// without copying its bytes.
Expected<RegisterSet> self(const RegisterSet& in) { return Result(Ref<String>(&Self(in))); }

// The joined value is counted before it is made: joining a value with
// itself doubles it for a fixed fuel.
Expected<RegisterSet> join(const RegisterSet& in) {
  const String& other = Arg<String>(in, 1);
  if (auto room = ReserveMemory(Self(in).Size() + other.Size()); !room) return exception::Raise(std::move(room.error()));
  return Result(Self(in).Concat(other));
}

Expected<RegisterSet> eq(const RegisterSet& in) { return Result(Bool(Text(in, 0) == Text(in, 1))); }

// Only emptiness counts: the texts "0" and "false" are both true.
Expected<RegisterSet> truth(const RegisterSet& in) { return Result(Bool(!Text(in, 0).empty())); }

// Hex digits, after a "0x" prefix (lower-case x only), right-aligned in an
// address.
Expected<RegisterSet> addr(const RegisterSet& in) {
  std::string_view hex = Text(in, 0);
  if (hex.starts_with("0x")) hex.remove_prefix(2);
  auto bytes = support::HexDecode(hex);
  if (!bytes) return ValueError("string hex decode failed");
  // Longer data is refused here instead of being cut to fit. Shorter data passes: "0xabcd" decodes
  // to two bytes, which land in the last two places of the address with zeros before them.
  if (bytes->size() > ZeroAddress.size()) return ValueError("data too long for address");
  return Result(AddressFromBytes(*bytes));
}

// Counts bytes, not characters: a two-byte letter such as U+00E9 adds 2.
Expected<RegisterSet> len(const RegisterSet& in) { return Result(U64(Text(in, 0).size())); }

Expected<RegisterSet> get(const RegisterSet& in) { return Answer(Self(in).Get(Scalar<U64>(in, 1))); }

Expected<RegisterSet> set(const RegisterSet& in) {
  return Answer(Self(in).Set(Scalar<U64>(in, 1), Arg<String>(in, 2)));
}

// True when every character passes `each`; false for the empty text when
// `nonEmpty`. A byte outside valid UTF-8 reads as U+FFFD, which is neither
// a letter nor a number.
template <class Pred>
bool All(std::string_view s, bool nonEmpty, Pred each) {
  // isAlpha and isNumeric ask for at least one character; isLower and isUpper do not, so the empty
  // text is both lower and upper case.
  if (nonEmpty && s.empty()) return false;
  for (std::size_t i = 0; i < s.size();) {
    const unicode::Rune r = unicode::DecodeRune(s, i);
    if (!each(r.value)) return false;
    // Steps by the whole encoded character. For the bytes c3 a9 31, i goes 0, 2, 3, and the
    // predicate sees two characters.
    i += r.size;
  }
  return true;
}

Expected<RegisterSet> isAlpha(const RegisterSet& in) {
  return Result(Bool(All(Text(in, 0), true, [](char32_t c) { return unicode::IsLetter(c); })));
}

Expected<RegisterSet> isNumeric(const RegisterSet& in) {
  return Result(Bool(All(Text(in, 0), true, [](char32_t c) { return unicode::IsNumber(c); })));
}

// Characters that are no letters are passed over.
Expected<RegisterSet> isLower(const RegisterSet& in) {
  // "a1" passes because the digit is skipped. A text with no letters, such as "123", passes here
  // and in isUpper alike.
  return Result(Bool(All(Text(in, 0), false, [](char32_t c) { return !unicode::IsLetter(c) || unicode::IsLower(c); })));
}

Expected<RegisterSet> isUpper(const RegisterSet& in) {
  return Result(Bool(All(Text(in, 0), false, [](char32_t c) { return !unicode::IsLetter(c) || unicode::IsUpper(c); })));
}

Expected<RegisterSet> hasPrefix(const RegisterSet& in) { return Result(Bool(Text(in, 0).starts_with(Text(in, 1)))); }

Expected<RegisterSet> hasSuffix(const RegisterSet& in) { return Result(Bool(Text(in, 0).ends_with(Text(in, 1)))); }

Expected<RegisterSet> contains(const RegisterSet& in) {
  // An empty argument is found at position 0, so the answer is true even for an empty receiver.
  return Result(Bool(Text(in, 0).find(Text(in, 1)) != std::string_view::npos));
}

Expected<RegisterSet> split(const RegisterSet& in) {
  const String& s = Self(in);
  std::vector<Register> pieces;
  // The cuts are worked out before a single piece exists, so a split that would pass the memory
  // limit is refused without building the array. An empty delimiter is the costly case, with one
  // piece per character.
  auto cuts = detail::SplitCutsWithin(s.Text(), Text(in, 1));
  if (!cuts) return exception::Raise(std::move(cuts.error()));
  // A cut is a start and a size in the receiver's bytes. Splitting "a,b" at "," gives (0, 1) and
  // (2, 1), and Piece takes each from the receiver's own run.
  for (const detail::Cut& c : *cuts) pieces.emplace_back(s.Piece(c.start, c.size));
  return Result(MakeRef<Varray>(datatypes::NewVarray(Prim(PrimitiveCode::String)), std::move(pieces)));
}

Expected<RegisterSet> slice(const RegisterSet& in) {
  return Answer(Self(in).Slice(Scalar<U64>(in, 1), Scalar<U64>(in, 2)));
}

// Simple case mapping. An all-ASCII text maps byte by byte; any other is
// decoded, so each byte outside valid UTF-8 comes out as U+FFFD.
template <char32_t (*Map)(char32_t)>
Expected<RegisterSet> mapCase(const RegisterSet& in) {
  const std::string_view s = Text(in, 0);
  std::string out;
  // A starting size, not an upper bound: an invalid byte such as ff grows to the three bytes of
  // U+FFFD.
  out.reserve(s.size());
  // The cast matters where char is signed: c3 would be -61 there, pass as less than 0x80, and send
  // non-ASCII text down the byte-by-byte path.
  if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    // Simple case mapping keeps ASCII within ASCII, so narrowing the result back to one byte loses
    // nothing.
    for (const char c : s) out.push_back(static_cast<char>(Map(static_cast<unsigned char>(c))));
  } else {
    for (std::size_t i = 0; i < s.size();) {
      const unicode::Rune r = unicode::DecodeRune(s, i);
      unicode::AppendUtf8(out, Map(r.value));
      i += r.size;
    }
  }
  return Result(NewString(std::move(out)));
}

Expected<RegisterSet> toBytes(const RegisterSet& in) { return Result(NewBytesFromText(std::string(Text(in, 0)))); }

// An unsigned literal with a base prefix and underscores; the parser's
// error is the exception's text.
Expected<std::uint64_t> ParseLiteral(std::string_view s) {
  // Base 0 lets the prefix choose the base, so "0x10" reads as 16 and "10" as ten.
  auto v = support::ParseUint(s, 0);
  if (!v) return ValueError(v.error().Message());
  return *v;
}

Expected<RegisterSet> toU64(const RegisterSet& in) {
  auto v = ParseLiteral(Text(in, 0));
  if (!v) return exception::Raise(std::move(v.error()));
  return Result(U64(*v));
}

// The 64 bits of the unsigned literal, taken as two's complement.
Expected<RegisterSet> toI64(const RegisterSet& in) {
  auto v = ParseLiteral(Text(in, 0));
  if (!v) return exception::Raise(std::move(v.error()));
  // Values from 2^63 up turn negative instead of raising: "0xffffffffffffffff" gives -1 and
  // "0x8000000000000000" gives the lowest I64.
  return Result(I64(static_cast<std::int64_t>(*v)));
}

// A "0x" hex literal of at most 64 digits, without leading zeros.
Expected<Uint256> ParseHex256(std::string_view s) {
  // Tested ahead of the parser so that the empty text raises with a message of its own.
  if (s.empty()) return ValueError("empty hex string");
  common::hexutil::Big big;
  if (auto st = big.UnmarshalText(s); !st) return ValueError(st.error().Message());
  // 64 hex digits make at most 256 bits, so whatever the parser accepted fits.
  return Uint256::FromBig(big.ToInt());
}

Expected<RegisterSet> toU256(const RegisterSet& in) {
  auto v = ParseHex256(Text(in, 0));
  if (!v) return exception::Raise(std::move(v.error()));
  return Result(NewU256(*v));
}

// The 256 bits taken as two's complement, without a range check.
Expected<RegisterSet> toI256(const RegisterSet& in) {
  auto v = ParseHex256(Text(in, 0));
  if (!v) return exception::Raise(std::move(v.error()));
  // "0x" and 64 f digits give -1. The bytes method of the same name differs: it raises an overflow
  // once the value reaches 2^255.
  return Result(NewI256(*v));
}

constexpr FieldType kString = PrimitiveCode::String;
constexpr FieldType kBool = PrimitiveCode::Bool;
constexpr FieldType kU64 = PrimitiveCode::U64;

// The code, not the name, selects a method when it is called (3 joins, 25 splits), so renumbering
// an entry changes what existing calls reach. The order of the parameters fixes the slots their
// handler reads: for Set, position is slot 1 and update_string slot 2. A signature and its handler
// therefore have to change together.
constexpr ValueMethod kMethods[] = {
    SpecialMethod(MethodCode::Throw, 20, {}, {{"except", kString}}, self),
    SpecialMethod(MethodCode::Join, 20, {{"other", kString}}, {{"result", kString}}, join),
    SpecialMethod(MethodCode::Eq, 10, {{"other", kString}}, {{"result", kBool}}, eq),
    SpecialMethod(MethodCode::Bool, 10, {}, {{"result", kBool}}, truth),
    SpecialMethod(MethodCode::Str, 10, {}, {{"result", kString}}, self),
    SpecialMethod(MethodCode::Addr, 10, {}, {{"result", PrimitiveCode::Address}}, addr),
    SpecialMethod(MethodCode::Len, 10, {}, {{"length", kU64}}, len),
    NamedMethod(16, "Get", 10, {{"position", kU64}}, {{"result", kString}}, get),
    NamedMethod(17, "Set", 15, {{"position", kU64}, {"update_string", kString}}, {{"result", kString}}, set),
    NamedMethod(18, "IsAlpha", 10, {}, {{"ok", kBool}}, isAlpha),
    NamedMethod(19, "IsNumeric", 10, {}, {{"ok", kBool}}, isNumeric),
    NamedMethod(20, "IsLower", 10, {}, {{"ok", kBool}}, isLower),
    NamedMethod(21, "IsUpper", 10, {}, {{"ok", kBool}}, isUpper),
    NamedMethod(22, "HasPrefix", 10, {{"prefix", kString}}, {{"ok", kBool}}, hasPrefix),
    NamedMethod(23, "HasSuffix", 10, {{"suffix", kString}}, {{"ok", kBool}}, hasSuffix),
    NamedMethod(24, "Contains", 30, {{"contains", kString}}, {{"ok", kBool}}, contains),
    NamedMethod(25, "Split", 30, {{"delim", kString}}, {{"result", FieldType::VarrayOf(PrimitiveCode::String)}},
                split),
    NamedMethod(26, "Slice", 30, {{"idx1", kU64}, {"idx2", kU64}}, {{"ok", kString}}, slice),
    NamedMethod(27, "ToLower", 20, {}, {{"res", kString}}, mapCase<unicode::ToLower>),
    NamedMethod(28, "ToUpper", 20, {}, {{"res", kString}}, mapCase<unicode::ToUpper>),
    NamedMethod(29, "ToBytes", 10, {}, {{"result", PrimitiveCode::Bytes}}, toBytes),
    NamedMethod(30, "ToU64", 10, {}, {{"result", kU64}}, toU64),
    NamedMethod(31, "ToI64", 10, {}, {{"result", PrimitiveCode::I64}}, toI64),
    NamedMethod(32, "ToU256", 10, {}, {{"result", PrimitiveCode::U256}}, toU256),
    NamedMethod(33, "ToI256", 10, {}, {{"result", PrimitiveCode::I256}}, toI256),
};

// A constexpr object with static storage: it needs no set-up at run time, and the reference from
// StringMethods and the pointer from String::Methods stay valid for the whole program.
constexpr MethodTable kTable(OwnerOf<PrimitiveCode::String>, kMethods);

}  // namespace

const MethodTable& StringMethods() { return kTable; }

}  // namespace volm::values
