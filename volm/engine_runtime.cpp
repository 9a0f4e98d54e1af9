/*
 * Gives every engine of one runtime the same read-only tables and stands as a gate in front of the
 * compiler, the decoders and the engine constructor. Methods that take a logic test its engine
 * kind before they look inside it, and a failure at any step comes back as an error result.
 * GetCallEncoder and ValidateCalldata both go from callsite to element to decoded routine; the
 * first builds an encoder from the routine's fields, the second tests calldata against them. The
 * cryptography driver has a setter, so it must be in place before the engines that need it are
 * spawned.
 */
#include "volm/engine_runtime.h"

#include <fmt/format.h>

#include "depgraph/depgraph.h"
#include "engineio/registry.h"
#include "support/format.h"
#include "volm/callencoder.h"
#include "volm/compiler.h"
#include "volm/elements.h"
#include "volm/runtime/interpreter.h"
#include "volm/runtime/library.h"
#include "volm/values/decode.h"
#include "zuna/decoder.h"
#include "zuna/document.h"

namespace volm {

const std::string Version = fmt::format("{}.{}.{}", 0, 1, 6);
// Both strings are built at program start in the order written, so this one must stay below
// Version. Static initializers in other source files cannot count on either being filled yet.
const std::string VersionWithMeta = Version + "-stable";

namespace {

// The tables are filled through a mutable pointer and handed out as pointer to const, so those who
// share them later can only read them.
std::shared_ptr<const RuntimeTables> newTables() {
  auto tables = std::make_shared<RuntimeTables>();
  tables->instructs = runtime::NewInstructionSet();
  tables->builtins = runtime::NewBuiltinSet(runtime::StandardLibrary());
  return tables;
}

std::shared_ptr<drivers::Cryptography> cryptoView(std::shared_ptr<const engineio::CryptoDriver> driver) {
  // No driver stays a null pointer instead of becoming a view around nothing, so a null test on
  // crypto_ still tells whether there is one.
  if (!driver) return nullptr;
  return std::make_shared<CryptoView>(std::move(driver));
}

}  // namespace

Runtime::Runtime() : tables_(newTables()) {}

Runtime NewRuntime() {
  Runtime rt;
  rt.SetCryptoDriver(engineio::FetchCryptoDriver(kEngineKind));
  return rt;
}

// Only the pointer is replaced, and without a lock, so a call must not overlap a Spawn on another
// thread.
void Runtime::SetCryptoDriver(std::shared_ptr<const engineio::CryptoDriver> driver) {
  crypto_ = cryptoView(std::move(driver));
}

engineio::CompileResult Runtime::CompileManifest(std::uint64_t fuel, const engineio::Manifest& manifest) const {
  // The handler table is lent by address and belongs to tables_, so the pointer is good only while
  // some owner of the tables lives.
  return volm::CompileManifest(fuel, manifest, &tables_->instructs);
}

support::Result<std::shared_ptr<engineio::DependencyDriver>> Runtime::DecodeDependencyDriver(
    std::span<const std::uint8_t> data, engineio::Encoding encoding) const {
  // Either decoder fills this local graph in place. When one fails, the error is returned instead,
  // so the caller never receives a half-read graph.
  auto graph = std::make_shared<depgraph::DependencyGraph>();
  switch (encoding) {
    case engineio::Encoding::ZUNA: {
      auto d = zuna::NewDezunarizer(data);
      if (!d) return std::unexpected(std::move(d.error()));
      if (auto st = graph->Dezunarize(*d); !st) return std::unexpected(std::move(st.error()));
      return graph;
    }
    case engineio::Encoding::JSON: {
      // The view covers the caller's bytes without copying them. Its length is explicit, so the
      // data needs no terminating zero.
      const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
      if (auto st = graph->UnmarshalJSON(text); !st) return std::unexpected(std::move(st.error()));
      return graph;
    }
    // This also catches values cast from outside the enumeration, which would otherwise run off
    // the end of the function.
    default:
      return support::Fail("unsupported encoding format for dep driver");
  }
}

support::Result<std::shared_ptr<engineio::ErrorResult>> Runtime::DecodeErrorResult(
    std::span<const std::uint8_t> data) const {
  auto e = exception::Exception::Decode(data);
  if (!e) return std::unexpected(std::move(e.error()));
  // Every exception raised has a class; data without one (null, a call's
  // document) is no error data, and would print as an empty exception.
  if (e->Class().empty()) return support::Fail("not error data: it holds no exception class");
  return std::make_shared<DecodedError>(std::move(*e));
}

support::Result<std::shared_ptr<engineio::CallEncoder>> Runtime::GetCallEncoder(const engineio::Callsite& callsite,
                                                                                const engineio::Logic& logic) const {
  if (logic.Engine() != kEngineKind) return support::Fail("incompatible logic for runtime: VOLM");
  const std::optional<engineio::LogicElement> element = logic.GetElement(callsite.ptr);
  if (!element) return support::Failf("cannot find logic element for ptr '{}'", callsite.ptr);
  if (element->kind != "routine") {
    return support::Failf("cannot generate CallEncode for {} element", support::QuoteValue(element->kind));
  }
  // An element without data is decoded as an empty span, so the pointer is never followed when
  // null and the decoder decides what empty input means. The span borrows from element, which must
  // stay alive through the decoding.
  auto routine = runtime::DecodeRoutine(element->data ? std::span<const std::uint8_t>(*element->data)
                                                      : std::span<const std::uint8_t>());
  if (!routine) return support::Fail(routine.error().Wrap("could not decode 'routine' element into Routine"));
  // The routine is a local that nothing reads afterwards, so its field lists can be moved out
  // instead of copied.
  return std::make_shared<CallEncoder>(std::move(routine->fields.Inputs), std::move(routine->fields.Outputs));
}

std::optional<engineio::ManifestElementGenerator> Runtime::GetElementGenerator(std::string_view kind) const {
  // The volm:: prefix picks the free function. Without it the name would find this method, which
  // would call itself without end.
  return volm::GetElementGenerator(kind);
}

support::Result<std::unique_ptr<volm::VolmEngine>> Runtime::Spawn(
    std::uint64_t fuel, std::shared_ptr<const engineio::Logic> logic, std::shared_ptr<engineio::CtxDriver> ctx,
    std::shared_ptr<const engineio::EnvDriver> env) const {
  // The null test must come first, because the kind test and the ID tests below follow the
  // pointer.
  if (!logic || logic->Engine() != kEngineKind) return support::Fail("incompatible logic driver: not a VOLM logic");
  // Without the account's storage no engine could check or reach it.
  if (!ctx) return support::Fail("incompatible context driver for logic: no context driver");
  // The IDs are compared by their text. The address is tested separately below, since the context
  // driver reports it through a call of its own.
  if (logic->LogicID().String() != ctx->LogicID().String()) {
    return support::Fail("incompatible context driver for logic: logic ID is not equal");
  }
  if (logic->LogicID().Address32() != ctx->Address()) {
    return support::Fail("incompatible context driver for logic: address does not match");
  }
  // env is passed on untested, so a null one reaches the engine. crypto_ is whatever driver is set
  // at this moment, possibly none.
  return std::make_unique<volm::VolmEngine>(tables_, crypto_, fuel, std::move(logic), std::move(ctx), std::move(env));
}

support::Result<std::unique_ptr<engineio::EngineInstance>> Runtime::SpawnEngine(
    std::uint64_t fuel, std::shared_ptr<const engineio::Logic> logic, std::shared_ptr<engineio::CtxDriver> ctx,
    std::shared_ptr<const engineio::EnvDriver> env) const {
  auto engine = Spawn(fuel, std::move(logic), std::move(ctx), std::move(env));
  if (!engine) return std::unexpected(std::move(engine.error()));
  // Ownership moves from the concrete pointer to one of the interface type; errors from Spawn pass
  // through unchanged.
  return std::unique_ptr<engineio::EngineInstance>(std::move(*engine));
}

// Goes from the callsite's name to its kind, then to its element, routine and input fields, and
// stops at the first mismatch. An interaction whose type does not fit the callsite is therefore
// refused before any element is fetched or decoded.
support::Status Runtime::ValidateCalldata(const engineio::Logic& logic, const engineio::IxnDriver& ixn) const {
  if (logic.Engine() != kEngineKind) return support::Fail("incompatible logic driver: not a VOLM logic");
  const std::string name = ixn.Callsite();
  const std::optional<engineio::Callsite> callsite = logic.GetCallsite(name);
  if (!callsite) return support::Failf("invalid callsite '{}': does not exist", name);
  const std::string ixnType = ixn.IxnType().String();
  if (callsite->kind == engineio::InvokableCallsite) {
    // The message names the type the callsite wants, not the one it got: an invokable callsite
    // reached by IxLogicDeploy is reported as invalid for IxnLogicInvoke.
    if (ixnType != "IxLogicInvoke") return support::Failf("invalid callsite '{}' for IxnLogicInvoke", name);
  } else if (callsite->kind == engineio::DeployerCallsite) {
    if (ixnType != "IxLogicDeploy") return support::Failf("invalid callsite '{}' for IxnLogicDeploy", name);
  } else {
    // Local callsites are not called from outside either; the compiler never
    // makes one, but a stored logic is outside input.
    return support::Failf("unsupported callsite kind '{}' for callsite '{}'", callsite->kind.String(), name);
  }
  const std::optional<engineio::LogicElement> element = logic.GetElement(callsite->ptr);
  if (!element) return support::Failf("could not fetch element for callsite '{}'", name);
  // Another kind's data is never read as a routine.
  if (element->kind != "routine") {
    return support::Failf("could not decode element into routine: {} element", support::QuoteValue(element->kind));
  }
  auto routine = runtime::DecodeRoutine(element->data ? std::span<const std::uint8_t>(*element->data)
                                                      : std::span<const std::uint8_t>());
  if (!routine) return support::Fail(routine.error().Wrap("could not decode element into routine"));
  // Built engaged, so empty calldata is tested as a document without fields rather than as no
  // document at all.
  std::optional<zuna::Document> calldata(std::in_place);
  if (const support::Bytes data = ixn.Calldata(); !data.empty()) {
    if (auto st = zuna::Dezunarize(*calldata, data); !st) {
      return support::Fail(st.error().Wrap("could not decode calldata into zuna document"));
    }
  }
  // The register set is built only to learn whether the inputs fit the routine's fields, and is
  // dropped once the test is done.
  if (auto inputs = values::NewRegisterSet(routine->fields.Inputs, calldata); !inputs) {
    return support::Failf("invalid calldata for callsite '{}': {}", name, inputs.error().Message());
  }
  return {};
}

}  // namespace volm
