#include "volm/values/method.h"

#include "support/invariant.h"

namespace volm::values {
namespace {

datatypes::FieldsPtr MakeFields(std::vector<datatypes::TypeField> fields) {
  auto table = datatypes::NewFields(std::move(fields));
  support::Check(table.has_value(), "a method table declares more than 256 fields");
  return std::move(*table);
}

}  // namespace

ValueMethod NewValueMethod(std::string name, datatypes::DatatypePtr type, opcode::MethodCode code,
                           std::uint64_t cost, datatypes::FieldsPtr inputs, datatypes::FieldsPtr outputs,
                           MethodRunner runner) {
  return ValueMethod{std::move(name), std::move(type), code, cost, std::move(inputs), std::move(outputs), runner};
}

std::size_t MethodTable::Count() const {
  std::size_t n = 0;
  for (const auto& e : entries_) n += e != nullptr;
  return n;
}

MethodTable::Builder& MethodTable::Builder::Add(opcode::MethodCode code, std::uint64_t cost,
                                                std::vector<datatypes::TypeField> args,
                                                std::vector<datatypes::TypeField> outputs, MethodRunner runner) {
  return Add(static_cast<std::uint8_t>(code), opcode::String(code), cost, std::move(args), std::move(outputs),
             runner);
}

MethodTable::Builder& MethodTable::Builder::Add(std::uint8_t code, std::string name, std::uint64_t cost,
                                                std::vector<datatypes::TypeField> args,
                                                std::vector<datatypes::TypeField> outputs, MethodRunner runner) {
  std::vector<datatypes::TypeField> inputs;
  inputs.reserve(args.size() + 1);
  inputs.push_back({"self", owner_});
  for (auto& a : args) inputs.push_back(std::move(a));
  entries_[code] = std::make_shared<const ValueMethod>(
      NewValueMethod(std::move(name), owner_, static_cast<opcode::MethodCode>(code), cost,
                     MakeFields(std::move(inputs)), MakeFields(std::move(outputs)), runner));
  return *this;
}

MethodTable MethodTable::Builder::Build() && {
  MethodTable t;
  t.entries_ = std::move(entries_);
  return t;
}

const MethodTable& EmptyMethodTable() {
  static const MethodTable kEmpty;
  return kEmpty;
}

}  // namespace volm::values
