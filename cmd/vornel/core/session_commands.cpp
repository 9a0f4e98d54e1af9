// The session's own commands: the memory, the configuration and the
// designated users.
#include <fmt/format.h>

#include "cmd/vornel/core/environment.h"
#include "support/format.h"

namespace vornel::core {

namespace {

// The inventory field that a designated actor names, or null for any actor
// other than sender and receiver.
std::string* designated(Environment& env, std::string_view actor) {
  // The pointer leads into the inventory itself, so what the set and wipe commands write through
  // it is what the next save stores.
  if (actor == "sender") return &env.Inventory().sender;
  if (actor == "receiver") return &env.Inventory().receiver;
  return nullptr;
}

// The actor is text the user typed; its control characters are escaped before they reach the
// terminal.
std::string invalidActor(std::string_view actor) {
  return fmt::format("invalid designated parameter: {}", support::EscapeControls(actor));
}

}  // namespace

std::string Run(Environment& env, const vornel::GetMemoryCommand& cmd) {
  const support::HostValue* v = env.Memory(cmd.name);
  if (v == nullptr) return fmt::format("no value for '{}'", support::EscapeControls(cmd.name));
  return fmt::format("{}: {}", cmd.name, env.Format(*v));
}

// The answer is formatted from the command's value, not read back. A reference is stored
// unresolved, so "set r True" prints "r: ref<True>".
std::string Run(Environment& env, const vornel::SetMemoryCommand& cmd) {
  env.SetMemory(cmd.name, cmd.value);
  return fmt::format("{}: {}", cmd.name, env.Format(cmd.value));
}

// A name that holds no value gets the same answer: "wipe nothing" prints "nothing wiped".
std::string Run(Environment& env, const vornel::WipeMemoryCommand& cmd) {
  env.WipeMemory(cmd.name);
  return fmt::format("{} wiped", support::EscapeControls(cmd.name));
}

std::string Run(Environment& env, const vornel::GetConfigCommand& cmd) {
  const LabConfig& config = env.Inventory().config;
  // Takes the type of the field it is given, so Format prints the fuel as a number and the flags
  // as true or false.
  support::HostValue value;
  switch (cmd.param) {
    case ConfigParam::BaseFuel: value = config.baseFuel; break;
    case ConfigParam::HexBigInt: value = config.hexBigInt; break;
    case ConfigParam::HexBytes: value = config.hexBytes; break;
  }
  return fmt::format("config.{}: {}", ConfigParamName(cmd.param), env.Format(value));
}

std::string Run(Environment& env, const vornel::SetConfigCommand& cmd) {
  LabConfig& config = env.Inventory().config;
  const std::string_view name = ConfigParamName(cmd.param);
  if (cmd.param == ConfigParam::BaseFuel) {
    // The type must match exactly, with no conversion: -1, big(5) and true are all refused. The
    // check comes before the assignment, so a refused value leaves the old setting.
    const auto* fuel = cmd.value.If<std::uint64_t>();
    if (fuel == nullptr) return fmt::format("value for config.{} must be a uint", name);
    config.baseFuel = *fuel;
  } else {
    // "True" with a capital parses as a reference and 1 as a number, so neither sets a flag.
    const auto* flag = cmd.value.If<bool>();
    if (flag == nullptr) return fmt::format("value for config.{} must be a bool", name);
    (cmd.param == ConfigParam::HexBigInt ? config.hexBigInt : config.hexBytes) = *flag;
  }
  return fmt::format("config.{}: {}", name, env.Format(cmd.value));
}

std::string Run(Environment& env, const vornel::GetDesignatedCommand& cmd) {
  const std::string* user = designated(env, cmd.actor);
  if (user == nullptr) return invalidActor(cmd.actor);
  // Prints the bare name, "designated.sender: ghost", where setting it prints "ref<ghost>". With
  // no user designated, nothing follows the colon.
  return fmt::format("designated.{}: {}", cmd.actor, *user);
}

std::string Run(Environment& env, const vornel::SetDesignatedCommand& cmd) {
  std::string* user = designated(env, cmd.actor);
  if (user == nullptr) return invalidActor(cmd.actor);
  // The name is not checked against the users: a call with an unknown
  // sender fails when it looks the sender up.
  *user = cmd.user;
  return fmt::format("designated.{}: {}", cmd.actor, support::Reference{cmd.user}.String());
}

std::string Run(Environment& env, const vornel::WipeDesignatedCommand& cmd) {
  std::string* user = designated(env, cmd.actor);
  if (user == nullptr) return invalidActor(cmd.actor);
  // An empty name is how the inventory says that nobody is designated.
  user->clear();
  return fmt::format("wiped designated.{}", cmd.actor);
}

}  // namespace vornel::core
