/*
 * Ties each variable value to a kind, a payload and a type that agree. The kValues table says
 * which payload alternative a kind holds and which type it has; the constructors taking a payload
 * check it against the table, while the one taking a type picks kind and zero payload in a switch.
 * The default_value functions rest on that last constructor, and debug_fmt prints from kind and
 * payload.
 */
#include "codegen/values.h"

#include <array>

#include "support/invariant.h"

namespace codegen {
namespace {

using volm::values::Uint256;

// The payload alternative each kind holds.
enum class Holds : std::uint8_t { Nothing, Flag, Unsigned, Signed, Bits, Text, Bytes, Map, Array };

// holds is compared as a number with the payload variant's index, so Holds must list the
// alternatives in the variant's order. type is needed because the two enums are ordered
// differently: I256 comes before U256 in TypeKind but after it here, so a cast between them would
// mix them up.
struct ValueInfo {
  std::string_view name;
  Holds holds;
  TypeKind type;  // the type value_datatype gives (Map and Array add their components)
};

// One row per ValueKind, in its order.
constexpr std::array<ValueInfo, 17> kValues{{
    {"Ptr", Holds::Unsigned, TypeKind::Ptr},
    {"Null", Holds::Nothing, TypeKind::Null},
    {"Bool", Holds::Flag, TypeKind::Bool},
    {"Bytes", Holds::Bytes, TypeKind::Bytes},
    {"String", Holds::Text, TypeKind::String},
    {"U64", Holds::Unsigned, TypeKind::U64},
    {"I64", Holds::Signed, TypeKind::I64},
    {"U256", Holds::Bits, TypeKind::U256},
    {"I256", Holds::Bits, TypeKind::I256},
    {"Address", Holds::Unsigned, TypeKind::Address},
    {"Map", Holds::Map, TypeKind::Map},
    {"Array", Holds::Array, TypeKind::Array},
    {"Class", Holds::Text, TypeKind::Class},
    {"Participant", Holds::Nothing, TypeKind::Participant},
    {"Logic", Holds::Nothing, TypeKind::Logic},
    {"Interaction", Holds::Nothing, TypeKind::Interaction},
    {"Environment", Holds::Nothing, TypeKind::Environment},
}};

const ValueInfo& info(ValueKind kind) { return kValues[static_cast<std::size_t>(kind)]; }

// std::get throws when the payload does not fit the kind, so the constructor checks the fit before
// it calls this.
CodegenType type_of(ValueKind kind, const VariableValue::Payload& p) {
  switch (kind) {
    case ValueKind::Map: {
      const auto& m = std::get<MapValue>(p);
      return CodegenType::map(m.value_type, m.index_type);
    }
    case ValueKind::Array: {
      const auto& a = std::get<ArrayValue>(p);
      return CodegenType::array(a.length, a.element_type);
    }
    case ValueKind::Class:
      return CodegenType::class_named(std::get<std::string>(p));
    default:
      return CodegenType(info(kind).type);
  }
}

}  // namespace

std::string int256_text(const Uint256& bits, bool is_signed) {
  // Bit 255 is the sign in two's complement. With all bits set, the signed text is "-1", since
  // negating gives 1, while the unsigned text is the largest 256-bit number.
  if (is_signed && bits.Bit(255)) return "-" + bits.Negate().ToBig().str();
  return bits.ToBig().str();
}

// The types count as well as the entries, so two empty maps with different key types are unequal.
bool operator==(const MapValue& a, const MapValue& b) {
  return a.value_type == b.value_type && a.index_type == b.index_type && a.map == b.map;
}

std::string_view value_kind_name(ValueKind kind) { return info(kind).name; }

VariableValue::VariableValue(ValueKind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {
  support::Check(payload_.index() == static_cast<std::size_t>(info(kind).holds),
                 "a variable value's payload does not fit its kind");
  // Must read the members, not the parameters: payload has already been moved from.
  type_ = type_of(kind_, payload_);
}

// Takes the type as given and checks the payload only, so the caller must pass the type that
// type_of would derive.
VariableValue::VariableValue(ValueKind kind, Payload payload, CodegenType type)
    : kind_(kind), payload_(std::move(payload)), type_(std::move(type)) {
  support::Check(payload_.index() == static_cast<std::size_t>(info(kind).holds),
                 "a variable value's payload does not fit its kind");
}

void debug_fmt(diagnostics::debug::Writer& w, const VariableValue& value) {
  const std::string_view name = value_kind_name(value.kind());
  const auto& p = value.payload();
  switch (value.kind()) {
    case ValueKind::U256:
    case ValueKind::I256:
      w.text(name);
      w.text("(" + int256_text(std::get<Uint256>(p), value.kind() == ValueKind::I256) + ")");
      return;
    case ValueKind::Map: {
      const auto& m = std::get<MapValue>(p);
      auto r = w.record(name);
      r.field("value_type", m.value_type).field("index_type", m.index_type);
      std::string entries = "{";
      // Separators go before every entry but the first, so an empty map prints as "{}".
      for (std::size_t i = 0; i < m.map.size(); ++i) {
        if (i > 0) entries += ", ";
        entries +=
            diagnostics::debug::debug_text(m.map[i].first) + ": " + diagnostics::debug::debug_text(m.map[i].second);
      }
      entries += "}";
      // The entries print as a map, not as a quoted text.
      w.text(", map: ");
      w.text(entries);
      return;
    }
    case ValueKind::Array: {
      const auto& a = std::get<ArrayValue>(p);
      w.tuple(name).item(a.length).item(a.element_type);
      return;
    }
    default:
      break;
  }
  // Maps, arrays and 256-bit numbers have returned above. An alternative not named in the chain
  // below prints nothing at all, so a new one needs its own branch here or a case above.
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          w.text(name);
        } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::uint64_t> ||
                             std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::string> ||
                             std::is_same_v<T, support::Bytes>) {
          w.tuple(name).item(v);
        }
      },
      p);
}

VariableValue::VariableValue(const CodegenType& type) {
  // Each part is set in its place: a value built elsewhere and moved in cost
  // more than the rest. A map, array or class value shares the type.
  const auto unit = [this](ValueKind kind, auto zero) {
    // The zero's exact C++ type selects the payload alternative, hence uint64_t{0} and not a plain
    // 0. No check runs here, so each case must agree with the kind's row in kValues.
    kind_ = kind;
    payload_ = std::move(zero);
    type_ = CodegenType(info(kind).type);
  };
  switch (type.kind()) {
    case TypeKind::Ptr: unit(ValueKind::Ptr, std::uint64_t{0}); return;
    case TypeKind::Null: return;
    case TypeKind::Bool: unit(ValueKind::Bool, false); return;
    case TypeKind::Bytes: unit(ValueKind::Bytes, support::Bytes{}); return;
    case TypeKind::String:
    // An Fstring becomes an ordinary String value, and its type reads String too, as unit takes
    // the type from the table.
    case TypeKind::Fstring: unit(ValueKind::String, std::string()); return;
    case TypeKind::U64: unit(ValueKind::U64, std::uint64_t{0}); return;
    case TypeKind::I64: unit(ValueKind::I64, std::int64_t{0}); return;
    case TypeKind::I256: unit(ValueKind::I256, Uint256()); return;
    case TypeKind::U256: unit(ValueKind::U256, Uint256()); return;
    case TypeKind::Address: unit(ValueKind::Address, std::uint64_t{0}); return;
    case TypeKind::Participant: unit(ValueKind::Participant, std::monostate{}); return;
    case TypeKind::Logic: unit(ValueKind::Logic, std::monostate{}); return;
    case TypeKind::Environment: unit(ValueKind::Environment, std::monostate{}); return;
    case TypeKind::Interaction: unit(ValueKind::Interaction, std::monostate{}); return;
    case TypeKind::Map:
      kind_ = ValueKind::Map;
      // Starts without entries but keeps both component types, so an empty map still knows what it
      // may hold.
      payload_.emplace<MapValue>(MapValue{type.value_type(), type.index_type(), {}});
      type_ = type;
      return;
    case TypeKind::Array:
      kind_ = ValueKind::Array;
      payload_.emplace<ArrayValue>(ArrayValue{type.array_length(), type.element_type()});
      type_ = type;
      return;
    // Call arguments have no value kind of their own; the result is the same value as for Null.
    case TypeKind::CallArgs: return;
    case TypeKind::Class:
      kind_ = ValueKind::Class;
      payload_.emplace<std::string>(type.class_name());
      type_ = type;
      return;
  }
  // Reached only by a number outside the enum, since each case returns. Without a default label,
  // compilers can warn when a new kind has no case.
  support::Abort("type kind out of range");
}

VariableValue default_value(const CodegenType& type) { return VariableValue(type); }

// Accepts just the primitive names as source spells them; map types, class names and lower-case
// forms such as "u64" give InvalidType with the name.
CompileResult<VariableValue> default_value_of_name(std::string_view name) {
  const auto kind = primitive_type_named(name);
  if (!kind) return std::unexpected(CompileError(CompileError::Kind::InvalidType, std::string(name)));
  // Builds the value inside the result, so no finished value has to be moved in.
  return CompileResult<VariableValue>(std::in_place, CodegenType(*kind));
}

CodegenType value_datatype(const VariableValue& value) { return value.datatype(); }

}  // namespace codegen
