/*
 * Runs one callsite of a logic and serves the interpreter while it runs. Call wraps the private
 * call with setup and cleanup; call checks the request, preloads elements, decodes the inputs,
 * executes through Run and encodes the outputs. The getters for routines, constants, types, state
 * fields and class methods share one path: lookupElement checks the kind and loadLogicElement
 * decodes into elements_, which lasts across calls. The interaction and the sender's storage
 * belong to a single call, so Call must drop them and their views before it returns.
 */
#include "volm/volm_engine.h"

#include <algorithm>

#include <fmt/format.h>

#include "support/format.h"
#include "volm/datatypes/codec.h"
#include "volm/datatypes/named.h"
#include "volm/runtime/execute.h"
#include "volm/values/budget.h"
#include "volm/values/decode.h"
#include "zuna/decoder.h"
#include "zuna/document.h"

namespace volm {
namespace {

using exception::BuiltinException;
using exception::Exception;

// The element kinds that loadLogicElement can decode; it refuses an element of any other kind.
constexpr std::string_view kState = "state";
constexpr std::string_view kTypedef = "typedef";
constexpr std::string_view kClass = "class";
constexpr std::string_view kConstant = "constant";
constexpr std::string_view kRoutine = "routine";
constexpr std::string_view kMethod = "method";

// The span borrows the element's bytes, so the element must outlive it. An element without data
// gives an empty span.
std::span<const std::uint8_t> dataOf(const engineio::LogicElement& element) {
  return element.data ? std::span<const std::uint8_t>(*element.data) : std::span<const std::uint8_t>();
}

template <class T>
support::Result<T> decodeAs(std::span<const std::uint8_t> data) {
  T value;
  if (auto st = zuna::Dezunarize(value, data); !st) return std::unexpected(std::move(st.error()));
  return value;
}

}  // namespace

// --- adapters ---------------------------------------------------------------

support::Bytes IxnView::Calldata() { return inner_ ? inner_->Calldata() : support::Bytes(); }
std::string IxnView::Callsite() { return inner_ ? inner_->Callsite() : std::string(); }
std::uint64_t IxnView::FuelLimit() { return inner_ ? inner_->FuelLimit() : 0; }
support::BigInt IxnView::FuelPrice() { return inner_ ? inner_->FuelPrice() : support::BigInt(0); }
std::string IxnView::Kind() { return inner_ ? inner_->IxnType().String() : std::string(); }

// --- engine -----------------------------------------------------------------

VolmEngine::VolmEngine(std::shared_ptr<const RuntimeTables> tables, std::shared_ptr<drivers::Cryptography> crypto,
                       std::uint64_t fuel, std::shared_ptr<const engineio::Logic> logic,
                       std::shared_ptr<engineio::CtxDriver> persistent,
                       std::shared_ptr<const engineio::EnvDriver> environment)
    : runtime::InterpreterEngine(tables->instructs, fueltank_, callstack_),
      tables_(std::move(tables)),
      crypto_(std::move(crypto)),
      fueltank_(fuel),
      logic_(std::move(logic)),
      persistent_(std::move(persistent)),
      environment_(std::move(environment)) {}

support::Result<std::shared_ptr<engineio::CallResult>> VolmEngine::Call(
    const engineio::IxnDriver& ixn, std::span<const std::shared_ptr<engineio::CtxDriver>> participants) {
  // Each call starts from an empty stack holding its root frame, and lets go
  // of the call's drivers on every way out.
  while (callstack_.Depth() > 0) callstack_.Pop();
  // Inputs are built before the routine runs, so an exception from that step is traced while this
  // root frame is the only one pushed here.
  callstack_.Push(runtime::Callframe("runtime", "root", 0));
  auto result = call(ixn, participants);
  while (callstack_.Depth() > 0) callstack_.Pop();
  // Detaching comes before the reset because it needs the pointer. The reset alone would not do:
  // another holder of the view would keep a raw pointer to an interaction owned by the caller.
  if (ixnView_) ixnView_->Detach();
  ixnView_.reset();
  senderView_.reset();
  interaction_ = nullptr;
  sephemeral_.reset();
  return result;
}

support::Result<std::shared_ptr<engineio::CallResult>> VolmEngine::call(
    const engineio::IxnDriver& ixn, std::span<const std::shared_ptr<engineio::CtxDriver>> participants) {
  const std::string name = ixn.Callsite();
  const std::optional<engineio::Callsite> callsite = logic_->GetCallsite(name);
  if (!callsite) return support::Failf("callsite '{}' does not exist", name);

  // GetIxnDriver builds its view from this pointer, so it has to be set before the routine runs.
  // The early returns below may leave it set, since Call clears it afterwards.
  interaction_ = &ixn;
  const std::string ixnType = ixn.IxnType().String();
  // Each supported callsite kind goes with exactly one interaction type: an invokable callsite
  // with IxLogicInvoke, a deployer callsite with IxLogicDeploy. A kind other than these two is
  // refused whatever the interaction.
  if (callsite->kind == engineio::InvokableCallsite) {
    if (ixnType != "IxLogicInvoke") {
      return support::Failf("callsite kind '{}' is not appropriate for IxLogicInvoke", callsite->kind.String());
    }
  } else if (callsite->kind == engineio::DeployerCallsite) {
    if (ixnType != "IxLogicDeploy") {
      return support::Failf("callsite kind '{}' is not appropriate for IxLogicDeploy", callsite->kind.String());
    }
  } else {
    return support::Failf("unsupported callsite kind '{}'", callsite->kind.String());
  }
  // Exactly one driver is accepted, so two are refused as well as none. The test also makes the
  // access to participants[0] below valid.
  if (participants.size() != 1) {
    return support::Failf("insufficient context drivers for {} call (needs 1)", callsite->kind.String());
  }
  sephemeral_ = participants[0];

  // Loads the callsite's element and then its dependencies, so that a missing or malformed one
  // fails the request before any input is read. A callsite at 5 with dependencies 2 and 3 loads 5,
  // 2, 3. The lambda lets the loop stop with one status.
  if (auto st = [&]() -> support::Status {
        std::vector<std::uint64_t> ptrs{callsite->ptr};
        for (std::uint64_t dep : logic_->GetElementDeps(callsite->ptr)) ptrs.push_back(dep);
        for (std::uint64_t ptr : ptrs) {
          // Elements decoded by an earlier call on this engine are still cached and need no second
          // fetch from the logic.
          if (elements_.contains(ptr)) continue;
          const std::optional<engineio::LogicElement> element = logic_->GetElement(ptr);
          if (!element) return support::Failf("missing element {:#x}", ptr);
          if (auto loaded = loadLogicElement(ptr, *element); !loaded) {
            return support::Failf("malformed element {:#x}: {}", ptr, loaded.error().Message());
          }
        }
        return {};
      }();
      !st) {
    return std::unexpected(std::move(st.error()));
  }

  // The preload accepts every loadable kind, so a callsite that points at a constant, say, is
  // caught only here. The pointer refers into elements_ and stays valid while the run loads
  // further elements.
  auto routine = GetRoutine(callsite->ptr);
  if (!routine) return support::Failf("routine not found for callsite: {}", routine.error().Message());

  // The document is present from the start. Empty call data skips the decoding and leaves it
  // without entries, so NewRegisterSet still receives a document rather than an empty optional.
  std::optional<zuna::Document> calldata(std::in_place);
  if (const support::Bytes data = ixn.Calldata(); !data.empty()) {
    if (auto st = zuna::Dezunarize(*calldata, data); !st) {
      return support::Failf("could not decode calldata into zuna document: {}", st.error().Message());
    }
  }

  // Everything the call makes, from its inputs to its outputs' encoding,
  // counts against one memory budget.
  values::MemoryBudget memory;
  auto inputs = values::NewRegisterSet((*routine)->fields.Inputs, calldata);
  if (!inputs) {
    // From here on a failure is a CallOutcome with error data and the fuel consumed, no longer an
    // error of Call.
    return ErrResult(
        exception::NewExceptionf(BuiltinException::InitError, "invalid inputs: {}", inputs.error().Message())
            .Traced(GetCalltrace()));
  }

  auto outputs = Run(**routine, *inputs);
  if (!outputs) return ErrResult(outputs.error());

  zuna::Document document;
  std::uint8_t slot = 0;
  for (const datatypes::TypeField* field : (*routine)->fields.Outputs.Iter()) {
    if (outputs->Has(slot)) {
      const values::Register& value = outputs->Get(slot);
      // Room is reserved before Data() builds the bytes, so an output that does not fit the budget
      // is refused before it is encoded. The outputs already placed in the document are then
      // dropped with it.
      if (auto room = values::ReserveData(value); !room) return ErrResult(room.error().Traced(GetCalltrace()));
      document.SetRaw(field->Name, zuna::Raw(std::span<const std::uint8_t>(value.Data())));
    }
    // The slot advances for missing outputs too, because it is the field's position in Outputs.
    // With fields a, b, c and nothing in slot 1, the document gets a from slot 0 and c from slot
    // 2.
    ++slot;
  }
  return OkResult(document);
}

runtime::Expected<runtime::RegisterSet> VolmEngine::Run(const runtime::Executable& callee,
                                                        const runtime::RegisterSet& inputs) {
  if (auto in = runtime::CheckInputs(*this, callee, inputs); !in) [[unlikely]] return exception::Raise(in.error());
  auto outputs = callee.Execute(*this, inputs);
  // A callee that raised has no outputs to check, so its exception is returned before
  // CheckOutputs.
  if (!outputs) return outputs;
  if (auto out = runtime::CheckOutputs(*this, callee, *outputs); !out) [[unlikely]] {
    return exception::Raise(out.error());
  }
  return outputs;
}

std::shared_ptr<CallOutcome> VolmEngine::OkResult(const zuna::Document& outputs) const {
  return std::make_shared<CallOutcome>(fueltank_.Consumed(), outputs.Bytes(), support::Bytes());
}

// CallOutcome::Ok looks only at whether the error data is empty, so the exception's bytes are what
// mark this result as failed.
std::shared_ptr<CallOutcome> VolmEngine::ErrResult(const Exception& e) const {
  return std::make_shared<CallOutcome>(fueltank_.Consumed(), support::Bytes(), e.Bytes());
}

// --- elements ---------------------------------------------------------------

support::Status VolmEngine::loadLogicElement(std::uint64_t ptr, const engineio::LogicElement& element) {
  if (elements_.contains(ptr)) return {};
  const std::span<const std::uint8_t> data = dataOf(element);
  // Every element's data is a pack, except a state without fields, which is
  // written as null. The decoders read a null pack as an empty record, so a
  // damaged routine would otherwise run as one without instructions.
  const bool packed = element.kind == kTypedef || element.kind == kClass || element.kind == kConstant ||
                      element.kind == kRoutine || element.kind == kMethod;
  if (packed) {
    // The wire type is the low four bits of the first byte, so 0x5e gives 0x0e. Empty data is
    // treated as type 0, and the message then says "empty" instead of naming a type.
    const zuna::WireType wire(data.empty() ? 0 : data[0] & 0x0f);
    if (wire != zuna::WirePack) {
      return support::Failf("cannot load element [{:#x}] into engine: {} data is not a pack: {}", ptr, element.kind,
                            data.empty() ? std::string_view("empty") : wire.String());
    }
  }
  // The kind decides which alternative the variant holds: state gives fields, typedef and class
  // give a datatype, and constant, routine and method give their own types. The getters call
  // std::get on the strength of the kind alone, so a new kind needs its branch here and its getter
  // to agree.
  Cached cached{element.kind, {}};
  if (element.kind == kState) {
    auto fields = decodeAs<datatypes::TypeFields>(data);
    if (!fields) return std::unexpected(std::move(fields.error()));
    cached.value = std::make_shared<const datatypes::TypeFields>(std::move(*fields));
  } else if (element.kind == kTypedef || element.kind == kClass) {
    auto type = datatypes::Decode(data);
    if (!type) return std::unexpected(std::move(type.error()));
    cached.value = std::move(*type);
  } else if (element.kind == kConstant) {
    auto constant = runtime::DecodeConstant(data);
    if (!constant) return std::unexpected(std::move(constant.error()));
    cached.value = std::move(*constant);
  } else if (element.kind == kRoutine) {
    auto routine = runtime::DecodeRoutine(data);
    if (!routine) return std::unexpected(std::move(routine.error()));
    cached.value = std::move(*routine);
  } else if (element.kind == kMethod) {
    auto method = runtime::DecodeRoutineMethod(data);
    if (!method) return std::unexpected(std::move(method.error()));
    cached.value = std::move(*method);
  } else {
    return support::Failf("cannot load element [{:#x}] into engine: invalid element kind: {}", ptr,
                          support::QuoteValue(element.kind, ""));
  }
  // Only a fully decoded element reaches the cache. A failed decode returns earlier and leaves no
  // entry, so a later lookup tries the element again.
  elements_.emplace(ptr, std::move(cached));
  return {};
}

// The list of kinds must not be empty, since the error messages read its first entry. Only that
// entry is named: GetTypedef on a routine reports "not 'typedef'" although a class would do as
// well.
support::Result<const VolmEngine::Cached*> VolmEngine::lookupElement(std::uint64_t ptr,
                                                                     std::initializer_list<std::string_view> kinds) {
  auto it = elements_.find(ptr);
  if (it == elements_.end()) {
    const std::optional<engineio::LogicElement> element = logic_->GetElement(ptr);
    if (!element) return support::Failf("could not find element at {:#x}", ptr);
    // The kind is checked before decoding: the data of another kind is
    // never read as this one.
    if (std::find(kinds.begin(), kinds.end(), element->kind) == kinds.end()) {
      return support::Failf("element at {:#x} is a {} element, not '{}'", ptr, support::QuoteValue(element->kind),
                            *kinds.begin());
    }
    if (auto st = loadLogicElement(ptr, *element); !st) return std::unexpected(std::move(st.error()));
    it = elements_.find(ptr);
  }
  const Cached& cached = it->second;
  // This check is for elements that were cached earlier, perhaps under another kind: asking for a
  // routine where a constant is cached ends here, before std::get could throw.
  if (std::find(kinds.begin(), kinds.end(), cached.kind) == kinds.end()) {
    return support::Failf("element at {:#x} is a {} element, not '{}'", ptr, support::QuoteValue(cached.kind),
                          *kinds.begin());
  }
  return &cached;
}

support::Result<const runtime::Routine*> VolmEngine::GetRoutine(std::uint64_t ptr) {
  auto cached = lookupElement(ptr, {kRoutine});
  if (!cached) return std::unexpected(std::move(cached.error()));
  return &std::get<runtime::Routine>((*cached)->value);
}

support::Result<const runtime::Constant*> VolmEngine::GetConstant(std::uint64_t ptr) {
  auto cached = lookupElement(ptr, {kConstant});
  if (!cached) return std::unexpected(std::move(cached.error()));
  return &std::get<runtime::Constant>((*cached)->value);
}

support::Result<datatypes::DatatypePtr> VolmEngine::GetTypedef(std::uint64_t ptr) {
  auto cached = lookupElement(ptr, {kTypedef, kClass});
  if (!cached) return std::unexpected(std::move(cached.error()));
  return std::get<datatypes::DatatypePtr>((*cached)->value);
}

// Null covers both a logic without persistent state and a state element that could not be looked
// up; the cause of a failed lookup is not passed on.
datatypes::FieldsPtr VolmEngine::GetPersistentStateFields() {
  const std::optional<std::uint64_t> ptr = logic_->PersistentState();
  if (!ptr) return nullptr;
  auto cached = lookupElement(*ptr, {kState});
  if (!cached) return nullptr;
  return std::get<datatypes::FieldsPtr>((*cached)->value);
}

// A class maps method codes to element pointers, so its methods are loaded from the logic like
// other elements; other types use the shared builtin table. A class without the code gives null
// and does not fall back to that table. Null also results when the method's element cannot be
// loaded.
const runtime::Method* VolmEngine::LookupMethod(const datatypes::DatatypePtr& type, opcode::MethodCode code) {
  if (type->Kind() != datatypes::Kind::Class) return tables_->builtins.LookupMethod(*type, code);
  const auto& methods = static_cast<const datatypes::Class&>(*type).Methods();
  const auto entry = methods.find(code);
  if (entry == methods.end()) return nullptr;
  auto cached = lookupElement(entry->second, {kMethod});
  if (!cached) return nullptr;
  return &std::get<runtime::RoutineMethod>((*cached)->value);
}

// --- drivers ----------------------------------------------------------------

std::shared_ptr<drivers::Environment> VolmEngine::GetEnvDriver() {
  if (!environment_) return nullptr;
  // The environment is fixed when the engine is built, so one view serves all its calls.
  if (!envView_) envView_ = std::make_shared<EnvView>(environment_);
  return envView_;
}

std::shared_ptr<drivers::Interaction> VolmEngine::GetIxnDriver() {
  // The view is kept in ixnView_ so that Call can detach it when the call ends.
  if (!ixnView_) ixnView_ = std::make_shared<IxnView>(interaction_);
  return ixnView_;
}

std::shared_ptr<drivers::Context> VolmEngine::GetPersistentDriver() {
  if (!persistent_) return nullptr;
  if (!persistentView_) persistentView_ = std::make_shared<CtxView>(persistent_);
  return persistentView_;
}

std::shared_ptr<drivers::Context> VolmEngine::GetSenderEphemeralDriver() {
  if (!sephemeral_) return nullptr;
  // Call drops this view together with sephemeral_. If it were kept, the next call would reach the
  // previous sender's storage through it.
  if (!senderView_) senderView_ = std::make_shared<CtxView>(sephemeral_);
  return senderView_;
}

}  // namespace volm
