/*
 * Builds, reads, prints and converts typed constants, each a kind tag beside a variant payload.
 * The factories set tag and payload together, and the payload accessors check the tag through get
 * before they read the variant. A conversion runs from convert_constant through constant_as to
 * numeric_as, which hands back a value only when the target type holds the same number. An empty
 * result means refusal, and convert_constant alone turns it into an InvalidType error with a
 * message.
 */
#include "codegen/constants.h"

#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "codegen/values.h"
#include "support/format.h"
#include "support/invariant.h"

namespace codegen {
namespace {

using volm::values::Uint256;

// Indexed by the enum's numeric value, so the order must match ConstantKind. A kind added in the
// middle without its name here would mislabel the later ones, and one added at the end would read
// past the array.
constexpr std::string_view kKindNames[] = {"Bool", "String", "Bytes", "U64", "I64", "U256", "I256", "Context"};

std::string_view kind_name(ConstantKind kind) { return kKindNames[static_cast<std::size_t>(kind)]; }

// The types that convert among each other. Bool is not one of them, so true never becomes U64(1).
bool is_numeric(TypeKind kind) {
  return kind == TypeKind::U64 || kind == TypeKind::I64 || kind == TypeKind::I256 || kind == TypeKind::U256;
}

// Two's-complement bits read as a number: the high bit set means negative.
bool negative_bits(const Uint256& bits) { return bits.Bit(255); }

// The error for a numeric value that its numeric target refuses, as in "-5 can't be converted to
// U64". A 256-bit value shows no digits here, because text() gives only "const_U256" or
// "const_I256".
CompileError refused(const CodegenConstant& c, std::string_view target) {
  return CompileError(CompileError::Kind::InvalidType, c.text() + " can't be converted to " + std::string(target));
}

}  // namespace

ConstantContext::ConstantContext(Kind kind) : kind_(kind) {
  support::Check(kind != Kind::Named, "a named context constant needs its name");
}

ConstantContext ConstantContext::named(std::string name) {
  // The public constructor aborts on Named, so the object starts as Sender and its kind is
  // overwritten once the name can be set with it.
  ConstantContext c(Kind::Sender);
  c.kind_ = Kind::Named;
  c.name_ = std::move(name);
  return c;
}

std::string ConstantContext::text() const {
  switch (kind_) {
    case Kind::Sender: return "Sender";
    case Kind::Receiver: return "Receiver";
    case Kind::Interaction: return "Interaction";
    case Kind::Environment: return "Environment";
    case Kind::Named: return name_;
  }
  support::Abort("context kind out of range");
}

CodegenConstant CodegenConstant::boolean(bool value) { return {ConstantKind::Bool, value}; }
CodegenConstant CodegenConstant::string(std::string value) { return {ConstantKind::String, std::move(value)}; }
CodegenConstant CodegenConstant::bytes(support::Bytes value) { return {ConstantKind::Bytes, std::move(value)}; }
CodegenConstant CodegenConstant::u64(std::uint64_t value) { return {ConstantKind::U64, value}; }
CodegenConstant CodegenConstant::i64(std::int64_t value) { return {ConstantKind::I64, value}; }
CodegenConstant CodegenConstant::u256(Uint256 value) { return {ConstantKind::U256, value}; }
// Holds the same payload type as u256, so only the kind says how the bits are read: all ones is -1
// here but the largest number there.
CodegenConstant CodegenConstant::i256(Uint256 bits) { return {ConstantKind::I256, bits}; }
CodegenConstant CodegenConstant::context(ConstantContext value) { return {ConstantKind::Context, std::move(value)}; }

// Two kinds are accepted because U256 and I256 share the Uint256 payload; the other accessors pass
// one kind twice. The abort message names only the first, so as_bits on a U64 reports "constant
// U64 is not a U256".
template <class T>
const T& CodegenConstant::get(ConstantKind a, ConstantKind b) const {
  if (kind_ != a && kind_ != b) {
    support::Abort(fmt::format("constant {} is not a {}", kind_name(kind_), kind_name(a)));
  }
  return std::get<T>(payload_);
}

bool CodegenConstant::as_bool() const { return get<bool>(ConstantKind::Bool, ConstantKind::Bool); }
const std::string& CodegenConstant::as_string() const {
  return get<std::string>(ConstantKind::String, ConstantKind::String);
}
const support::Bytes& CodegenConstant::as_bytes() const {
  return get<support::Bytes>(ConstantKind::Bytes, ConstantKind::Bytes);
}
std::uint64_t CodegenConstant::as_u64() const { return get<std::uint64_t>(ConstantKind::U64, ConstantKind::U64); }
std::int64_t CodegenConstant::as_i64() const { return get<std::int64_t>(ConstantKind::I64, ConstantKind::I64); }
const Uint256& CodegenConstant::as_bits() const { return get<Uint256>(ConstantKind::U256, ConstantKind::I256); }
const ConstantContext& CodegenConstant::as_context() const {
  return get<ConstantContext>(ConstantKind::Context, ConstantKind::Context);
}

// Not a unique key: all U256 values share one text, and the String "true" reads like the Bool
// true.
std::string CodegenConstant::text() const {
  switch (kind_) {
    case ConstantKind::Bool: return as_bool() ? "true" : "false";
    case ConstantKind::String: return as_string();
    case ConstantKind::Bytes: return support::HexEncode(as_bytes());
    case ConstantKind::U64: return "U64(" + std::to_string(as_u64()) + ")";
    case ConstantKind::I64: return std::to_string(as_i64());
    case ConstantKind::U256: return "const_U256";
    case ConstantKind::I256: return "const_I256";
    case ConstantKind::Context: return as_context().text();
  }
  support::Abort("constant kind out of range");
}

void debug_fmt(diagnostics::debug::Writer& w, const CodegenConstant& constant) {
  // A context is handled first because its form nests: a named one puts a second tuple, Named,
  // inside Context(...), while the others are bare words.
  if (constant.kind() == ConstantKind::Context) {
    const ConstantContext& c = constant.as_context();
    w.text("Context(");
    if (c.kind() == ConstantContext::Kind::Named) {
      w.tuple("Named").item(c.text());
    } else {
      w.text(c.text());
    }
    w.text(")");
    return;
  }
  // The digits are written as plain text because a string passed as a tuple item would appear in
  // quotes, as in String("a"). The flag makes int256_text read I256 bits as signed.
  if (constant.kind() == ConstantKind::U256 || constant.kind() == ConstantKind::I256) {
    w.text(kind_name(constant.kind()));
    w.text("(" + int256_text(constant.as_bits(), constant.kind() == ConstantKind::I256) + ")");
    return;
  }
  auto t = w.tuple(kind_name(constant.kind()));
  switch (constant.kind()) {
    case ConstantKind::Bool: t.item(constant.as_bool()); return;
    case ConstantKind::String: t.item(constant.as_string()); return;
    case ConstantKind::Bytes: t.item(constant.as_bytes()); return;
    case ConstantKind::U64: t.item(constant.as_u64()); return;
    case ConstantKind::I64: t.item(constant.as_i64()); return;
    // The remaining kinds, Context, U256 and I256, have returned above.
    default: return;
  }
}

CodegenType constant_datatype(const CodegenConstant& constant) { return constant_kind_datatype(constant.kind()); }

CodegenType constant_kind_datatype(ConstantKind kind) {
  switch (kind) {
    case ConstantKind::Bool: return CodegenType(TypeKind::Bool);
    case ConstantKind::String: return CodegenType(TypeKind::String);
    case ConstantKind::Bytes: return CodegenType(TypeKind::Bytes);
    case ConstantKind::U64: return CodegenType(TypeKind::U64);
    case ConstantKind::I64: return CodegenType(TypeKind::I64);
    case ConstantKind::U256: return CodegenType(TypeKind::U256);
    case ConstantKind::I256: return CodegenType(TypeKind::I256);
    // All contexts share one type, so the type alone can't tell Sender from a named object.
    case ConstantKind::Context: return CodegenType(TypeKind::Address);
  }
  support::Abort("constant kind out of range");
}

namespace {

// Called only with 0 and 1, so the cast to a signed number keeps the value. Kinds that aren't
// numeric match neither, so false does not count as zero.
bool has_value(const CodegenConstant& c, std::uint64_t v) {
  switch (c.kind()) {
    case ConstantKind::U64: return c.as_u64() == v;
    case ConstantKind::I64: return c.as_i64() == static_cast<std::int64_t>(v);
    case ConstantKind::U256:
    case ConstantKind::I256: return c.as_bits() == Uint256(v);
    default: return false;
  }
}

}  // namespace

bool is_zero(const CodegenConstant& constant) { return has_value(constant, 0); }
bool is_one(const CodegenConstant& constant) { return has_value(constant, 1); }

namespace {

// A numeric constant as a value of another numeric type, when the value
// fits it.
std::optional<CodegenConstant> numeric_as(const CodegenConstant& c, TypeKind to) {
  // The largest U64 that I64 can hold, 9223372036854775807. A source that already has the target
  // type matches no branch and would come back empty; constant_as returns such a constant before
  // calling here.
  constexpr auto kI64Max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  const ConstantKind from = c.kind();
  const bool wide = from == ConstantKind::U256 || from == ConstantKind::I256;
  switch (to) {
    case TypeKind::U64:
      if (from == ConstantKind::I64 && c.as_i64() >= 0) return CodegenConstant::u64(static_cast<std::uint64_t>(c.as_i64()));
      // A negative I256 has its top bit set, so it can't fit 64 bits and is refused here.
      if (wide && c.as_bits().FitsU64()) return CodegenConstant::u64(c.as_bits().Word(0));
      return std::nullopt;
    case TypeKind::I64:
      if (from == ConstantKind::U64 && c.as_u64() <= kI64Max) return CodegenConstant::i64(static_cast<std::int64_t>(c.as_u64()));
      if (wide && c.as_bits().FitsU64() && c.as_bits().Word(0) <= kI64Max) {
        return CodegenConstant::i64(static_cast<std::int64_t>(c.as_bits().Word(0)));
      }
      return std::nullopt;
    case TypeKind::I256:
      if (from == ConstantKind::U64) return CodegenConstant::i256(Uint256(c.as_u64()));
      if (from == ConstantKind::I64) {
        const std::int64_t v = c.as_i64();
        // Sign extension: the three upper words repeat the sign. For -5 they are all ones above
        // the low word 0xFFFFFFFFFFFFFFFB, which is -5 in 256 bits; zeros there would give a large
        // positive number.
        const std::uint64_t fill = v < 0 ? ~std::uint64_t{0} : 0;
        return CodegenConstant::i256(Uint256(fill, fill, fill, static_cast<std::uint64_t>(v)));
      }
      // The bits are reused unchanged, so a U256 of 2^255 or more must be refused: as I256 it
      // would read as negative.
      if (from == ConstantKind::U256 && !negative_bits(c.as_bits())) return CodegenConstant::i256(c.as_bits());
      return std::nullopt;
    case TypeKind::U256:
      if (from == ConstantKind::U64) return CodegenConstant::u256(Uint256(c.as_u64()));
      if (from == ConstantKind::I64 && c.as_i64() >= 0) {
        return CodegenConstant::u256(Uint256(static_cast<std::uint64_t>(c.as_i64())));
      }
      // The reverse case: a negative I256 would turn into a huge unsigned number.
      if (from == ConstantKind::I256 && !negative_bits(c.as_bits())) return CodegenConstant::u256(c.as_bits());
      return std::nullopt;
    default:
      break;
  }
  // Reached only for a target outside the four cases, which constant_as filters out with
  // is_numeric.
  support::Abort("numeric conversion to a non-numeric type");
}

std::string_view numeric_name(TypeKind kind) {
  switch (kind) {
    case TypeKind::U64: return "U64";
    case TypeKind::I64: return "I64";
    case TypeKind::I256: return "I256";
    case TypeKind::U256: return "U256";
    default: break;
  }
  support::Abort("numeric conversion to a non-numeric type");
}

}  // namespace

std::optional<CodegenConstant> constant_as(const CodegenConstant& c, const CodegenType& type) {
  const CodegenType own = constant_datatype(c);
  // Tested before the numeric check, so that a String asked for as String, or a context as
  // Address, passes through unchanged.
  if (own == type) return c;
  if (!is_numeric(own.kind()) || !is_numeric(type.kind())) return std::nullopt;
  return numeric_as(c, type.kind());
}

CompileResult<CodegenConstant> convert_constant(const CodegenConstant& c, const CodegenType& type) {
  if (auto converted = constant_as(c, type)) return std::move(*converted);
  // Repeats the test in constant_as to pick the message. A String given for a U64 is told that
  // only numeric types convert, while an I64 of -5 given for a U64 has the right sort of type but
  // the wrong value.
  if (!is_numeric(constant_datatype(c).kind()) || !is_numeric(type.kind())) {
    return std::unexpected(CompileError(CompileError::Kind::InvalidType,
                                        c.text() + " can't be converted to " + type.text() +
                                            ", only numeric types can be converted"));
  }
  return std::unexpected(refused(c, numeric_name(type.kind())));
}

}  // namespace codegen
