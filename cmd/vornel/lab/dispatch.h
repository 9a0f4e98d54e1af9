#pragma once
// Runs one parsed command against the session and returns its output text:
// the session's own commands (memory, configuration, designated users) in
// core, the user, logic, manifest and call-data commands in cmds, logic
// calls here. exit and exit! set the session's abort flag and print nothing.
#include <optional>
#include <string>
#include <string_view>

#include "cmd/vornel/parse/commands.h"
#include "cmd/vornel/core/environment.h"
#include "support/error.h"

namespace vornel::lab {

// How a loop ends at exit!, without saving; also the start of what an exit
// whose save failed prints.
inline constexpr support::Sentinel ErrNotSaved{"the session was not saved"};

std::string Execute(core::Environment& env, const Command& command);

// One line run by a loop: its output, and the exit or exit! it was.
struct LineRun {
  std::string output;
  std::optional<ExitCommand> exit;
};

// Parse and Execute of one line; a command that runs out of memory gives
// "out of memory".
LineRun RunLine(core::Environment& env, std::string_view line);
inline std::string ExecuteLine(core::Environment& env, std::string_view line) { return RunLine(env, line).output; }

}  // namespace vornel::lab
