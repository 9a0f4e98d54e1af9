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
  auto runtime = engineio::FetchEngineRuntime(kind);
  if (!runtime) return support::Fail(ErrUnidentifiedRuntime);
  return runtime;
}

support::Result<std::shared_ptr<engineio::DependencyDriver>> decodeDependencies(const engineio::EngineKind& kind,
                                                                                std::span<const std::uint8_t> data,
                                                                                engineio::Encoding encoding) {
  auto runtime = runtimeOf(kind);
  if (!runtime) return std::unexpected(std::move(runtime.error()));
  auto driver = (*runtime)->DecodeDependencyDriver(data, encoding);
  if (!driver) return std::unexpected(std::move(driver.error()));
  if (!*driver) return support::Fail("engine runtime gave no dependency driver");
  return std::move(*driver);
}

// A stored identifier must decode, or its flags could not be read later.
support::Status checkID(const common::LogicID& id) {
  auto identifier = id.Identifier();
  if (!identifier) return std::unexpected(std::move(identifier.error()));
  return {};
}

// The identifier flags of a logic, when its identifier decodes.
template <class F>
bool flag(const common::LogicID& id, F get) {
  auto identifier = id.Identifier();
  return identifier && get(**identifier);
}

}  // namespace

LogicObject NewLogicObject(const engineio::LogicDescriptor& descriptor, const common::Address& address) {
  LogicObject logic;
  logic.ID = common::NewLogicIDv0(descriptor.CtxState.Persistent(), descriptor.CtxState.Ephemeral(),
                                  descriptor.Interactive, false, 0, address);
  logic.engineKind = descriptor.Engine;
  logic.ManifestHash = common::Hash(descriptor.ManifestHash);
  logic.Sealed = false;
  logic.StateMatrix = descriptor.CtxState;
  logic.Dependencies = descriptor.Dependency;
  logic.Elements = descriptor.Elements;
  logic.Callsites = descriptor.Callsites;
  logic.Classdefs = descriptor.Classdefs;
  return logic;
}

std::optional<std::uint64_t> LogicObject::EphemeralState() const {
  return StateMatrix.Get(engineio::EphemeralState);
}

std::optional<std::uint64_t> LogicObject::PersistentState() const {
  return StateMatrix.Get(engineio::PersistentState);
}

std::optional<engineio::Callsite> LogicObject::GetCallsite(std::string_view name) const {
  const auto it = Callsites.find(std::string(name));
  if (it == Callsites.end()) return std::nullopt;
  return it->second;
}

std::optional<engineio::Classdef> LogicObject::GetClassdef(std::string_view name) const {
  const auto it = Classdefs.find(std::string(name));
  if (it == Classdefs.end()) return std::nullopt;
  return it->second;
}

std::optional<engineio::LogicElement> LogicObject::GetElement(std::uint64_t ptr) const {
  const auto it = Elements.find(ptr);
  if (it == Elements.end()) return std::nullopt;
  return it->second;
}

std::vector<std::uint64_t> LogicObject::GetElementDeps(std::uint64_t ptr) const {
  if (!Dependencies) return {};
  return Dependencies->Dependencies(ptr);
}

bool LogicObject::IsAssetLogic() const {
  return flag(ID, [](const common::LogicIdentifier& i) { return i.AssetLogic(); });
}

bool LogicObject::IsInteractive() const {
  return flag(ID, [](const common::LogicIdentifier& i) { return i.Interactive(); });
}

support::Status LogicObject::Zunarize(zuna::Zunarizer& z) const {
  z.ZunarizeString(ID.String());
  z.ZunarizeString(engineKind);
  z.ZunarizeBytes(ManifestHash.Array());
  z.ZunarizeBool(Sealed);
  if (auto st = z.Zunarize(StateMatrix); !st) return st;
  if (auto st = z.Zunarize(Dependencies); !st) return st;
  if (auto st = z.Zunarize(Elements); !st) return st;
  if (auto st = z.Zunarize(Callsites); !st) return st;
  return z.Zunarize(Classdefs);
}

support::Status LogicObject::Dezunarize(zuna::Dezunarizer& d) {
  auto pack = d.DezunarizePacked();
  if (!pack) {
    if (pack.error().Is(zuna::ErrNullPack)) return {};
    return std::unexpected(std::move(pack.error()));
  }
  zuna::Dezunarizer& p = *pack;
  LogicObject tmp;
  std::string id;
  if (auto st = p.Dezunarize(id); !st) return st;
  tmp.ID = common::LogicID(std::move(id));
  if (auto st = checkID(tmp.ID); !st) return st;
  if (auto st = p.Dezunarize(tmp.engineKind); !st) return st;
  support::Bytes32 hash{};
  if (auto st = p.Dezunarize(hash); !st) return st;
  tmp.ManifestHash = common::Hash(hash);
  if (auto st = p.Dezunarize(tmp.Sealed); !st) return st;
  if (auto st = p.Dezunarize(tmp.StateMatrix); !st) return st;
  auto deps = p.DezunarizeAny();
  if (!deps) return std::unexpected(std::move(deps.error()));
  auto driver = decodeDependencies(tmp.engineKind, deps->Span(), engineio::Encoding::ZUNA);
  if (!driver) return std::unexpected(std::move(driver.error()));
  tmp.Dependencies = std::move(*driver);
  if (auto st = p.Dezunarize(tmp.Elements); !st) return st;
  if (auto st = p.Dezunarize(tmp.Callsites); !st) return st;
  if (auto st = p.Dezunarize(tmp.Classdefs); !st) return st;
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
  return support::WrapErr(Dezunarize(*d), "failed to dezunarize logic object");
}

support::Result<engineio::Json> LogicObject::ToJSON() const {
  engineio::Json deps(nullptr);
  if (Dependencies) {
    auto text = Dependencies->MarshalJSON();
    if (!text) return std::unexpected(std::move(text.error()));
    auto parsed = engineio::ParseJSON(*text);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    deps = std::move(*parsed);
  }
  engineio::Json out = engineio::Json::object();
  out["ID"] = "0x" + ID.String();
  out["EngineKind"] = engineKind;
  out["ManifestHash"] = ManifestHash.MarshalText();
  out["Sealed"] = Sealed;
  out["StateMatrix"] = StateMatrix.ToJSON();
  out["Dependencies"] = std::move(deps);
  out["Elements"] = engineio::TableToJSON(Elements);
  out["Callsites"] = engineio::TableToJSON(Callsites);
  out["Classdefs"] = engineio::TableToJSON(Classdefs);
  return out;
}

support::Status LogicObject::FromJSON(const engineio::Json& j) {
  if (!j.is_object()) return support::Fail(engineio::JSONTypeError(j, "LogicObject"));
  LogicObject tmp;
  // Without an "ID" member the empty identifier fails the check below.
  if (auto st = ReadMember(j, "ID", [&](const Json& v) { return tmp.ID.UnmarshalJSON(engineio::DumpJSON(v)); });
      !st) {
    return st;
  }
  if (auto st = checkID(tmp.ID); !st) return st;
  if (auto st = ReadMember(j, "EngineKind", [&](const Json& v) { return engineio::ReadJSON(v, tmp.engineKind); });
      !st) {
    return st;
  }
  if (auto st = ReadMember(j, "ManifestHash",
                       [&](const Json& v) { return tmp.ManifestHash.UnmarshalJSON(engineio::DumpJSON(v)); });
      !st) {
    return st;
  }
  if (auto st = ReadMember(j, "Sealed", [&](const Json& v) { return engineio::ReadJSON(v, tmp.Sealed); }); !st) {
    return st;
  }
  if (auto st = ReadMember(j, "StateMatrix", [&](const Json& v) { return tmp.StateMatrix.FromJSON(v); }); !st) {
    return st;
  }
  if (auto st = ReadMember(j, "Elements", [&](const Json& v) { return engineio::TableFromJSON(v, tmp.Elements); });
      !st) {
    return st;
  }
  if (auto st =
          ReadMember(j, "Callsites", [&](const Json& v) { return engineio::TableFromJSON(v, tmp.Callsites); });
      !st) {
    return st;
  }
  if (auto st =
          ReadMember(j, "Classdefs", [&](const Json& v) { return engineio::TableFromJSON(v, tmp.Classdefs); });
      !st) {
    return st;
  }
  // The graph is rebuilt last, by the runtime of the kind just read.
  const engineio::Json* raw = engineio::FindKey(j, "Dependencies");
  const std::string text = raw ? engineio::DumpJSON(*raw) : std::string("null");
  auto driver = decodeDependencies(
      tmp.engineKind, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, engineio::Encoding::JSON);
  if (!driver) return std::unexpected(std::move(driver.error()));
  tmp.Dependencies = std::move(*driver);
  *this = std::move(tmp);
  return {};
}

support::Status LogicObject::UnmarshalJSON(std::string_view data) {
  auto j = engineio::ParseJSON(data);
  if (!j) return std::unexpected(std::move(j.error()));
  return FromJSON(*j);
}

}  // namespace state
