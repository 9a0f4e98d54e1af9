/*
 * Builds, compares, prints and parses types, with the kKinds table, indexed by TypeKind, supplying
 * names, texts and VM codes. A unit kind is a bare tag, while the builders fill a payload first
 * and then share it as const. The accessors check the kind before they touch the payload, and
 * text, hash and == descend into the components through them or directly. The VM code functions
 * read the same table in both directions, where String and Fstring share one code.
 */
#include "codegen/types.h"

#include <array>
#include <utility>

#include "support/invariant.h"
#include "volm/datatypes/datatype.h"

namespace codegen {
namespace {

using volm::datatypes::PrimitiveCode;
using Kind = CompileError::Kind;

// An empty text marks the kinds whose text is put together from their payload in
// CodegenType::text, and an absent code marks those the VM cannot name by a single number.
struct KindInfo {
  std::string_view name;  // debug form
  std::string_view text;  // text form of a kind without payload
  std::optional<PrimitiveCode> code;
};

// One row per TypeKind, in its order: names, texts and the VM's codes.
constexpr std::array<KindInfo, 19> kKinds{{
    {"Ptr", "ptr", PrimitiveCode::Ptr},
    {"Null", "null", PrimitiveCode::Null},
    {"Bool", "bool", PrimitiveCode::Bool},
    {"Bytes", "bytes", PrimitiveCode::Bytes},
    {"String", "string", PrimitiveCode::String},
    {"Fstring", "fstring", PrimitiveCode::String},
    {"U64", "u64", PrimitiveCode::U64},
    {"I64", "i64", PrimitiveCode::I64},
    {"I256", "i256", PrimitiveCode::I256},
    {"U256", "u256", PrimitiveCode::U256},
    {"Address", "address", PrimitiveCode::Address},
    {"Participant", "participant", std::nullopt},
    {"Logic", "logic", std::nullopt},
    {"Environment", "environment", std::nullopt},
    {"Interaction", "interaction", std::nullopt},
    {"Map", "", std::nullopt},
    {"Array", "", std::nullopt},
    {"CallArgs", "callargs()", PrimitiveCode::Cargs},
    {"Class", "", std::nullopt},
}};

// Indexes without a range check, so a TypeKind cast from a number must be below the row count.
const KindInfo& info(TypeKind kind) { return kKinds[static_cast<std::size_t>(kind)]; }

// The constructor from a kind takes every kind from Map on to hold a payload.
static_assert(std::to_underlying(TypeKind::Map) + 4 == kKinds.size() &&
              std::to_underlying(TypeKind::Class) + 1 == kKinds.size());

// Only kinds without payload may stand here, because parse_datatype and default_value_of_name pass
// them straight to the constructor that aborts on Map and later kinds.
constexpr std::array<std::pair<std::string_view, TypeKind>, 10> kPrimitiveNames{{
    {"Ptr", TypeKind::Ptr},
    {"Null", TypeKind::Null},
    {"Bool", TypeKind::Bool},
    {"Bytes", TypeKind::Bytes},
    {"String", TypeKind::String},
    {"U64", TypeKind::U64},
    {"I64", TypeKind::I64},
    {"I256", TypeKind::I256},
    {"U256", TypeKind::U256},
    {"Address", TypeKind::Address},
}};

// Map levels a type text may nest.
constexpr std::size_t kMaxTypeDepth = 256;

// The shifts of the old seed make the order count, so a map with key and value types swapped
// normally hashes differently.
void hash_combine(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// Drops the blank character alone: "Map[U64] Bool" becomes "Map[U64]Bool", while a tab stays and
// makes a name unknown.
std::string without_spaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != ' ') out.push_back(c);
  }
  return out;
}

}  // namespace

std::string_view type_kind_name(TypeKind kind) { return info(kind).name; }

void CodegenType::payload_missing() {
  support::Abort("a map, array, call-argument or class type needs its payload");
}

// Does not check that kind and payload fit each other; the builders below must fill the fields
// that the kind's accessors read.
CodegenType::CodegenType(TypeKind kind, std::shared_ptr<const detail::TypePayload> payload)
    : kind_(kind), payload_(std::move(payload)) {}

// The accessors read items by position, so the value type must go in first: a map from Address to
// Bool holds {Bool, Address}.
CodegenType CodegenType::map(CodegenType value_type, CodegenType index_type) {
  auto p = std::make_shared<detail::TypePayload>();
  p->items.reserve(2);
  p->items.push_back(std::move(value_type));
  p->items.push_back(std::move(index_type));
  return CodegenType(TypeKind::Map, std::move(p));
}

// An absent length and a length of 0 are different types: "[]u64" and "[0]u64".
CodegenType CodegenType::array(std::optional<std::uint64_t> length, CodegenType element) {
  auto p = std::make_shared<detail::TypePayload>();
  p->length = length;
  p->items.push_back(std::move(element));
  return CodegenType(TypeKind::Array, std::move(p));
}

CodegenType CodegenType::callargs(std::vector<CodegenType> slots) {
  // Every call starts from empty argument and result lists: as payloads
  // never change, the empty ones share one.
  if (slots.empty()) {
    // Made once, on the first empty list. Sharing it also lets == settle two empty lists by
    // comparing pointers.
    static const auto kEmpty = std::make_shared<const detail::TypePayload>();
    return CodegenType(TypeKind::CallArgs, kEmpty);
  }
  auto p = std::make_shared<detail::TypePayload>();
  p->items = std::move(slots);
  return CodegenType(TypeKind::CallArgs, std::move(p));
}

CodegenType CodegenType::class_named(std::string name) {
  auto p = std::make_shared<detail::TypePayload>();
  p->name = std::move(name);
  return CodegenType(TypeKind::Class, std::move(p));
}

// The kind check is what makes the dereference valid: a compound kind always carries a payload, as
// the kind constructor aborts on one and a moved-from type turns into Null.
const detail::TypePayload& CodegenType::payload(TypeKind expected) const {
  if (kind_ != expected) {
    support::Abort(fmt::format("type {} is not a {}", text(), type_kind_name(expected)));
  }
  return *payload_;
}

// The references point into the shared payload, so they last only while some type still holds it;
// assigning to the type they came from may end them.
const CodegenType& CodegenType::value_type() const { return payload(TypeKind::Map).items[0]; }
const CodegenType& CodegenType::index_type() const { return payload(TypeKind::Map).items[1]; }
std::optional<std::uint64_t> CodegenType::array_length() const { return payload(TypeKind::Array).length; }
const CodegenType& CodegenType::element_type() const { return payload(TypeKind::Array).items[0]; }
const std::vector<CodegenType>& CodegenType::slots() const { return payload(TypeKind::CallArgs).items; }
const std::string& CodegenType::class_name() const { return payload(TypeKind::Class).name; }

std::string CodegenType::text() const {
  switch (kind_) {
    case TypeKind::Map:
      return "map[" + index_type().text() + "]" + value_type().text();
    case TypeKind::Array: {
      const auto length = array_length();
      return "[" + (length ? std::to_string(*length) : std::string()) + "]" + element_type().text();
    }
    case TypeKind::Class:
      return class_name();
    default:
      return std::string(info(kind_).text);
  }
}

// Whether a length is present is mixed in apart from its value, otherwise "[]u64" and "[0]u64"
// would always collide. A unit kind hashes to its bare tag.
std::size_t CodegenType::hash() const {
  std::size_t seed = static_cast<std::size_t>(kind_);
  if (!payload_) return seed;
  hash_combine(seed, payload_->length.has_value());
  hash_combine(seed, payload_->length.value_or(0));
  hash_combine(seed, std::hash<std::string>{}(payload_->name));
  hash_combine(seed, payload_->items.size());
  for (const CodegenType& item : payload_->items) hash_combine(seed, item.hash());
  return seed;
}

bool operator==(const CodegenType& a, const CodegenType& b) {
  if (a.kind_ != b.kind_) return false;
  // Settles unit kinds, where both pointers are null, and copies that share a payload, without
  // walking the components.
  if (a.payload_ == b.payload_) return true;
  if (!a.payload_ || !b.payload_) return false;
  // Unused payload fields stay at their defaults, so comparing all of them
  // compares what the kind holds.
  return a.payload_->length == b.payload_->length && a.payload_->name == b.payload_->name &&
         a.payload_->items == b.payload_->items;
}

void debug_fmt(diagnostics::debug::Writer& w, const CodegenType& type) {
  switch (type.kind()) {
    case TypeKind::Map:
      w.record("Map").field("value_type", type.value_type()).field("index_type", type.index_type());
      return;
    case TypeKind::Array:
      w.tuple("Array").item(type.array_length()).item(type.element_type());
      return;
    case TypeKind::CallArgs:
      w.tuple("CallArgs").item(type.slots());
      return;
    case TypeKind::Class:
      w.tuple("Class").item(type.class_name());
      return;
    default:
      w.text(type_kind_name(type.kind()));
  }
}

std::optional<TypeKind> primitive_type_named(std::string_view name) {
  // Needed before the loop, since front() on an empty view is undefined.
  if (name.empty()) return std::nullopt;
  for (const auto& [text, kind] : kPrimitiveNames) {
    // The first letter rules out most names before a full comparison.
    if (text.front() == name.front() && text == name) return kind;
  }
  return std::nullopt;
}

std::optional<TypeKind> kind_of_text_form(std::string_view text) {
  // Map, Array and Class have an empty text in the table, so without this an empty input would
  // come back as Map.
  if (text.empty()) return std::nullopt;
  for (std::size_t i = 0; i < kKinds.size(); ++i) {
    if (kKinds[i].text == text) return static_cast<TypeKind>(i);
  }
  return std::nullopt;
}

bool names_builtin_type(std::string_view name) {
  if (name == "Map" || name == "map") return true;
  for (const auto& [text, kind] : kPrimitiveNames) {
    if (text == name || info(kind).text == name) return true;
  }
  return false;
}

// Peels one map level per pass and keeps its key type. "Map[Address]Map[String]Bool" stores
// Address, then String, and ends at Bool. A key is read by a recursive call that goes no deeper,
// because its text holds no "]" and so can only be a primitive name or an error.
CompileResult<CodegenType> parse_datatype(std::string_view text) {
  // Map[K]V nests only through V (K holds no "]"), so the value side is
  // followed in a loop; past kMaxTypeDepth levels the text is refused like
  // any unknown one, since deeper types could not even be released safely.
  std::vector<CodegenType> index_types;
  std::string current(text);
  CodegenType result;
  for (;;) {
    const std::string squeezed = without_spaces(current);
    if (const auto kind = primitive_type_named(squeezed)) {
      result = CodegenType(*kind);
      break;
    }
    const std::size_t open = squeezed.find("Map[");
    // Passes npos on when "Map[" is not found, so the one test below covers a missing opening and
    // a missing bracket.
    const std::size_t close = open == std::string::npos ? open : squeezed.find(']', open + 4);
    if (close == std::string::npos) return std::unexpected(CompileError(Kind::InvalidType, current));
    // Checked before another key is added: 256 levels pass and the 257th is refused.
    if (index_types.size() == kMaxTypeDepth) return std::unexpected(CompileError(Kind::InvalidType, std::string(text)));
    auto index = parse_datatype(std::string_view(squeezed).substr(open + 4, close - open - 4));
    if (!index) return std::unexpected(index.error());
    index_types.push_back(std::move(*index));
    current = squeezed.substr(close + 1);
  }
  // Rebuilds from the inside out: for the keys Address and String over Bool, String wraps Bool
  // first and Address wraps that map.
  while (!index_types.empty()) {
    result = CodegenType::map(std::move(result), std::move(index_types.back()));
    index_types.pop_back();
  }
  return result;
}

bool is_primitive_type(const CodegenType& type) { return info(type.kind()).code.has_value(); }

// The code does not keep everything: Fstring gives String's code, and a CallArgs type gives the
// same code whatever its slots.
CompileResult<std::int8_t> vm_type_code(const CodegenType& type) {
  const auto code = info(type.kind()).code;
  if (!code) return std::unexpected(CompileError(Kind::InvalidType, type.text() + " is not a primitive type"));
  return static_cast<std::int8_t>(*code);
}

CompileResult<CodegenType> datatype_from_vm_code(std::uint8_t byte) {
  // The cast through a signed byte turns 0xFF into -1 before the range test; the error below still
  // reports the byte unsigned, as 255 would be.
  const int code = static_cast<std::int8_t>(byte);
  if (code >= volm::datatypes::kMinPrimitiveCode && code <= volm::datatypes::kMaxPrimitiveCode) {
    // The first kind with the code: String before Fstring.
    for (std::size_t k = 0; k < kKinds.size(); ++k) {
      if (kKinds[k].code && static_cast<int>(*kKinds[k].code) == code) {
        const auto kind = static_cast<TypeKind>(k);
        // CallArgs has to go through its builder, as the constructor from a kind aborts on it. The
        // slots come back empty.
        return kind == TypeKind::CallArgs ? CodegenType::callargs() : CodegenType(kind);
      }
    }
  }
  return std::unexpected(
      CompileError(Kind::InvalidType, std::to_string(byte) + " is not a primitive type number"));
}

void push_callargs_type(CodegenType& type, const CodegenType& slot) {
  if (!type.is(TypeKind::CallArgs)) return;
  // Works on a copy because other types may share the payload. The old payload lives until the
  // assignment, so slot may even refer to one of this type's own slots.
  std::vector<CodegenType> slots = type.slots();
  slots.push_back(slot);
  type = CodegenType::callargs(std::move(slots));
}

CodegenType callargs_type_at(const CodegenType& type, std::uint8_t position) {
  support::Check(type.is(TypeKind::CallArgs), "type has no slots");
  const auto& slots = type.slots();
  if (position >= slots.size()) {
    support::Abort(fmt::format("call-argument slot {} out of range: the type has {} slots", position, slots.size()));
  }
  return slots[position];
}

// Null accepts whatever is passed, but only on the expected side: passing null where u64 is
// expected is a mismatch.
CompileResult<CodegenType> check_passed_type(const CodegenType& expected, const CodegenType& passed) {
  if (expected.is(TypeKind::Null) || expected == passed) return passed;
  return std::unexpected(
      CompileError(Kind::TypeMismatch, "expected type " + expected.text() + ", passed " + passed.text()));
}

}  // namespace codegen
