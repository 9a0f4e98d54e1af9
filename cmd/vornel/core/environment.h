#pragma once
// Environment: the lab session. It holds the loaded inventory of a lab
// directory, the session memory of named values (never saved) and two flags:
// abort (set by exit; the loops stop) and active (the interactive loop runs).
//
// It is also what an engine sees of the lab: the environment driver (cluster
// id and time) and the reference provider that resolves the names inside
// call arguments from the session memory. Sessions are always shared
// (LoadEnv makes them), so a command can hand one to an engine with
// shared_from_this().
//
// The Run overloads execute the session's own commands (memory,
// configuration, designated users) and return their output text; they never
// fail otherwise.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/vornel/parse/commands.h"
#include "cmd/vornel/core/inventory.h"
#include "cmd/vornel/core/lablock.h"
#include "cmd/vornel/parse/display.h"
#include "engineio/interfaces.h"
#include "support/error.h"
#include "support/hostvalue.h"

namespace vornel::core {

class Environment final : public engineio::EnvDriver,
                          public engineio::ReferenceProvider,
                          public std::enable_shared_from_this<Environment> {
  struct Key {};

 public:
  // Only LoadEnv makes sessions.
  Environment(Key, core::Inventory inventory, LabLock lock)
      : lock_(std::move(lock)), inventory_(std::move(inventory)) {}
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

  // The loop's flags.
  void Abort() { abort_ = true; }
  bool Aborted() const { return abort_; }
  // Takes the abort back: the loop goes on after an exit it could not save.
  void Resume() { abort_ = false; }
  void Activate() { replOn_ = true; }
  void Deactivate() { replOn_ = false; }
  bool Active() const { return replOn_; }

  // Ends the session: when active, prints message and a line feed on
  // standard error; then saves the inventory (which writes nothing when the
  // session changed nothing) and returns the save's error. A failure once
  // the save has happened keeps its kind (ErrSaveUnfinished) and reads "the
  // session was saved, but finishing the save failed: rename PATH: ...; the
  // next session finishes it".
  support::Status Close(std::string_view message);

  core::Inventory& Inventory() { return inventory_; }
  const core::Inventory& Inventory() const { return inventory_; }

  // What opening the lab found for the user to know, one line each:
  // "account file user-alice.json is not named in the index".
  const std::vector<std::string>& Warnings() const { return warnings_; }

  // The session memory.
  const support::HostValue* Memory(std::string_view name) const;
  // Stores value under name as it is (a reference stays a reference).
  void SetMemory(std::string name, support::HostValue value);
  void WipeMemory(std::string_view name);

  // A value as the lab shows it under the current configuration.
  std::string Format(const support::HostValue& value) const;
  vornel::DisplaySettings Display() const;

  // Whether answers are shown in colour: only when the stream they go to is
  // a terminal (the program decides), so that a transcript in a file holds
  // the plain text. Off until set.
  void SetColor(bool on) { color_ = on; }
  bool UsesColor() const { return color_; }
  // text with its colour markup as the session shows it (Colorize).
  std::string Colorize(std::string_view text) const { return vornel::Colorize(text, color_); }

  // engineio::ReferenceProvider: the memory value of that name.
  std::optional<support::HostValue> GetReference(const support::Reference& ref) const override;
  // engineio::EnvDriver.
  std::string ClusterID() const override { return "Vornel"; }
  // The current time in whole seconds since the Unix epoch.
  std::int64_t Timestamp() const override;

 private:
  friend support::Result<std::shared_ptr<Environment>> LoadEnv(const std::string& dir);

  std::atomic<bool> abort_{false};
  std::atomic<bool> replOn_{false};
  bool color_ = false;
  std::map<std::string, support::HostValue, std::less<>> memory_;
  std::vector<std::string> warnings_;
  // Held for as long as the session lives.
  LabLock lock_;
  core::Inventory inventory_;
};

// Opens an existing lab directory for this process alone: "could not start
// Vornel at directory 'DIR': directory does not exist", "lab directory 'DIR'
// is in use by another vornel session" (ErrLabInUse), or the failure to lock,
// the failure to finish an interrupted save (FinishInterruptedSave) or the
// inventory's load error wrapped in "could not start Vornel at directory
// 'DIR'"; running out of memory is "...: out of memory". Once loaded, the
// staged files of an interrupted save are removed; account files the index
// does not name stay, each named in Warnings (Inventory::RemoveLeftovers).
support::Result<std::shared_ptr<Environment>> LoadEnv(const std::string& dir);

// Creates a new lab directory (and its missing parents, mode 0755) holding
// only "inventory.json" with the default configuration. Nothing may exist at
// dir: "could not initialize Vornel directory at 'DIR': directory already
// exists"; a path that cannot be looked at gives the system's reason
// ("...: stat DIR: Not a directory"). The lab is made in a hidden folder
// beside dir and renamed into place whole, so that dir is never a half-made
// lab; the folder of an init that was killed goes at the next init of the
// same dir. A failure once the lab is in place says so: "initialized Vornel
// directory at 'DIR', but it may not survive a crash: sync folder ...".
support::Status InitEnv(const std::string& dir);

// get NAME / set NAME VALUE / wipe NAME.
std::string Run(Environment& env, const vornel::GetMemoryCommand& cmd);
std::string Run(Environment& env, const vornel::SetMemoryCommand& cmd);
std::string Run(Environment& env, const vornel::WipeMemoryCommand& cmd);
// get config.PARAM / set config.PARAM VALUE.
std::string Run(Environment& env, const vornel::GetConfigCommand& cmd);
std::string Run(Environment& env, const vornel::SetConfigCommand& cmd);
// get / set / wipe designated.ACTOR (sender or receiver).
std::string Run(Environment& env, const vornel::GetDesignatedCommand& cmd);
std::string Run(Environment& env, const vornel::SetDesignatedCommand& cmd);
std::string Run(Environment& env, const vornel::WipeDesignatedCommand& cmd);

}  // namespace vornel::core
