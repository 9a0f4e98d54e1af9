#pragma once
// The compiler's typed constants: literals of a program, module constants,
// and the operands that the expression compiler folds.
//
//   auto c = parse_constant(parser::constant::Number{"256"});  // U64(256)
//   zunarize_constant(*c);                                     // "0x030100"
//   convert_constant(*c, CodegenType(TypeKind::I256));         // I256 256
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "codegen/types.h"
#include "diagnostics/debug_text.h"
#include "parser/ast_expr.h"
#include "parser/ast_types.h"
#include "support/hostvalue.h"
#include "volm/values/uint256.h"

namespace codegen {

// The kinds, in their declared order.
enum class ConstantKind : std::uint8_t { Bool, String, Bytes, U64, I64, U256, I256, Context };

// One of the context objects of a call; its type is Address.
class ConstantContext {
 public:
  enum class Kind : std::uint8_t { Sender, Receiver, Interaction, Environment, Named };

  // One of the four unnamed objects; Named aborts (use named()).
  explicit ConstantContext(Kind kind);
  static ConstantContext named(std::string name);

  Kind kind() const { return kind_; }
  // "Sender", "Receiver", "Interaction", "Environment", or the name.
  std::string text() const;

  friend bool operator==(const ConstantContext&, const ConstantContext&) = default;

 private:
  Kind kind_;
  std::string name_;  // empty unless Named
};

class CodegenConstant {
 public:
  static CodegenConstant boolean(bool value);
  static CodegenConstant string(std::string value);
  static CodegenConstant bytes(support::Bytes value);
  static CodegenConstant u64(std::uint64_t value);
  static CodegenConstant i64(std::int64_t value);
  static CodegenConstant u256(volm::values::Uint256 value);
  // The 256 bits of a signed number in two's complement.
  static CodegenConstant i256(volm::values::Uint256 bits);
  static CodegenConstant context(ConstantContext value);

  ConstantKind kind() const { return kind_; }

  // Payload accessors; asking a constant of another kind aborts.
  bool as_bool() const;
  const std::string& as_string() const;
  const support::Bytes& as_bytes() const;
  std::uint64_t as_u64() const;
  std::int64_t as_i64() const;
  const volm::values::Uint256& as_bits() const;  // U256 and I256
  const ConstantContext& as_context() const;

  // "true", the text itself, lower-case hex of the bytes, "U64(5)", "-5",
  // "const_U256", "const_I256", the context's text.
  std::string text() const;

  // The same value: same kind and equal payload (a String and a Bytes of
  // the same bytes differ).
  friend bool operator==(const CodegenConstant&, const CodegenConstant&) = default;

 private:
  using Payload = std::variant<bool, std::string, support::Bytes, std::uint64_t, std::int64_t,
                               volm::values::Uint256, ConstantContext>;
  CodegenConstant(ConstantKind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}
  template <class T>
  const T& get(ConstantKind a, ConstantKind b) const;

  ConstantKind kind_;
  Payload payload_;
};

// Debug form: `U64(5)`, `String("a")`, `Bytes([1, 2])`, `I256(-1)`,
// `Context(Sender)`, `Context(Named("L"))`.
void debug_fmt(diagnostics::debug::Writer& w, const CodegenConstant& constant);

// Bool, String, Bytes, U64, I64, U256, I256; Address for a context.
CodegenType constant_datatype(const CodegenConstant& constant);
CodegenType constant_kind_datatype(ConstantKind kind);

// A numeric constant (U64, I64, U256, I256) of value 0, respectively 1.
bool is_zero(const CodegenConstant& constant);
bool is_one(const CodegenConstant& constant);

// The constant brought to a type: itself when it already has the type, else
// a numeric conversion that keeps the value, or InvalidType.
CompileResult<CodegenConstant> convert_constant(const CodegenConstant& constant, const CodegenType& type);
// As convert_constant, with nothing for a refusal: a literal that stays as
// written needs no message.
std::optional<CodegenConstant> constant_as(const CodegenConstant& constant, const CodegenType& type);

// A literal's text: a decimal that fits 64 bits is U64, a negative one that
// fits 64 signed bits I64, a larger one U256; hex ("0x"/"0X") is U64 when it
// fits 64 bits, else U256. A negated literal beyond 64 signed bits is I256.
// Values past 256 bits are refused, never wrapped.
CompileResult<CodegenConstant> parse_constant(const parser::ConstantValue& literal);
// A literal expression's constant, else InvalidType
// "expression is not a constant: <expr_name>".
CompileResult<CodegenConstant> constant_from_expression(const parser::ExprKind& expression);

// The value as one ZUNA element, written "0x" and lower-case hex: the value
// text of a constant in the compiled module and the manifest. A context
// constant has none and aborts.
std::string zunarize_constant(const CodegenConstant& constant);

}  // namespace codegen

template <>
struct fmt::formatter<codegen::CodegenConstant> : fmt::formatter<std::string_view> {
  auto format(const codegen::CodegenConstant& c, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(c.text(), ctx);
  }
};
