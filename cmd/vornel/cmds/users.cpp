// The user commands: listing, register, get and wipe.
#include <fmt/format.h>

#include "cmd/vornel/cmds/cmds.h"
#include "cmd/vornel/cmds/listing.h"
#include "cmd/vornel/parse/display.h"
#include "support/format.h"

namespace vornel::cmds {

// The lambda supplies the text shown for each entry; the colour setting is passed on so that
// Listing can mark it.
std::string Run(core::Environment& env, const UsersCommand&) {
  const auto& users = env.Inventory().Users();
  return Listing(
      users, "no users found", [](const common::Address& addr) { return addr.String(); }, env.UsesColor());
}

// The name is checked before the account is built; a taken address is refused later, by AddUser.
// The reply prints the account's address, not the command's, because a nil one has been replaced
// by a random address.
std::string Run(core::Environment& env, const RegisterUserCommand& cmd) {
  core::Inventory& inventory = env.Inventory();
  if (inventory.UserExists(cmd.name)) return fmt::format("user {} already exists", cmd.name);
  auto user = std::make_shared<core::UserAccount>(core::NewUserAccount(cmd.name, cmd.address));
  if (auto st = inventory.AddUser(user); !st) return support::EscapeControls(st.error().Message());
  return fmt::format("user '{}' created with address '{}'", user->name, user->addr.String());
}

// A failed lookup gives an error, while an unknown name gives a null user without one, so both are
// tested before the dereference.
std::string Run(core::Environment& env, const GetUserCommand& cmd) {
  const auto user = env.Inventory().FindUser(cmd.name);
  if (!user) return support::EscapeControls(user.error().Message());
  if (*user == nullptr) return fmt::format("user '{}' does not exist", cmd.name);
  return env.Colorize((*user)->String());
}

// This changes the inventory in memory; the user's file stays until the session saves.
std::string Run(core::Environment& env, const WipeUserCommand& cmd) {
  core::Inventory& inventory = env.Inventory();
  if (!inventory.UserExists(cmd.name)) return fmt::format("user {} does not exist", cmd.name);
  inventory.RemoveUser(cmd.name);
  return fmt::format("wiped user '{}'", cmd.name);
}

}  // namespace vornel::cmds
