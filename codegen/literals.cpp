// Literals into constants, and constants into their ZUNA value text.
#include <string>
#include <string_view>

#include "codegen/constants.h"
#include "support/format.h"
#include "support/invariant.h"
#include "zuna/encoder.h"

namespace codegen {
namespace {

using volm::values::Uint256;

enum class Fault : std::uint8_t { None, BadDigit, TooLarge };

struct Read {
  Uint256 value;
  Fault fault = Fault::None;
};

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// value * factor + addend, word by word; false, leaving value as it was,
// when the result passes 2^256 - 1.
bool times_plus(Uint256& value, std::uint64_t factor, std::uint64_t addend) {
  using Wide = unsigned __int128;
  std::uint64_t words[4];
  std::uint64_t carry = addend;
  for (int k = 0; k < 4; ++k) {
    const Wide product = static_cast<Wide>(value.Word(k)) * factor + carry;
    words[k] = static_cast<std::uint64_t>(product);
    carry = static_cast<std::uint64_t>(product >> 64);
  }
  if (carry != 0) return false;
  value = Uint256(words[3], words[2], words[1], words[0]);
  return true;
}

// Digits in a base, most significant first, into 256 bits. A character that
// is no digit of the base stops it, and so does a step past 2^256 - 1,
// before the accumulator could wrap. No digits read as 0. The value grows
// in one word while it fits there, as almost every literal does.
Read read_digits(std::string_view digits, int base) {
  const auto factor = static_cast<std::uint64_t>(base);
  std::uint64_t word = 0;
  std::size_t i = 0;
  for (; i < digits.size(); ++i) {
    const int d = digit_value(digits[i]);
    if (d < 0 || d >= base) return {Uint256(word), Fault::BadDigit};
    std::uint64_t next = 0;
    if (__builtin_mul_overflow(word, factor, &next) ||
        __builtin_add_overflow(next, static_cast<std::uint64_t>(d), &next)) {
      break;
    }
    word = next;
  }
  Read out{Uint256(word)};
  for (; i < digits.size(); ++i) {
    const int d = digit_value(digits[i]);
    if (d < 0 || d >= base) return {out.value, Fault::BadDigit};
    if (!times_plus(out.value, factor, static_cast<std::uint64_t>(d))) return {out.value, Fault::TooLarge};
  }
  return out;
}

// Whether digits read completely into a value of 64 bits. No digits at all
// do not count: "0x" and "" are 256-bit zeros.
bool fits_u64(std::string_view digits, const Read& r) {
  return !digits.empty() && r.fault == Fault::None && r.value.FitsU64();
}

std::optional<std::uint64_t> read_u64(std::string_view digits, int base) {
  const Read r = read_digits(digits, base);
  if (!fits_u64(digits, r)) return std::nullopt;
  return r.value.Word(0);
}

bool hex_prefixed(std::string_view t) { return t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'); }

CompileError invalid(std::string text) { return CompileError(CompileError::Kind::InvalidType, std::move(text)); }

CompileError literal_fault(std::string_view text, Fault fault, bool hex) {
  const std::string t(text);
  if (fault == Fault::TooLarge) return invalid((hex ? "Hex number too large: " : "Decimal number too large: ") + t);
  return invalid((hex ? "can't parse hex number " : "can't parse decimal number ") + t +
                 ": invalid digit found in string");
}

// "-" and a decimal or hex magnitude: I64 down to -2^63, I256 in two's
// complement down to -2^255; never a wrapped value.
CompileResult<CodegenConstant> parse_negative(std::string_view text) {
  const std::string_view magnitude = text.substr(1);
  const bool hex = hex_prefixed(magnitude);
  if (!hex && magnitude.empty()) return std::unexpected(literal_fault(text, Fault::BadDigit, false));
  const Read r = read_digits(hex ? magnitude.substr(2) : magnitude, hex ? 16 : 10);
  if (r.fault != Fault::None) return std::unexpected(literal_fault(text, r.fault, hex));
  const Uint256 least_i64(std::uint64_t{1} << 63);
  if (r.value <= least_i64) return CodegenConstant::i64(static_cast<std::int64_t>(0 - r.value.Word(0)));
  if (r.value <= Uint256(std::uint64_t{1} << 63, 0, 0, 0)) return CodegenConstant::i256(r.value.Negate());
  return std::unexpected(literal_fault(text, Fault::TooLarge, hex));
}

// Each literal's digits are read once: a wide literal is not read again
// after it failed to fit 64 bits.
CompileResult<CodegenConstant> parse_number(std::string_view t) {
  const bool plus = !t.empty() && t[0] == '+';
  const std::string_view unsigned_digits = plus ? t.substr(1) : t;
  const Read decimal = read_digits(unsigned_digits, 10);
  if (fits_u64(unsigned_digits, decimal)) return CodegenConstant::u64(decimal.value.Word(0));
  if (!t.empty() && t[0] == '-') {
    // Within 64 signed bits; anything else is the negated literal's own road.
    if (const auto m = read_u64(t.substr(1), 10); m && *m <= std::uint64_t{1} << 63) {
      return CodegenConstant::i64(static_cast<std::int64_t>(0 - *m));
    }
    return parse_negative(t);
  }
  if (t.empty()) return CodegenConstant::u256(Uint256());
  if (hex_prefixed(t)) {
    const std::string_view h = t.substr(2);
    const Read r = read_digits(h, 16);
    if (fits_u64(h, r)) return CodegenConstant::u64(r.value.Word(0));
    if (r.fault != Fault::None) return std::unexpected(literal_fault(t, r.fault, true));
    return CodegenConstant::u256(r.value);
  }
  // Past 64 bits, a leading '+' is refused as a digit.
  const Read r = plus ? read_digits(t, 10) : decimal;
  if (r.fault != Fault::None) return std::unexpected(literal_fault(t, r.fault, false));
  return CodegenConstant::u256(r.value);
}

CodegenConstant context_of(parser::Superglobal s) {
  using K = ConstantContext::Kind;
  switch (s) {
    case parser::Superglobal::Sender: return CodegenConstant::context(ConstantContext(K::Sender));
    case parser::Superglobal::Receiver: return CodegenConstant::context(ConstantContext(K::Receiver));
    case parser::Superglobal::Ixn: return CodegenConstant::context(ConstantContext(K::Interaction));
    case parser::Superglobal::Env: return CodegenConstant::context(ConstantContext(K::Environment));
  }
  support::Abort("superglobal out of range");
}

}  // namespace

CompileResult<CodegenConstant> parse_constant(const parser::ConstantValue& literal) {
  namespace c = parser::constant;
  if (std::holds_alternative<c::None>(literal)) return CodegenConstant::bytes({});
  if (const auto* b = std::get_if<c::Bool>(&literal)) return CodegenConstant::boolean(b->value);
  if (const auto* s = std::get_if<c::Str>(&literal)) return CodegenConstant::string(s->value);
  if (const auto* b = std::get_if<c::Bytes>(&literal)) return CodegenConstant::bytes(b->value);
  if (const auto* n = std::get_if<c::Number>(&literal)) return parse_number(n->text);
  return context_of(std::get<c::Superglobal>(literal).value);
}

CompileResult<CodegenConstant> constant_from_expression(const parser::ExprKind& expression) {
  if (const auto* c = std::get_if<parser::expr::Constant>(&expression)) return parse_constant(c->value);
  return std::unexpected(invalid("expression is not a constant: " + parser::expr_name(expression)));
}

std::string zunarize_constant(const CodegenConstant& constant) {
  zuna::Zunarizer z;
  switch (constant.kind()) {
    case ConstantKind::Bool: z.ZunarizeBool(constant.as_bool()); break;
    case ConstantKind::String: z.ZunarizeString(constant.as_string()); break;
    case ConstantKind::Bytes: z.ZunarizeBytes(constant.as_bytes()); break;
    case ConstantKind::U64: z.ZunarizeUint(constant.as_u64()); break;
    case ConstantKind::I64: z.ZunarizeInt(constant.as_i64()); break;
    // Both as the plain bit pattern: the VM reads a posint into its signed
    // 256-bit type keeping the bits.
    case ConstantKind::U256:
    case ConstantKind::I256: z.ZunarizeBigInt(constant.as_bits().ToBig()); break;
    case ConstantKind::Context: support::Abort("a context constant has no ZUNA value");
  }
  return support::HexPrefixed(z.Bytes());
}

}  // namespace codegen
