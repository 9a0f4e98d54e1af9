#include "cmd/vornel/parse/commands.h"

#include "support/format.h"

namespace vornel {

std::string InvalidCommand::Output() const {
  if (message.empty()) return "invalid command";
  // The message may quote a word of the line or a manifest's path.
  return "invalid command: " + support::EscapeControls(message);
}

std::string_view ConfigParamName(ConfigParam param) {
  switch (param) {
    case ConfigParam::BaseFuel: return "basefuel";
    case ConfigParam::HexBigInt: return "hexbigint";
    case ConfigParam::HexBytes: return "hexbytes";
  }
  return "";
}

Command InvalidCommandError(std::string text) { return InvalidCommand{std::move(text), std::nullopt}; }

}  // namespace vornel
