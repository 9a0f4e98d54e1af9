// The call-data tools (callencode, calldecode, errdecode, slothash) and the
// engine listing.
#include <array>
#include <variant>

#include <fmt/format.h>

#include "cmd/vornel/cmds/cmds.h"
#include "cmd/vornel/parse/display.h"
#include "common/crypto/hash.h"
#include "engineio/registry.h"
#include "engineio/values.h"
#include "support/format.h"
#include "zuna/document.h"

namespace vornel::cmds {

namespace {

// The engine kinds the lab knows, in the order engines lists them.
constexpr std::array<std::string_view, 1> kEngineKinds = {"VOLM"};

std::string noValue(std::string_view name) { return fmt::format("no value set for '{}'", name); }

// The bytes stored under name for the decode commands, or the output that
// says why there are none.
std::variant<support::Bytes, std::string> memoryBytes(const core::Environment& env, std::string_view name) {
  const support::HostValue* value = env.Memory(name);
  if (value == nullptr) return noValue(name);
  const auto* bytes = value->If<support::Bytes>();
  if (bytes == nullptr) return fmt::format("'{}' is not an hex value", name);
  return *bytes;
}

}  // namespace

std::string Run(core::Environment& env, const CallencodeValueCommand& cmd) {
  // Only an object names the inputs; a reference at the top is not followed.
  const auto* object = cmd.value.If<support::HostObject>();
  if (object == nullptr) return "value is not an object";
  zuna::Document doc;
  for (const auto& [name, value] : *object) {
    auto encoded = engineio::EncodeValues(value, &env);
    if (!encoded) {
      return fmt::format("could not encode value into calldata: {}",
                         support::EscapeControls(encoded.error().Message()));
    }
    doc.SetRaw(name, zuna::Raw(std::move(*encoded)));
  }
  return support::HexPrefixed(doc.Bytes());
}

std::string Run(core::Environment& env, const CallencodeMemoryCommand& cmd) {
  const support::HostValue* value = env.Memory(cmd.name);
  if (value == nullptr) return noValue(cmd.name);
  return Run(env, CallencodeValueCommand{*value});
}

std::string Run(core::Environment& env, const CalldecodeValueCommand& cmd) {
  const auto found = env.Inventory().FindLogic(cmd.logic);
  if (!found) return support::EscapeControls(found.error().Message());
  const std::shared_ptr<core::LogicAccount>& logic = *found;
  if (logic == nullptr) return fmt::format("logic '{}' does not exist", cmd.logic);
  // Any word of the line can stand for the callsite.
  const std::string callsiteText = support::EscapeControls(cmd.callsite);
  const auto callsite = logic->logic->GetCallsite(cmd.callsite);
  if (!callsite) return fmt::format("logic '{}' does not have callsite '{}'", cmd.logic, callsiteText);
  const auto runtime = engineio::FetchEngineRuntime(logic->logic->Engine());
  if (!runtime) return "failed to get runtime for logic";
  auto encoder = runtime->GetCallEncoder(*callsite, *logic->logic);
  if (!encoder) return fmt::format("failed to generate call encoder for callsite '{}'", callsiteText);
  // A call's output data is a document, if an empty one (0x0d0f); no data
  // at all is none, and would print as no outputs.
  if (cmd.data.empty()) {
    return fmt::format("failed decode data for callsite '{}': no data, and so no output document", callsiteText);
  }
  auto outputs = (*encoder)->DecodeOutputs(cmd.data);
  if (!outputs) {
    return fmt::format("failed decode data for callsite '{}': {}", callsiteText,
                       support::EscapeControls(outputs.error().Message()));
  }
  std::string out = "Outputs ||| ";
  for (const auto& [name, value] : *outputs) out += fmt::format("{}: {} ", name, FormatPlain(value));
  return out;
}

std::string Run(core::Environment& env, const CalldecodeMemoryCommand& cmd) {
  auto data = memoryBytes(env, cmd.name);
  if (auto* failed = std::get_if<std::string>(&data)) return std::move(*failed);
  return Run(env, CalldecodeValueCommand{std::get<support::Bytes>(std::move(data)), cmd.logic, cmd.callsite});
}

std::string Run(core::Environment&, const ErrdecodeValueCommand& cmd) {
  const auto runtime = engineio::FetchEngineRuntime(cmd.engine);
  if (!runtime) return fmt::format("no runtime registered for engine '{}'", cmd.engine);
  auto result = runtime->DecodeErrorResult(cmd.data);
  if (!result) {
    return fmt::format("failed to decode error data into ErrorResult: {}",
                       support::EscapeControls(result.error().Message()));
  }
  return (*result)->String();
}

std::string Run(core::Environment& env, const ErrdecodeMemoryCommand& cmd) {
  auto data = memoryBytes(env, cmd.name);
  if (auto* failed = std::get_if<std::string>(&data)) return std::move(*failed);
  return Run(env, ErrdecodeValueCommand{std::get<support::Bytes>(std::move(data)), cmd.engine});
}

std::string Run(core::Environment&, const SlothashCommand& cmd) {
  // The key of a slot of a persistent state: the hash of its one-byte number.
  if (cmd.slot >= 256) return "slot number is too large";
  const std::uint8_t slot = static_cast<std::uint8_t>(cmd.slot);
  return support::HexEncode(common::crypto::Blake2b256({&slot, 1}));
}

std::string Run(core::Environment& env, const EnginesCommand&) {
  std::string out;
  std::size_t n = 0;
  for (std::string_view kind : kEngineKinds) {
    const auto runtime = engineio::FetchEngineRuntime(kind);
    if (!runtime) continue;
    out += fmt::format("{}] @>{}<@ ({})", ++n, kind, runtime->Version());
  }
  return env.Colorize(out);
}

}  // namespace vornel::cmds
