#pragma once
// The code generator's type of a value: every register, variable, state slot,
// class field, constant and call-argument list carries one.
//
//   auto t = CodegenType::map(CodegenType(TypeKind::Bool), CodegenType(TypeKind::Address));
//   t.text();                         // "map[address]bool"
//   auto u = parse_datatype("Map[Address]Bool");   // == t
//
// A CodegenType is a value: the unit kinds are just their tag, the compound
// ones (Map, Array, CallArgs, Class) hold an immutable payload that copies
// share. Nothing can change a payload once made, so a copy behaves exactly
// as a deep copy while costing one reference count; the one "in place"
// change, push_callargs_type, replaces the payload.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "diagnostics/debug_text.h"
#include "diagnostics/errors.h"

namespace codegen {

using diagnostics::CompileError;
using diagnostics::CompileResult;

// The variants, in their declared order; the four with a payload come last.
enum class TypeKind : std::uint8_t {
  Ptr,
  Null,
  Bool,
  Bytes,
  String,
  Fstring,
  U64,
  I64,
  I256,
  U256,
  Address,
  Participant,
  Logic,
  Environment,
  Interaction,
  Map,
  Array,
  CallArgs,
  Class,
};

// The variant's name as the debug form prints it ("U64", "CallArgs").
std::string_view type_kind_name(TypeKind kind);

namespace detail {
struct TypePayload;
}

class CodegenType {
 public:
  // Null.
  CodegenType() = default;
  // A kind without payload; Map, Array, CallArgs and Class abort (use the
  // builders below). Inline: most registers are made of a unit kind.
  explicit CodegenType(TypeKind kind) : kind_(kind) {
    if (kind >= TypeKind::Map) [[unlikely]] payload_missing();
  }

  // Keys of index_type to values of value_type. The value type comes first,
  // as in the syntax tree, although the text form writes the key first.
  static CodegenType map(CodegenType value_type, CodegenType index_type);
  // [n]element with a length, []element without.
  static CodegenType array(std::optional<std::uint64_t> length, CodegenType element);
  // The slot types of a call's argument or result list, in order.
  static CodegenType callargs(std::vector<CodegenType> slots = {});
  static CodegenType class_named(std::string name);

  // Moving leaves Null behind, never a compound kind without payload.
  CodegenType(const CodegenType&) = default;
  CodegenType& operator=(const CodegenType&) = default;
  // Inline: registers and variables move their types at nearly every step.
  CodegenType(CodegenType&& other) noexcept
      : kind_(std::exchange(other.kind_, TypeKind::Null)), payload_(std::move(other.payload_)) {}
  CodegenType& operator=(CodegenType&& other) noexcept {
    if (this != &other) {
      kind_ = std::exchange(other.kind_, TypeKind::Null);
      payload_ = std::move(other.payload_);
    }
    return *this;
  }
  ~CodegenType() = default;

  TypeKind kind() const { return kind_; }
  bool is(TypeKind kind) const { return kind_ == kind; }

  // Payload accessors; asking a type of another kind aborts.
  const CodegenType& value_type() const;                  // Map
  const CodegenType& index_type() const;                  // Map
  std::optional<std::uint64_t> array_length() const;      // Array
  const CodegenType& element_type() const;                // Array
  const std::vector<CodegenType>& slots() const;          // CallArgs
  const std::string& class_name() const;                  // Class

  // The text form: "u64", "map[address][]bool", "[4]u64", "callargs()"
  // (whatever the slots), a class by its name.
  std::string text() const;
  // Consistent with ==: covers the kind and every component.
  std::size_t hash() const;

  // Structural: same kind and equal components (Array lengths both absent or
  // both present and equal; CallArgs slots pairwise, in order).
  friend bool operator==(const CodegenType& a, const CodegenType& b);

 private:
  CodegenType(TypeKind kind, std::shared_ptr<const detail::TypePayload> payload);
  [[noreturn]] static void payload_missing();
  const detail::TypePayload& payload(TypeKind expected) const;

  TypeKind kind_ = TypeKind::Null;
  std::shared_ptr<const detail::TypePayload> payload_;
};

namespace detail {
// Map: items = {value_type, index_type}; Array: items = {element} and the
// length; CallArgs: items = the slots; Class: the name.
struct TypePayload {
  std::optional<std::uint64_t> length;
  std::string name;
  std::vector<CodegenType> items;
};
}  // namespace detail

// Debug form: the variant names, `Map { value_type: U64, index_type: String }`,
// `Array(Some(4), Bool)`, `CallArgs([U64, Bool])`, `Class("Token")`.
void debug_fmt(diagnostics::debug::Writer& w, const CodegenType& type);

// One of the ten primitive names that source code may write ("U64",
// "Address", ...), exactly so spelled; nothing for any other text.
std::optional<TypeKind> primitive_type_named(std::string_view name);

// The kind whose text form is the whole text ("u64", "string",
// "callargs()"); nothing for any other text (the map word, a class name, an
// array or map type).
std::optional<TypeKind> kind_of_text_form(std::string_view text);

// Whether a name declared by the module would read as a builtin type: a
// primitive name as source writes it, its lower-case text form (which the
// manifest carries and the lab reads), or the map word.
bool names_builtin_type(std::string_view name);

// A type name from the source: the primitive names, or Map[K]V (the spaces
// removed first), else InvalidType with the unchanged text; so is a text of
// more than 256 nested maps. It does not read the text form back (that
// writes lower case).
CompileResult<CodegenType> parse_datatype(std::string_view text);

// Ptr to Address and CallArgs: the kinds with a VM type code.
bool is_primitive_type(const CodegenType& type);

// The signed VM type code that PMAKE carries, or InvalidType
// "<type> is not a primitive type".
CompileResult<std::int8_t> vm_type_code(const CodegenType& type);
// The type of a PMAKE operand byte (0xFF is Ptr, 0xFE CallArgs, 3 String),
// or InvalidType "<byte> is not a primitive type number".
CompileResult<CodegenType> datatype_from_vm_code(std::uint8_t byte);

// Appends a slot to a CallArgs type; any other type stays as it is.
void push_callargs_type(CodegenType& type, const CodegenType& slot);
// The slot at a position of a CallArgs type. Another type, or a position
// past the end, is a bug of the caller and aborts.
CodegenType callargs_type_at(const CodegenType& type, std::uint8_t position);

// The passed type when the expected one is Null or equal to it, else
// TypeMismatch "expected type <expected>, passed <passed>".
CompileResult<CodegenType> check_passed_type(const CodegenType& expected, const CodegenType& passed);

}  // namespace codegen

template <>
struct std::hash<codegen::CodegenType> {
  std::size_t operator()(const codegen::CodegenType& type) const noexcept { return type.hash(); }
};

template <>
struct fmt::formatter<codegen::CodegenType> : fmt::formatter<std::string_view> {
  auto format(const codegen::CodegenType& type, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(type.text(), ctx);
  }
};
