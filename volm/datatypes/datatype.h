#pragma once
// The type of a VM value. Six kinds of datatype: primitives, fixed arrays,
// variable arrays, mappings, builtin context types and manifest classes.
// Datatypes are immutable once built and shared through DatatypePtr; the
// eleven primitives are static singletons, so the type of every primitive
// value costs nothing to report and two primitives compare by code.
//
//   auto t = datatypes::NewArray(datatypes::PrimitiveType(PrimitiveCode::U64), 4);
//   t->String();  // "[4]u64"
#include <cstdint>
#include <memory>
#include <string>

namespace volm::datatypes {

enum class Kind : std::uint8_t { Primitive = 0, Array = 1, Varray = 2, Mapping = 3, Builtin = 4, Class = 5 };

// "primitive", "array", ... Aborts for a value outside the enumeration.
std::string String(Kind kind);
// The name of a kind read from outside input: its String() form, or
// "datatypes.Kind(6)" for a number that names no kind.
std::string KindName(std::uint64_t kind);
// True for array, varray and mapping.
constexpr bool IsCollection(Kind kind) {
  return kind == Kind::Array || kind == Kind::Varray || kind == Kind::Mapping;
}

enum class PrimitiveCode : std::int8_t {
  Cargs = -2, Ptr = -1, Null = 0, Bool = 1, Bytes = 2, String = 3, Address = 4,
  U64 = 5, I64 = 6, U256 = 7, I256 = 8,
};

inline constexpr int kMinPrimitiveCode = -2;
inline constexpr int kMaxPrimitiveCode = 8;

// "cargs", "ptr", "null", "bool", ... Aborts for a code outside -2..8.
std::string String(PrimitiveCode code);

class Datatype;
using DatatypePtr = std::shared_ptr<const Datatype>;

class Datatype {
 public:
  virtual ~Datatype() = default;

  // A deep copy (primitives give themselves).
  virtual DatatypePtr Copy() const = 0;
  // True when `other` is the same type, compared structurally.
  virtual bool Equals(const Datatype& other) const = 0;
  virtual datatypes::Kind Kind() const = 0;
  // The text form: u64, [4]u64, []string, map[address]u256, builtin.X, Ledger.
  virtual std::string String() const = 0;

 protected:
  Datatype() = default;
  explicit Datatype(std::int8_t primitive) : primitive_(primitive) {}
  Datatype(const Datatype&) = default;
  Datatype& operator=(const Datatype&) = default;

 private:
  friend std::int8_t PrimitiveCodeOf(const Datatype& t);
  // The primitive code, or kNoPrimitive: answers "is this primitive X"
  // without a virtual call.
  std::int8_t primitive_ = -128;
};

inline constexpr std::int8_t kNoPrimitive = -128;

// Null-safe structural equality; identical pointers are equal at once.
bool Equal(const DatatypePtr& a, const DatatypePtr& b);

class Primitive final : public Datatype {
 public:
  DatatypePtr Copy() const override;
  bool Equals(const Datatype& other) const override;
  datatypes::Kind Kind() const override { return Kind::Primitive; }
  std::string String() const override { return datatypes::String(code_); }

  PrimitiveCode Code() const { return code_; }
  // Codes 1 to 8: the types a manifest may declare.
  bool Declarable() const { return static_cast<int>(code_) >= 1; }
  // Codes 5 to 8: the integer types.
  bool Numeric() const { return static_cast<int>(code_) >= 5; }

  // Only the singletons of PrimitiveType exist.
  explicit Primitive(PrimitiveCode code)
      : Datatype(static_cast<std::int8_t>(code)), code_(code) {}

 private:
  PrimitiveCode code_;
};

// The singleton of a primitive code. Aborts for a code outside -2..8.
const DatatypePtr& PrimitiveType(PrimitiveCode code);
// The primitive code of a datatype, or kNoPrimitive when it is no primitive.
// The fast test of "is this the primitive X" used by value checks.
inline std::int8_t PrimitiveCodeOf(const Datatype& t) { return t.primitive_; }
inline bool IsPrimitive(const Datatype& t, PrimitiveCode code) {
  return PrimitiveCodeOf(t) == static_cast<std::int8_t>(code);
}

class Array final : public Datatype {
 public:
  Array(DatatypePtr elem, std::uint64_t size) : elem_(std::move(elem)), size_(size) {}

  DatatypePtr Copy() const override;
  bool Equals(const Datatype& other) const override;
  datatypes::Kind Kind() const override { return Kind::Array; }
  std::string String() const override;

  const DatatypePtr& Inner() const { return elem_; }
  std::uint64_t Size() const { return size_; }

 private:
  DatatypePtr elem_;
  std::uint64_t size_;
};

class Varray final : public Datatype {
 public:
  explicit Varray(DatatypePtr elem) : elem_(std::move(elem)) {}

  DatatypePtr Copy() const override;
  bool Equals(const Datatype& other) const override;
  datatypes::Kind Kind() const override { return Kind::Varray; }
  std::string String() const override { return "[]" + elem_->String(); }

  const DatatypePtr& Inner() const { return elem_; }

 private:
  DatatypePtr elem_;
};

class Mapping final : public Datatype {
 public:
  // `key` is a primitive code (decoding accepts null as a key).
  Mapping(PrimitiveCode key, DatatypePtr val) : key_(key), val_(std::move(val)) {}

  DatatypePtr Copy() const override;
  bool Equals(const Datatype& other) const override;
  datatypes::Kind Kind() const override { return Kind::Mapping; }
  std::string String() const override;

  PrimitiveCode Key() const { return key_; }
  const DatatypePtr& Val() const { return val_; }

 private:
  PrimitiveCode key_;
  DatatypePtr val_;
};

DatatypePtr NewArray(DatatypePtr elem, std::uint64_t size);
DatatypePtr NewVarray(DatatypePtr elem);
DatatypePtr NewMapping(PrimitiveCode key, DatatypePtr val);

}  // namespace volm::datatypes
