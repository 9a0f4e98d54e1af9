/*
 * Turns the compact field lists of the constant method tables into real field tables on request,
 * since datatypes exist only at run time. It also supplies the abort for a malformed table and one
 * shared table without entries.
 */
#include "volm/values/method.h"

#include <string>
#include <vector>

#include "support/invariant.h"

namespace volm::values {

namespace detail {
void BadMethodTable(const char* why) { support::Abort(why); }
}  // namespace detail

namespace {

datatypes::TypeFields makeFields(std::vector<datatypes::TypeField> fields) {
  auto table = datatypes::TypeFields::New(std::move(fields));
  // Cannot fail for a table's own methods, which have at most three inputs and one output.
  support::Check(table.has_value(), "a method table declares more than 256 fields");
  return std::move(*table);
}

}  // namespace

datatypes::DatatypePtr FieldType::Type() const {
  const datatypes::DatatypePtr& elem = datatypes::PrimitiveType(code_);
  return varray_ ? datatypes::NewVarray(elem) : elem;
}

datatypes::CallFields MethodTable::Fields(const ValueMethod& method) const {
  std::vector<datatypes::TypeField> inputs;
  inputs.reserve(method.argCount + 1);
  // Must go in first: runners expect the receiver in slot 0, so args[i] lands in slot i + 1.
  inputs.push_back({"self", Owner()});
  for (std::uint8_t i = 0; i < method.argCount; ++i) {
    inputs.push_back({std::string(method.args[i].name), method.args[i].type.Type()});
  }
  std::vector<datatypes::TypeField> outputs;
  for (std::uint8_t i = 0; i < method.outputCount; ++i) {
    outputs.push_back({std::string(method.outputs[i].name), method.outputs[i].type.Type()});
  }
  return {makeFields(std::move(inputs)), makeFields(std::move(outputs))};
}

const MethodTable& EmptyMethodTable() {
  // With no methods the index stays all zero, so every lookup answers nullptr.
  static constinit const MethodTable kEmpty(OwnerOf<datatypes::PrimitiveCode::Null>, {});
  return kEmpty;
}

}  // namespace volm::values
