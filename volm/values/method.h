#pragma once
// Builtin methods of value types. Each Object type has one MethodTable of
// 256 entries indexed by method code, built once and never changed; the
// engine finds a method by indexing with the code.
//
// A runner gets the input set already validated against Inputs: slot 0 is
// the receiver ("self"), slots 1 and up the arguments, each present, not null
// and of its declared type. It reads the receiver from slot 0, never changes
// its input set (it may be the caller's call-argument value), and answers a
// new set with its results under the output slots, or an Exception. It has no
// engine access: a runner that needs the host reaches it through a driver
// held by its receiver.
//
//   const MethodTable& U64Methods() {
//     static const MethodTable table = [] {
//       const auto& u64 = datatypes::PrimitiveType(datatypes::PrimitiveCode::U64);
//       MethodTable::Builder b(u64);
//       b.Add(opcode::MethodCode::Join, 10, {{"other", u64}}, {{"result", u64}}, joinU64);
//       b.Add(16, "ToBytes", 10, {}, {{"result", bytesType}}, toBytes);
//       return std::move(b).Build();
//     }();
//     return table;
//   }
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "volm/datatypes/fields.h"
#include "volm/opcode/opcode.h"
#include "volm/values/registerset.h"

namespace volm::values {

using MethodRunner = Expected<RegisterSet> (*)(const RegisterSet& inputs);

struct ValueMethod {
  // The special method's name for codes 0 to 10 ("__eq__"), "method(0xb)"
  // for 11 to 15, the method's own name from 16 up ("ToBytes").
  std::string name;
  datatypes::DatatypePtr type;  // the owner type
  opcode::MethodCode code;
  std::uint64_t cost;
  datatypes::FieldsPtr inputs;   // slot 0 "self", then the arguments
  datatypes::FieldsPtr outputs;  // from slot 0
  MethodRunner runner;
};

ValueMethod NewValueMethod(std::string name, datatypes::DatatypePtr type, opcode::MethodCode code,
                           std::uint64_t cost, datatypes::FieldsPtr inputs, datatypes::FieldsPtr outputs,
                           MethodRunner runner);

class MethodTable {
 public:
  // The entry at a code, or nullptr.
  const ValueMethod* operator[](std::uint8_t code) const { return entries_[code].get(); }
  const ValueMethod* Lookup(opcode::MethodCode code) const { return (*this)[static_cast<std::uint8_t>(code)]; }
  // Number of non-empty entries.
  std::size_t Count() const;

  class Builder {
   public:
    explicit Builder(datatypes::DatatypePtr owner) : owner_(std::move(owner)) {}

    // A method named by its code (the special methods 0 to 10).
    Builder& Add(opcode::MethodCode code, std::uint64_t cost, std::vector<datatypes::TypeField> args,
                 std::vector<datatypes::TypeField> outputs, MethodRunner runner);
    // A named method, code 16 and up. Inputs are "self" of the owner type
    // followed by args; an entry already at the code is replaced.
    Builder& Add(std::uint8_t code, std::string name, std::uint64_t cost, std::vector<datatypes::TypeField> args,
                 std::vector<datatypes::TypeField> outputs, MethodRunner runner);
    MethodTable Build() &&;

   private:
    datatypes::DatatypePtr owner_;
    std::array<std::shared_ptr<const ValueMethod>, 256> entries_;
  };

 private:
  std::array<std::shared_ptr<const ValueMethod>, 256> entries_;
};

// A table without entries, for types that have no builtin methods yet.
const MethodTable& EmptyMethodTable();

}  // namespace volm::values
