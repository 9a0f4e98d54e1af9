#pragma once
// Runs one parsed command against the session and returns its output text:
// the session's own commands (memory, configuration, designated users) in
// core, the user, logic, manifest and call-data commands in cmds, logic
// calls here. exit sets the session's abort flag and prints nothing.
#include <string>
#include <string_view>

#include "cmd/vornel/parse/commands.h"
#include "cmd/vornel/core/environment.h"

namespace vornel::lab {

std::string Execute(core::Environment& env, const Command& command);

// Parse and Execute of one line; a command that runs out of memory gives
// "out of memory".
std::string ExecuteLine(core::Environment& env, std::string_view line);

}  // namespace vornel::lab
