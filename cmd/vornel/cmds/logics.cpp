// The logic commands: listing, compile, get and wipe, and the logic view.
#include "cmd/vornel/cmds/logics.h"

#include <fmt/format.h>

#include "cmd/vornel/cmds/cmds.h"
#include "cmd/vornel/cmds/listing.h"
#include "cmd/vornel/cmds/manifest.h"
#include "cmd/vornel/parse/display.h"
#include "engineio/registry.h"
#include "state/logic.h"
#include "support/format.h"
#include "volm/elements.h"

namespace vornel::cmds {

namespace {

// "label type, label type" of a field list.
std::string fieldList(const volm::FieldList& fields) {
  std::string out;
  if (!fields) return out;
  for (const volm::TypefieldSchema& f : *fields) {
    if (!out.empty()) out += ", ";
    out += fmt::format("{} {}", f.label, f.type);
  }
  return out;
}

// The routine element at ptr of a manifest, or null.
const volm::RoutineSchema* routineAt(const engineio::Manifest& manifest, std::uint64_t ptr) {
  for (const engineio::ManifestElement& element : manifest.elements) {
    if (element.ptr == ptr) return dynamic_cast<const volm::RoutineSchema*>(element.data.get());
  }
  return nullptr;
}

}  // namespace

support::Result<CompiledLogic> CompileManifest(std::string name, engineio::Manifest manifest, std::uint64_t fuel) {
  // Unreachable from a command line: a manifest of an unregistered engine
  // does not decode. Kept for manifests built by other means.
  const engineio::EngineKind kind = manifest.Header().LogicEngine();
  const auto runtime = engineio::FetchEngineRuntime(kind);
  if (!runtime) return support::Failf("unsupported manifest engine: {}", kind);

  engineio::CompileResult compiled = runtime->CompileManifest(fuel, manifest);
  if (!compiled.descriptor) return std::unexpected(std::move(compiled.descriptor.error()));

  const common::Address address = core::RandomAddress();
  auto account = std::make_shared<core::LogicAccount>();
  account->name = std::move(name);
  account->state = core::NewAccountState(address);
  account->logic = std::make_shared<state::LogicObject>(state::NewLogicObject(*compiled.descriptor, address));
  // A logic with a persistent state is ready only once a deploy set it up.
  account->ready = !account->logic->stateMatrix.Persistent();
  account->manifest = std::move(manifest);
  return CompiledLogic{std::move(account), compiled.fuelConsumed};
}

std::string CallsiteSignature(const engineio::Manifest& manifest, const std::string& name,
                              const engineio::Callsite& callsite) {
  const std::string head = fmt::format("[{}] [{}] @>{}<@", callsite.ptr, callsite.kind.String(), name);
  if (manifest.Header().LogicEngine() != "VOLM") return head + " \n";
  const volm::RoutineSchema* routine = routineAt(manifest, callsite.ptr);
  if (routine == nullptr) return head + "\n";
  return fmt::format("{}({}) -> ({})\n", head, fieldList(routine->accepts), fieldList(routine->returns));
}

std::string LogicView(const core::LogicAccount& logic) {
  const state::LogicObject& object = *logic.logic;
  // Identifiers made by the lab always decode; a stored one that does not
  // shows edition 0 and no flags.
  auto identifier = object.id.Identifier();
  const auto flag = [&](bool (common::LogicIdentifier::*get)() const) {
    return identifier && ((**identifier).*get)();
  };
  const std::uint16_t edition = identifier ? (*identifier)->Edition() : 0;

  std::string out;
  out += fmt::format("==== [ @>{}<@ ] [Ready: @>{}<@] [Address: {}] \n", logic.name, logic.ready,
                     object.id.Address().String());
  out += fmt::format("[Edition: {}] [Logic ID: @>{}<@]\n", edition, object.id.String());
  out += fmt::format("[Engine: @>{}<@] [Manifest: {}]\n", object.engineKind, object.manifestHash.Hex());
  out += fmt::format("[Persistent: @>{}<@] [Ephemeral: @>{}<@] [Interactive: @>{}<@] [Asset Logic: @>{}<@]\n",
                     flag(&common::LogicIdentifier::PersistentState), flag(&common::LogicIdentifier::EphemeralState),
                     flag(&common::LogicIdentifier::Interactive), flag(&common::LogicIdentifier::AssetLogic));
  out += "\n==== Callsites\n";
  for (const auto& [name, callsite] : object.callsites) out += CallsiteSignature(logic.manifest, name, callsite);
  out += "====\n";
  out += "\n==== State\n";
  if (const auto entries = logic.state.storage.find(object.id.String()); entries != logic.state.storage.end()) {
    for (const auto& [key, value] : entries->second) out += fmt::format("{}: {}\n", key, support::HexEncode(value));
  }
  out += "====";
  return out;
}

std::string Run(core::Environment& env, const LogicsCommand&) {
  const auto& logics = env.Inventory().Logics();
  return Listing(
      logics, "no logics found", [](const common::LogicID& id) { return id.String(); }, env.UsesColor());
}

std::string Run(core::Environment& env, const CompileLogicCommand& cmd) {
  // The manifest expression is part of the command line: one that cannot be
  // read is reported before anything else.
  auto manifest = ReadManifest(cmd.manifest);
  if (!manifest) return InvalidCommand{manifest.error().Message(), std::nullopt}.Output();

  core::Inventory& inventory = env.Inventory();
  if (inventory.LogicExists(cmd.name)) return fmt::format("logic {} already exists", cmd.name);
  // A name that cannot become a file name, or whose file is there unnamed,
  // is refused before any fuel is spent.
  if (auto st = inventory.CheckNewLogic(cmd.name); !st) return support::EscapeControls(st.error().Message());
  auto compiled = CompileManifest(cmd.name, std::move(*manifest), inventory.config.baseFuel);
  if (!compiled) {
    return fmt::format("logic could not be compiled: {}", support::EscapeControls(compiled.error().Message()));
  }
  if (auto st = inventory.AddLogic(compiled->account); !st) return support::EscapeControls(st.error().Message());
  return fmt::format("logic '{}' [{}] compiled with {} FUEL", cmd.name, compiled->account->logic->id.String(),
                     compiled->fuel);
}

std::string Run(core::Environment& env, const GetLogicCommand& cmd) {
  const auto logic = env.Inventory().FindLogic(cmd.name);
  if (!logic) return support::EscapeControls(logic.error().Message());
  if (*logic == nullptr) return fmt::format("logic {} does not exist", cmd.name);
  return env.Colorize(LogicView(**logic));
}

std::string Run(core::Environment& env, const WipeLogicCommand& cmd) {
  core::Inventory& inventory = env.Inventory();
  if (!inventory.LogicExists(cmd.name)) return fmt::format("logic {} does not exist", cmd.name);
  inventory.RemoveLogic(cmd.name);
  return fmt::format("wiped logic '{}'", cmd.name);
}

}  // namespace vornel::cmds
