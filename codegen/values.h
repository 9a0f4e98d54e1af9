#pragma once
// The value a compiler variable carries: always the zero value of its
// declared type, so it is the form in which that type travels with the
// variable. A variable without a value has the type Null.
//
//   VariableValue v = default_value(CodegenType(TypeKind::U64));   // U64(0)
//   value_datatype(v);                                              // u64
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "codegen/types.h"
#include "diagnostics/debug_text.h"
#include "support/hostvalue.h"
#include "volm/values/uint256.h"

namespace codegen {

// The variants, in their declared order.
enum class ValueKind : std::uint8_t {
  Ptr,
  Null,
  Bool,
  Bytes,
  String,
  U64,
  I64,
  U256,
  I256,
  Address,
  Map,
  Array,
  Class,
  Participant,
  Logic,
  Interaction,
  Environment,
};

std::string_view value_kind_name(ValueKind kind);

class VariableValue;

// A map value: its two types and its entries. No compiler step puts entries
// in; the list keeps the record's shape.
struct MapValue {
  CodegenType value_type;
  CodegenType index_type;
  std::vector<std::pair<VariableValue, VariableValue>> map;

  friend bool operator==(const MapValue&, const MapValue&);
};

struct ArrayValue {
  std::optional<std::uint64_t> length;
  CodegenType element_type;

  friend bool operator==(const ArrayValue&, const ArrayValue&) = default;
};

class VariableValue {
 public:
  // What each kind holds: nothing (Null, Participant, Logic, Interaction,
  // Environment), a flag (Bool), a u64 (Ptr, U64, Address), an i64 (I64),
  // 256 bits (U256, and I256 in two's complement), a text (String, and the
  // class name of Class), bytes (Bytes), or a map or array record.
  using Payload = std::variant<std::monostate, bool, std::uint64_t, std::int64_t, volm::values::Uint256,
                               std::string, support::Bytes, MapValue, ArrayValue>;

  // Null.
  VariableValue() = default;
  // A payload that does not fit the kind is a bug and aborts.
  VariableValue(ValueKind kind, Payload payload);
  // The same with the type it stands for already at hand, as value_datatype
  // would give it: a map, array or class type is then shared, not built again.
  VariableValue(ValueKind kind, Payload payload, CodegenType type);
  // The zero value of a type (default_value), made in its place.
  explicit VariableValue(const CodegenType& type);

  ValueKind kind() const { return kind_; }
  const Payload& payload() const { return payload_; }
  // The type the value stands for (value_datatype).
  const CodegenType& datatype() const { return type_; }

  friend bool operator==(const VariableValue&, const VariableValue&) = default;

 private:
  ValueKind kind_ = ValueKind::Null;
  Payload payload_;
  // Made with the value: a variable's type is asked at nearly every step,
  // and a map, array or class type would otherwise be built anew each time.
  CodegenType type_;
};

// 256 bits in decimal, read in two's complement when signed.
std::string int256_text(const volm::values::Uint256& bits, bool is_signed);

// Debug form: `U64(0)`, `Null`, `String("")`, `Class("Token")`,
// `Map { value_type: U64, index_type: String, map: {} }`, `Array(Some(4), Bool)`.
void debug_fmt(diagnostics::debug::Writer& w, const VariableValue& value);

// The zero value of a type. Fstring gives an empty String, CallArgs Null.
VariableValue default_value(const CodegenType& type);
// The zero value of a primitive type name ("U64", "Address", ...) exactly
// so spelled, else InvalidType with the name.
CompileResult<VariableValue> default_value_of_name(std::string_view name);
// The type a value stands for.
CodegenType value_datatype(const VariableValue& value);

}  // namespace codegen
