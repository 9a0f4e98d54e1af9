#include "cmd/vornel/lab/dispatch.h"

#include <new>
#include <type_traits>
#include <variant>

#include "cmd/vornel/cmds/cmds.h"
#include "cmd/vornel/lab/logiccall.h"
#include "cmd/vornel/parse/parse.h"

namespace vornel::lab {

std::string Execute(core::Environment& env, const Command& command) {
  // Every record must have exactly one runner: a record that none of the
  // three takes fails to compile here.
  return std::visit(
      [&env](const auto& cmd) -> std::string {
        using T = std::decay_t<decltype(cmd)>;
        if constexpr (std::is_same_v<T, ExitCommand>) {
          env.Abort();
          return "";
        } else if constexpr (std::is_same_v<T, LogicCallCommand>) {
          return lab::Run(env, cmd);
        } else if constexpr (requires { core::Run(env, cmd); }) {
          return core::Run(env, cmd);
        } else {
          return cmds::Run(env, cmd);
        }
      },
      command);
}

LineRun RunLine(core::Environment& env, std::string_view line) {
  // A command that runs the process out of memory ends as an error line:
  // the session, with its unsaved changes, goes on and exit still saves.
  try {
    const Command command = Parse(line);
    LineRun run{.output = Execute(env, command), .exit = std::nullopt};
    if (const auto* exit = std::get_if<ExitCommand>(&command)) run.exit = *exit;
    return run;
  } catch (const std::bad_alloc&) {
    return {.output = "out of memory", .exit = std::nullopt};
  }
}

}  // namespace vornel::lab
