#include "volm/runtime/builtins.h"

#include "volm/datatypes/named.h"
#include "volm/runtime/execute.h"
#include "volm/values/int256.h"
#include "volm/values/scalar.h"

namespace volm::runtime {
namespace {

using datatypes::PrimitiveCode;

[[gnu::cold]] Exception fuelExhausted(Engine& engine) {
  return exception::NewException(exception::BuiltinException::FuelError, "fuel exhausted")
      .Traced(engine.GetCalltrace());
}

MethodEntries entriesOf(const values::MethodTable& table) {
  MethodEntries entries;
  for (int code = 0; code < 256; ++code) {
    if (const values::ValueMethod* m = table[static_cast<std::uint8_t>(code)]) {
      entries[code] = std::make_unique<const BuiltinMethod>(*m);
    }
  }
  return entries;
}

datatypes::CallFields callFieldsOf(const values::ValueMethod& m) {
  datatypes::CallFields f;
  if (m.Inputs) f.Inputs = *m.Inputs;
  if (m.Outputs) f.Outputs = *m.Outputs;
  return f;
}

}  // namespace

BuiltinMethod::BuiltinMethod(const values::ValueMethod& m)
    : Fields(callFieldsOf(m)),
      Name(m.Name),
      Cost(m.Cost),
      Code(m.Code),
      Datatype(m.Type),
      runner_(m.Runner),
      scope_(m.Type ? m.Type->String() : std::string("null")) {}

Expected<RegisterSet> BuiltinMethod::Execute(Engine& engine, const RegisterSet& inputs) const {
  return WithFrame(engine, Callframe(scope_, Name, static_cast<std::uint8_t>(Code)),
                   [&]() -> Expected<RegisterSet> {
                     if (!engine.FuelBurn(Cost)) [[unlikely]] return std::unexpected(fuelExhausted(engine));
                     return runner_(inputs);
                   });
}

Expected<RegisterSet> Builtin::Execute(Engine& engine, const RegisterSet& inputs) const {
  return WithFrame(engine, Callframe("builtin", Name, Point), [&]() -> Expected<RegisterSet> {
    if (!engine.FuelBurn(Cost)) [[unlikely]] return std::unexpected(fuelExhausted(engine));
    return runner_(engine, inputs);
  });
}

const BuiltinMethod* BuiltinSet::LookupMethod(const datatypes::Datatype& type, opcode::MethodCode code) const {
  const auto c = static_cast<std::uint8_t>(code);
  const std::int8_t prim = datatypes::PrimitiveCodeOf(type);
  if (prim != datatypes::kNoPrimitive) {
    const MethodEntries* entries = byPrimitive_[static_cast<std::size_t>(prim + 2)];
    return entries ? (*entries)[c].get() : nullptr;
  }
  if (type.Kind() != datatypes::Kind::Builtin) return nullptr;
  const auto it = Classes.find(static_cast<const datatypes::Builtin&>(type).Name());
  return it == Classes.end() ? nullptr : it->second.Methods[c].get();
}

const Builtin* BuiltinSet::LookupBuiltin(std::uint64_t ptr) const {
  const auto it = Library.find(ptr);
  return it == Library.end() ? nullptr : it->second.get();
}

BuiltinSet NewBuiltinSet(std::vector<Builtin> library) {
  BuiltinSet set;
  for (Builtin& b : library) {
    const std::uint64_t ptr = b.Point;
    set.Library[ptr] = std::make_unique<const Builtin>(std::move(b));
  }

  const std::pair<PrimitiveCode, const values::MethodTable*> primitives[] = {
      {PrimitiveCode::Bool, &values::BoolMethods()},
      {PrimitiveCode::U64, &values::U64Methods()},
      {PrimitiveCode::I64, &values::I64Methods()},
      {PrimitiveCode::U256, &values::U256Methods()},
      {PrimitiveCode::I256, &values::I256Methods()},
  };
  for (const auto& [code, table] : primitives) {
    auto [it, _] = set.Methods.emplace(code, entriesOf(*table));
    set.byPrimitive_[static_cast<std::size_t>(static_cast<int>(code) + 2)] = &it->second;
  }
  return set;
}

}  // namespace volm::runtime
