/*
 * Builds a logic object from a compiled descriptor, answers lookups on it, and converts it to and
 * from ZUNA bytes and JSON. Both decoders fill a temporary object and move it into place at the
 * end, so a failed decode leaves the target unchanged. The dependency graph has no fixed form
 * here: the engine runtime named by the engine kind decodes it, which is why the kind must be read
 * before the graph. The asset and interactive flags are not fields but are read out of the logic's
 * identifier.
 */
#include "state/logic.h"

#include <utility>

#include "engineio/registry.h"
#include "zuna/zuna.h"

namespace state {

namespace {

using engineio::Json;
using engineio::ReadMember;

// The runtime that rebuilds the dependency graph of a logic of kind.
support::Result<std::shared_ptr<const engineio::EngineRuntime>> runtimeOf(const engineio::EngineKind& kind) {
  // A kind with no runtime behind it comes back as a null pointer, turned here into an error so
  // that callers can dereference the result.
  auto runtime = engineio::FetchEngineRuntime(kind);
  if (!runtime) return support::Fail(ErrUnidentifiedRuntime);
  return runtime;
}

// Shared by both decoders, which differ in the encoding they pass. Lookup and decoding errors are
// handed on as they are.
support::Result<std::shared_ptr<engineio::DependencyDriver>> decodeDependencies(const engineio::EngineKind& kind,
                                                                                std::span<const std::uint8_t> data,
                                                                                engineio::Encoding encoding) {
  auto runtime = runtimeOf(kind);
  if (!runtime) return std::unexpected(std::move(runtime.error()));
  auto driver = (*runtime)->DecodeDependencyDriver(data, encoding);
  if (!driver) return std::unexpected(std::move(driver.error()));
  // A decode can succeed and still yield a null driver. Refusing it here means an object filled by
  // either decoder has a graph to call.
  if (!*driver) return support::Fail("engine runtime gave no dependency driver");
  return std::move(*driver);
}

// A stored identifier must decode, or its flags could not be read later.
support::Status checkID(const common::LogicID& id) {
  // The outcome alone matters; the decoded identifier is dropped and decoded again when a flag is
  // asked for.
  auto identifier = id.Identifier();
  if (!identifier) return std::unexpected(std::move(identifier.error()));
  return {};
}

// The identifier flags of a logic, when its identifier decodes.
template <class F>
bool flag(const common::LogicID& id, F get) {
  // An identifier that does not decode gives false, so false alone does not prove that the
  // identifier was readable.
  auto identifier = id.Identifier();
  return identifier && get(**identifier);
}

}  // namespace

LogicObject NewLogicObject(const engineio::LogicDescriptor& descriptor, const common::Address& address) {
  LogicObject logic;
  // The descriptor's interactive setting goes into the identifier and nowhere else, so
  // IsInteractive has to decode it from there.
  logic.id = common::NewLogicIDv0(descriptor.ctxState.Persistent(), descriptor.ctxState.Ephemeral(),
                                  descriptor.interactive, false, 0, address);
  logic.engineKind = descriptor.engine;
  logic.manifestHash = common::Hash(descriptor.manifestHash);
  logic.sealed = false;
  logic.stateMatrix = descriptor.ctxState;
  logic.dependencies = descriptor.dependency;
  logic.elements = descriptor.elements;
  logic.callsites = descriptor.callsites;
  logic.classdefs = descriptor.classdefs;
  return logic;
}

std::optional<std::uint64_t> LogicObject::EphemeralState() const { return stateMatrix.Get(engineio::EphemeralState); }

std::optional<std::uint64_t> LogicObject::PersistentState() const { return stateMatrix.Get(engineio::PersistentState); }

std::optional<engineio::Callsite> LogicObject::GetCallsite(std::string_view name) const {
  // Returns a copy of the entry, not a reference: changing the result does not change the logic.
  const auto it = callsites.find(std::string(name));
  if (it == callsites.end()) return std::nullopt;
  return it->second;
}

std::optional<engineio::Classdef> LogicObject::GetClassdef(std::string_view name) const {
  const auto it = classdefs.find(std::string(name));
  if (it == classdefs.end()) return std::nullopt;
  return it->second;
}

std::optional<engineio::LogicElement> LogicObject::GetElement(std::uint64_t ptr) const {
  const auto it = elements.find(ptr);
  if (it == elements.end()) return std::nullopt;
  return it->second;
}

std::vector<std::uint64_t> LogicObject::GetElementDeps(std::uint64_t ptr) const {
  // An object that was never filled may have no graph; that reads as an empty list rather than an
  // error.
  if (!dependencies) return {};
  return dependencies->Dependencies(ptr);
}

bool LogicObject::IsAssetLogic() const {
  return flag(id, [](const common::LogicIdentifier& i) { return i.AssetLogic(); });
}

bool LogicObject::IsInteractive() const {
  return flag(id, [](const common::LogicIdentifier& i) { return i.Interactive(); });
}

// The order of these nine writes is the wire format, and Dezunarize reads them back in the same
// order. Moving, adding or dropping one breaks data already stored unless both sides change. The
// engine kind has to stay ahead of the dependencies. On an error, the fields before the failing
// one have already been written to z.
support::Status LogicObject::Zunarize(zuna::Zunarizer& z) const {
  z.ZunarizeString(id.String());
  z.ZunarizeString(engineKind);
  z.ZunarizeBytes(manifestHash.Array());
  z.ZunarizeBool(sealed);
  if (auto st = z.Zunarize(stateMatrix); !st) return st;
  if (auto st = z.Zunarize(dependencies); !st) return st;
  if (auto st = z.Zunarize(elements); !st) return st;
  if (auto st = z.Zunarize(callsites); !st) return st;
  return z.Zunarize(classdefs);
}

support::Status LogicObject::Dezunarize(zuna::Dezunarizer& d) {
  auto pack = d.DezunarizePacked();
  if (!pack) {
    // A null pack counts as success and leaves the object with whatever it held before, not reset
    // to defaults.
    if (pack.error().Is(zuna::ErrNullPack)) return {};
    return std::unexpected(std::move(pack.error()));
  }
  zuna::Dezunarizer& p = *pack;
  LogicObject tmp;
  std::string id;
  if (auto st = p.Dezunarize(id); !st) return st;
  tmp.id = common::LogicID(std::move(id));
  // Checked before the remaining fields, so a bad identifier is reported ahead of errors in them.
  if (auto st = checkID(tmp.id); !st) return st;
  if (auto st = p.Dezunarize(tmp.engineKind); !st) return st;
  support::Bytes32 hash{};
  if (auto st = p.Dezunarize(hash); !st) return st;
  tmp.manifestHash = common::Hash(hash);
  if (auto st = p.Dezunarize(tmp.sealed); !st) return st;
  if (auto st = p.Dezunarize(tmp.stateMatrix); !st) return st;
  // Taken as a still encoded value, because its layout belongs to the engine; the runtime for
  // tmp.engineKind decodes the span just below.
  auto deps = p.DezunarizeAny();
  if (!deps) return std::unexpected(std::move(deps.error()));
  auto driver = decodeDependencies(tmp.engineKind, deps->Span(), engineio::Encoding::ZUNA);
  if (!driver) return std::unexpected(std::move(driver.error()));
  tmp.dependencies = std::move(*driver);
  if (auto st = p.Dezunarize(tmp.elements); !st) return st;
  if (auto st = p.Dezunarize(tmp.callsites); !st) return st;
  if (auto st = p.Dezunarize(tmp.classdefs); !st) return st;
  *this = std::move(tmp);
  return {};
}

support::Result<support::Bytes> LogicObject::Bytes() const {
  return support::WrapErr(zuna::Zunarize(*this), "failed to zunarize logic object");
}

support::Status LogicObject::FromBytes(std::span<const std::uint8_t> data) {
  // The hook runs on this object itself, so a null encoding leaves it as
  // it is.
  auto d = zuna::NewDezunarizer(data);
  if (!d) return std::unexpected(d.error().Wrap("failed to dezunarize logic object"));
  // Both failures carry the same prefix, so it does not tell whether opening the data or reading a
  // field went wrong.
  return support::WrapErr(Dezunarize(*d), "failed to dezunarize logic object");
}

support::Result<engineio::Json> LogicObject::ToJSON() const {
  // Stays JSON null when the logic has no graph, so the "Dependencies" key is written in either
  // case.
  engineio::Json deps(nullptr);
  if (dependencies) {
    auto text = dependencies->MarshalJSON();
    if (!text) return std::unexpected(std::move(text.error()));
    // The driver returns JSON as text. Parsing it nests the graph as a value; assigning the text
    // directly would store one quoted string.
    auto parsed = engineio::ParseJSON(*text);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    deps = std::move(*parsed);
  }
  engineio::Json out = engineio::Json::object();
  out["ID"] = "0x" + id.String();
  out["EngineKind"] = engineKind;
  out["ManifestHash"] = manifestHash.MarshalText();
  out["Sealed"] = sealed;
  out["StateMatrix"] = stateMatrix.ToJSON();
  out["Dependencies"] = std::move(deps);
  out["Elements"] = engineio::TableToJSON(elements);
  out["Callsites"] = engineio::TableToJSON(callsites);
  out["Classdefs"] = engineio::TableToJSON(classdefs);
  return out;
}

// Members are found by name, so their order in the input does not matter, but the order of the
// reads does: the engine kind must be in tmp before the graph is decoded. The first failing member
// ends the read with its error.
support::Status LogicObject::FromJSON(const engineio::Json& j) {
  if (!j.is_object()) return support::Fail(engineio::JSONTypeError(j, "LogicObject"));
  LogicObject tmp;
  // Without an "ID" member the empty identifier fails the check below.
  if (auto st = ReadMember(j, "ID", [&](const Json& v) { return tmp.id.UnmarshalJSON(engineio::DumpJSON(v)); }); !st) {
    return st;
  }
  if (auto st = checkID(tmp.id); !st) return st;
  if (auto st = ReadMember(j, "EngineKind", [&](const Json& v) { return engineio::ReadJSON(v, tmp.engineKind); });
      !st) {
    return st;
  }
  // UnmarshalJSON takes JSON text rather than a parsed value, so the member is dumped back to text
  // first, as for "ID".
  if (auto st = ReadMember(j, "ManifestHash",
                           [&](const Json& v) { return tmp.manifestHash.UnmarshalJSON(engineio::DumpJSON(v)); });
      !st) {
    return st;
  }
  if (auto st = ReadMember(j, "Sealed", [&](const Json& v) { return engineio::ReadJSON(v, tmp.sealed); }); !st) {
    return st;
  }
  if (auto st = ReadMember(j, "StateMatrix", [&](const Json& v) { return tmp.stateMatrix.FromJSON(v); }); !st) {
    return st;
  }
  if (auto st = ReadMember(j, "Elements", [&](const Json& v) { return engineio::TableFromJSON(v, tmp.elements); });
      !st) {
    return st;
  }
  if (auto st = ReadMember(j, "Callsites", [&](const Json& v) { return engineio::TableFromJSON(v, tmp.callsites); });
      !st) {
    return st;
  }
  if (auto st = ReadMember(j, "Classdefs", [&](const Json& v) { return engineio::TableFromJSON(v, tmp.classdefs); });
      !st) {
    return st;
  }
  // The graph is rebuilt last, by the runtime of the kind just read.
  const engineio::Json* raw = engineio::FindKey(j, "Dependencies");
  // A missing key and an explicit null both reach the runtime as the four characters null, and the
  // runtime decides whether to accept that. The text is kept in a named local because the span
  // passed below points into it.
  const std::string text = raw ? engineio::DumpJSON(*raw) : std::string("null");
  auto driver = decodeDependencies(
      tmp.engineKind, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, engineio::Encoding::JSON);
  if (!driver) return std::unexpected(std::move(driver.error()));
  tmp.dependencies = std::move(*driver);
  *this = std::move(tmp);
  return {};
}

// Entry point for JSON text; parse errors are returned without the added prefix that FromBytes
// uses, and the object is touched only if FromJSON succeeds.
support::Status LogicObject::UnmarshalJSON(std::string_view data) {
  auto j = engineio::ParseJSON(data);
  if (!j) return std::unexpected(std::move(j.error()));
  return FromJSON(*j);
}

}  // namespace state
