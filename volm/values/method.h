#pragma once
// Builtin methods of value types. Each Object type has one MethodTable of its
// methods, indexed by method code. The tables are constant data that the
// compiler lays out: a program that starts builds none of them, and the
// field tables of a method's signature are made only where a caller asks
// for them (MethodTable::Fields).
//
// A runner gets the input set already validated against the inputs: slot 0
// is the receiver ("self"), slots 1 and up the arguments, each present, not
// null and of its declared type. It reads the receiver from slot 0, never
// changes its input set (it may be the caller's call-argument value), and
// answers a new set with its results under the output slots, or an
// Exception. It has no engine access: a runner that needs the host reaches
// it through a driver held by its receiver.
//
//   constexpr ValueMethod kU64List[] = {
//       SpecialMethod(MethodCode::Join, 10, {{"other", PrimitiveCode::U64}}, {{"result", PrimitiveCode::U64}}, join),
//       NamedMethod(16, "ToBytes", 10, {}, {{"result", PrimitiveCode::Bytes}}, toBytes),
//   };
//   constexpr MethodTable kU64Table(OwnerOf<PrimitiveCode::U64>, kU64List);
//   const MethodTable& U64Methods() { return kU64Table; }
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "volm/datatypes/fields.h"
#include "volm/opcode/opcode.h"
#include "volm/values/registerset.h"

namespace volm::values {

using MethodRunner = Expected<RegisterSet> (*)(const RegisterSet& inputs);

// The type of a method's field: a primitive, or a varray of primitives.
class FieldType {
 public:
  constexpr FieldType() = default;
  constexpr FieldType(datatypes::PrimitiveCode code) : code_(code) {}  // NOLINT: tables name types by code
  static constexpr FieldType VarrayOf(datatypes::PrimitiveCode code) {
    FieldType t(code);
    t.varray_ = true;
    return t;
  }

  // The datatype (a varray's is made anew).
  datatypes::DatatypePtr Type() const;

 private:
  datatypes::PrimitiveCode code_ = datatypes::PrimitiveCode::Null;
  bool varray_ = false;
};

struct MethodField {
  std::string_view name;
  FieldType type;
};

struct ValueMethod {
  // At most this many arguments besides "self", and outputs.
  static constexpr std::size_t kMaxArgs = 2;
  static constexpr std::size_t kMaxOutputs = 1;

  opcode::MethodCode code{};
  // The special method's name for codes 0 to 10 ("__eq__"), the method's
  // own name from 16 up ("ToBytes").
  std::string_view name;
  std::uint64_t cost = 0;
  // The inputs after slot 0, "self" of the owner type.
  std::array<MethodField, kMaxArgs> args{};
  std::uint8_t argCount = 0;
  // From slot 0.
  std::array<MethodField, kMaxOutputs> outputs{};
  std::uint8_t outputCount = 0;
  MethodRunner runner = nullptr;
};

namespace detail {
// Aborts, which stops a table that breaks a rule from compiling.
[[noreturn]] void BadMethodTable(const char* why);

constexpr ValueMethod newMethod(std::uint8_t code, std::string_view name, std::uint64_t cost,
                                std::initializer_list<MethodField> args, std::initializer_list<MethodField> outputs,
                                MethodRunner runner) {
  if (args.size() > ValueMethod::kMaxArgs) BadMethodTable("a builtin method with too many arguments");
  if (outputs.size() > ValueMethod::kMaxOutputs) BadMethodTable("a builtin method with too many outputs");
  ValueMethod m;
  m.code = static_cast<opcode::MethodCode>(code);
  m.name = name;
  m.cost = cost;
  for (const MethodField& f : args) m.args[m.argCount++] = f;
  for (const MethodField& f : outputs) m.outputs[m.outputCount++] = f;
  m.runner = runner;
  return m;
}
}  // namespace detail

// A special method (codes 0 to 10), named after its code.
constexpr ValueMethod SpecialMethod(opcode::MethodCode code, std::uint64_t cost,
                                    std::initializer_list<MethodField> args,
                                    std::initializer_list<MethodField> outputs, MethodRunner runner) {
  const auto c = static_cast<std::uint8_t>(code);
  if (c >= opcode::kSpecialMethodNames.size()) detail::BadMethodTable("not a special method code");
  return detail::newMethod(c, opcode::kSpecialMethodNames[c], cost, args, outputs, runner);
}

// A named method, code 16 and up.
constexpr ValueMethod NamedMethod(std::uint8_t code, std::string_view name, std::uint64_t cost,
                                  std::initializer_list<MethodField> args,
                                  std::initializer_list<MethodField> outputs, MethodRunner runner) {
  if (code < 16) detail::BadMethodTable("a named method below code 16");
  return detail::newMethod(code, name, cost, args, outputs, runner);
}

// The owner type of a table, answered when asked: datatypes are made at run
// time.
using OwnerType = const datatypes::DatatypePtr& (*)();

template <datatypes::PrimitiveCode Code>
const datatypes::DatatypePtr& OwnerOf() {
  return datatypes::PrimitiveType(Code);
}

class MethodTable {
 public:
  // The methods of the owner type; each code at most once.
  constexpr MethodTable(OwnerType owner, std::span<const ValueMethod> methods) : owner_(owner), methods_(methods) {
    if (methods.size() > 255) detail::BadMethodTable("more than 255 methods");
    for (std::size_t i = 0; i < methods.size(); ++i) {
      std::uint8_t& at = index_[static_cast<std::uint8_t>(methods[i].code)];
      if (at != 0) detail::BadMethodTable("two methods with one code");
      at = static_cast<std::uint8_t>(i + 1);
    }
  }

  // The entry at a code, or nullptr.
  constexpr const ValueMethod* operator[](std::uint8_t code) const {
    return index_[code] == 0 ? nullptr : &methods_[index_[code] - 1];
  }
  constexpr const ValueMethod* Lookup(opcode::MethodCode code) const { return (*this)[static_cast<std::uint8_t>(code)]; }
  // Number of entries, and the entries in the order of the table.
  constexpr std::size_t Count() const { return methods_.size(); }
  constexpr std::span<const ValueMethod> Methods() const { return methods_; }
  const datatypes::DatatypePtr& Owner() const { return owner_(); }

  // The signature of one of the table's methods as field tables: the
  // inputs "self" of the owner type, then the arguments; the outputs. Made
  // on each call.
  datatypes::CallFields Fields(const ValueMethod& method) const;

 private:
  OwnerType owner_;
  std::span<const ValueMethod> methods_;
  // The position of the method of each code plus one; 0 where there is none.
  std::array<std::uint8_t, 256> index_{};
};

// A table without entries, for types that have no builtin methods yet.
const MethodTable& EmptyMethodTable();

}  // namespace volm::values
