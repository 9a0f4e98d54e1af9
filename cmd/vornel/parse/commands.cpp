#include "cmd/vornel/parse/commands.h"

namespace vornel {

std::string InvalidCommand::Output() const {
  if (message.empty()) return "invalid command";
  return "invalid command: " + message;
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
