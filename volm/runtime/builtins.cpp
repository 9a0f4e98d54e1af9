#include "volm/runtime/builtins.h"

#include "volm/datatypes/named.h"
#include "volm/runtime/execute.h"
#include "volm/values/address.h"
#include "volm/values/bytes.h"
#include "volm/values/context.h"
#include "volm/values/int256.h"
#include "volm/values/scalar.h"
#include "volm/values/string.h"

namespace volm::runtime {
namespace {

[[gnu::cold]] Exception fuelExhausted(InterpreterEngine& engine) {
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
  if (m.inputs) f.Inputs = *m.inputs;
  if (m.outputs) f.Outputs = *m.outputs;
  return f;
}

}  // namespace

BuiltinMethod::BuiltinMethod(const values::ValueMethod& m)
    : fields(callFieldsOf(m)),
      name(m.name),
      cost(m.cost),
      code(m.code),
      datatype(m.type),
      runner_(m.runner),
      scope_(m.type ? m.type->String() : std::string("null")) {}

Expected<RegisterSet> BuiltinMethod::Execute(InterpreterEngine& engine, const RegisterSet& inputs) const {
  return WithFrame(engine, *this,
                   [&]() -> Expected<RegisterSet> {
                     if (!engine.FuelBurn(cost)) [[unlikely]] return std::unexpected(fuelExhausted(engine));
                     return runner_(inputs);
                   });
}

Expected<RegisterSet> Builtin::Execute(InterpreterEngine& engine, const RegisterSet& inputs) const {
  return WithFrame(engine, *this, [&]() -> Expected<RegisterSet> {
    if (!engine.FuelBurn(cost)) [[unlikely]] return std::unexpected(fuelExhausted(engine));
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
  const auto it = classes.find(static_cast<const datatypes::Builtin&>(type).Name());
  return it == classes.end() ? nullptr : it->second.methods[c].get();
}

const Builtin* BuiltinSet::LookupBuiltin(std::uint64_t ptr) const {
  const auto it = library.find(ptr);
  return it == library.end() ? nullptr : it->second.get();
}

BuiltinSet NewBuiltinSet(std::vector<Builtin> library) {
  BuiltinSet set;
  for (Builtin& b : library) {
    const std::uint64_t ptr = b.point;
    set.library[ptr] = std::make_unique<const Builtin>(std::move(b));
  }

  // Each table is the one a value of the type answers: a zero value for the
  // primitives, an object without a driver for the builtin classes.
  const Register classes[] = {
      Register(values::MakeRef<values::Interaction>()),
      Register(values::MakeRef<values::Environment>()),
      Register(values::MakeRef<values::LogicContext>()),
      Register(values::MakeRef<values::ParticipantContext>()),
  };
  for (const Register& object : classes) {
    const datatypes::DatatypePtr& type = object.Type();
    const auto& name = static_cast<const datatypes::Builtin&>(*type).Name();
    set.classes.emplace(name, BuiltinClass{type, entriesOf(*object.Methods())});
  }

  const Register primitives[] = {
      Register(values::Bool()),        Register(values::NewBytes({})), Register(values::NewString("")),
      Register(values::NewAddress()),  Register(values::U64()),        Register(values::I64()),
      Register(values::NewU256(0)),    Register(values::NewI256(0)),
  };
  for (const Register& zero : primitives) {
    const auto code = static_cast<const datatypes::Primitive&>(*zero.Type()).Code();
    auto [it, _] = set.methods.emplace(code, entriesOf(*zero.Methods()));
    set.byPrimitive_[static_cast<std::size_t>(static_cast<int>(code) + 2)] = &it->second;
  }
  return set;
}

}  // namespace volm::runtime
