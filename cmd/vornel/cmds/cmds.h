#pragma once
// The lab's commands over users, logics, manifests and call data, and the
// help topics. Each Run executes one parsed command record (commands.h)
// against the session and returns its output text; every failure is that
// text, nothing throws and nothing else is reported. The session's own
// commands (memory, configuration, designated users) are core::Run.
//
//   register alice as 0x01          -> user 'alice' created with address '0x00…01'
//   compile L from manifest("m.yaml") -> logic 'L' [<70 hex>] compiled with 220 FUEL
//   callencode {a: 5}               -> 0x0d2f0615610305
//   slothash 256                    -> slot number is too large
#include <string>

#include "cmd/vornel/parse/commands.h"
#include "cmd/vornel/core/environment.h"

namespace vornel::cmds {

// A line that did not parse. When its manifest expression comes first on
// the line and the manifest cannot be read, the reading error is what it
// reports.
std::string Run(core::Environment& env, const InvalidCommand& cmd);

// users / logics: the listings, "N] NAME [ADDRESS or LOGIC ID]" per line.
std::string Run(core::Environment& env, const UsersCommand& cmd);
std::string Run(core::Environment& env, const LogicsCommand& cmd);

// register, get users.NAME, wipe users.NAME.
std::string Run(core::Environment& env, const RegisterUserCommand& cmd);
std::string Run(core::Environment& env, const GetUserCommand& cmd);
std::string Run(core::Environment& env, const WipeUserCommand& cmd);

// compile, get logics.NAME, wipe logics.NAME.
std::string Run(core::Environment& env, const CompileLogicCommand& cmd);
std::string Run(core::Environment& env, const GetLogicCommand& cmd);
std::string Run(core::Environment& env, const WipeLogicCommand& cmd);

// manifest(...), convert manifest(...) as ENCODING, convert manifest(...)
// into CODEFORM. A manifest that cannot be read prints as the parse error
// it is: "invalid command: " and the reading error.
std::string Run(core::Environment& env, const PrintManifestCommand& cmd);
std::string Run(core::Environment& env, const ConvertEncodingCommand& cmd);
std::string Run(core::Environment& env, const ConvertCodeformCommand& cmd);

// callencode, calldecode, errdecode (memory and value forms), slothash.
std::string Run(core::Environment& env, const CallencodeMemoryCommand& cmd);
std::string Run(core::Environment& env, const CallencodeValueCommand& cmd);
std::string Run(core::Environment& env, const CalldecodeMemoryCommand& cmd);
std::string Run(core::Environment& env, const CalldecodeValueCommand& cmd);
std::string Run(core::Environment& env, const ErrdecodeMemoryCommand& cmd);
std::string Run(core::Environment& env, const ErrdecodeValueCommand& cmd);
std::string Run(core::Environment& env, const SlothashCommand& cmd);

// engines: the engine kinds with the version of their registered runtime.
std::string Run(core::Environment& env, const EnginesCommand& cmd);

// help [TOPIC].
std::string Run(core::Environment& env, const HelpCommand& cmd);

}  // namespace vornel::cmds
