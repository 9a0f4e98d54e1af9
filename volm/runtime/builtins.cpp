/*
 * Resolves builtin methods by value type and method code, and library builtins by pointer, and
 * runs either under a call frame. A method lookup goes from the type to its constant table, from
 * the table to the method, and then to a wrapper that is made once and shared by all sets.
 * Execution burns the cost inside the new frame and calls the runner only if that succeeds.
 */
#include "volm/runtime/builtins.h"

#include <mutex>
#include <optional>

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

// Must be called while the callee's frame is still on the stack, because the trace is taken here
// and should include that frame. The text comes from the tank, which knows why it refused.
[[gnu::cold]] Exception fuelExhausted(InterpreterEngine& engine) {
  return exception::NewException(exception::BuiltinException::FuelError, std::string(engine.Tank().Refusal()))
      .Traced(engine.GetCalltrace());
}

// A primitive type's or builtin class's constant table, and its place among
// the tables whose methods the program wraps.
struct Owned {
  // Null when the type has no builtin methods; the place means nothing then.
  const values::MethodTable* table = nullptr;
  std::size_t place = 0;
};

// One more than the highest place that tableOf gives, 11. A new table needs a place of its own and
// a larger count here, or the lookup would index past the array.
constexpr std::size_t kTables = 12;

// Each table needs a distinct place: the wrappers kept there are sized and indexed by the first
// table that uses it.
Owned tableOf(const datatypes::Datatype& type) {
  using datatypes::PrimitiveCode;
  const std::int8_t prim = datatypes::PrimitiveCodeOf(type);
  if (prim != datatypes::kNoPrimitive) {
    switch (static_cast<PrimitiveCode>(prim)) {
      case PrimitiveCode::Bool: return {&values::BoolMethods(), 0};
      case PrimitiveCode::Bytes: return {&values::BytesMethods(), 1};
      case PrimitiveCode::String: return {&values::StringMethods(), 2};
      case PrimitiveCode::Address: return {&values::AddressMethods(), 3};
      case PrimitiveCode::U64: return {&values::U64Methods(), 4};
      case PrimitiveCode::I64: return {&values::I64Methods(), 5};
      case PrimitiveCode::U256: return {&values::U256Methods(), 6};
      case PrimitiveCode::I256: return {&values::I256Methods(), 7};
      default: return {};
    }
  }
  // This test must come before the cast below, which is valid only for a builtin class.
  if (type.Kind() != datatypes::Kind::Builtin) return {};
  const std::string_view name = static_cast<const datatypes::Builtin&>(type).Name();
  if (name == "Environment") return {&values::EnvironmentMethods(), 8};
  if (name == "Interaction") return {&values::InteractionMethods(), 9};
  if (name == "LogicContext") return {&values::LogicContextMethods(), 10};
  if (name == "ParticipantContext") return {&values::ParticipantContextMethods(), 11};
  return {};
}

// The engine's methods of one table, each made the first time it is looked
// up; then kept for the rest of the program.
class Wrapped {
 public:
  // The slot number is the method's offset in the table's own array, so the third method gets slot
  // 2. The method must therefore be a reference into that array, not a copy.
  const BuiltinMethod& Get(const values::MethodTable& table, const values::ValueMethod& method) {
    std::call_once(made_, [&] { slots_ = std::make_unique<Slot[]>(table.Count()); });
    Slot& slot = slots_[static_cast<std::size_t>(&method - table.Methods().data())];
    // One flag per slot lets threads make different methods at the same time, while those asking
    // for the same one wait until it is complete.
    std::call_once(slot.once, [&] { slot.method.emplace(table, method); });
    return *slot.method;
  }

 private:
  struct Slot {
    std::once_flag once;
    std::optional<BuiltinMethod> method;
  };

  std::once_flag made_;
  // Allocated once and never resized, so the references that Get returns stay valid.
  std::unique_ptr<Slot[]> slots_;
};

}  // namespace

// Keeps the addresses of the table and the method, so both must outlive the wrapper. The type's
// text is stored because FrameScope hands out a view of it.
BuiltinMethod::BuiltinMethod(const values::MethodTable& table, const values::ValueMethod& method)
    : table_(&table), method_(&method), fields_(table.Fields(method)), scope_(table.Owner()->String()) {}

Expected<RegisterSet> BuiltinMethod::Execute(InterpreterEngine& engine, const RegisterSet& inputs) const {
  return WithFrame(engine, *this,
                   [&]() -> Expected<RegisterSet> {
                     // Burned inside the frame callback, so that a refusal is traced with this
                     // method on the stack and the runner has not started.
                     if (!engine.FuelBurn(method_->cost)) [[unlikely]] return std::unexpected(fuelExhausted(engine));
                     return method_->runner(inputs);
                   });
}

// Works as the method version does, but this runner also receives the engine.
Expected<RegisterSet> Builtin::Execute(InterpreterEngine& engine, const RegisterSet& inputs) const {
  return WithFrame(engine, *this, [&]() -> Expected<RegisterSet> {
    if (!engine.FuelBurn(cost)) [[unlikely]] return std::unexpected(fuelExhausted(engine));
    return runner_(engine, inputs);
  });
}

const BuiltinMethod* BuiltinSet::LookupMethod(const datatypes::Datatype& type, opcode::MethodCode code) const {
  const Owned owned = tableOf(type);
  if (owned.table == nullptr) return nullptr;
  const values::ValueMethod* method = owned.table->Lookup(code);
  if (method == nullptr) return nullptr;
  // Constant-initialised: no guard, nothing made before a method is used.
  static Wrapped wrapped[kTables];
  // The wrapper lives in static storage, so its address does not depend on this set and stays good
  // after the set is gone.
  return &wrapped[owned.place].Get(*owned.table, *method);
}

const Builtin* BuiltinSet::LookupBuiltin(std::uint64_t ptr) const {
  const auto it = library.find(ptr);
  return it == library.end() ? nullptr : it->second.get();
}

BuiltinSet NewBuiltinSet(std::vector<Builtin> library) {
  BuiltinSet set;
  for (Builtin& b : library) {
    const std::uint64_t ptr = b.point;
    // Assigning through the index means that of two entries with the same pointer the later one
    // replaces the earlier.
    set.library[ptr] = std::make_unique<const Builtin>(std::move(b));
  }
  return set;
}

}  // namespace volm::runtime
