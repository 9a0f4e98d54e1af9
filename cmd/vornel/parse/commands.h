#pragma once
// The parsed form of every lab command: Parse (parse.h) turns one line into
// one of these records, and the session runs it and prints its output. A
// line that does not parse becomes an InvalidCommand, whose output is its
// error text. Names, values and data are kept as the line gave them; what
// only the session can check (that a user exists, that an actor is sender or
// receiver, the kind of a config value) is left to the run.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "common/address.h"
#include "support/hostvalue.h"

namespace vornel {

// What a manifest expression names: manifest(0x...) gives ZUNA bytes,
// manifest("path") a file. Reading it is the manifest commands' part.
struct ManifestSource {
  enum class Form { Raw, File };
  Form form = Form::Raw;
  support::Bytes raw;  // Form::Raw: the manifest's ZUNA bytes
  std::string path;    // Form::File: the path as written
  friend bool operator==(const ManifestSource&, const ManifestSource&) = default;
};

// A line that did not parse. Output(): "invalid command", or "invalid
// command: " and the message.
struct InvalidCommand {
  std::string message;
  // When set, the line's manifest expression comes before the fault that
  // `message` names: if this manifest cannot be read, the output is
  // "invalid command: " and that reading error instead.
  std::optional<ManifestSource> manifestFirst;

  std::string Output() const;
  friend bool operator==(const InvalidCommand&, const InvalidCommand&) = default;
};

// exit; exit! (save false) leaves without saving.
struct ExitCommand {
  bool save = true;
  friend bool operator==(const ExitCommand&, const ExitCommand&) = default;
};
struct HelpCommand {
  std::string topic;  // "" for help alone
  friend bool operator==(const HelpCommand&, const HelpCommand&) = default;
};
struct UsersCommand {
  friend bool operator==(const UsersCommand&, const UsersCommand&) = default;
};
struct LogicsCommand {
  friend bool operator==(const LogicsCommand&, const LogicsCommand&) = default;
};
struct EnginesCommand {
  friend bool operator==(const EnginesCommand&, const EnginesCommand&) = default;
};

// get NAME / set NAME VALUE / wipe NAME: the session memory.
struct GetMemoryCommand {
  std::string name;
  friend bool operator==(const GetMemoryCommand&, const GetMemoryCommand&) = default;
};
struct SetMemoryCommand {
  std::string name;
  support::HostValue value;
  friend bool operator==(const SetMemoryCommand&, const SetMemoryCommand&) = default;
};
struct WipeMemoryCommand {
  std::string name;
  friend bool operator==(const WipeMemoryCommand&, const WipeMemoryCommand&) = default;
};

enum class ConfigParam { BaseFuel, HexBigInt, HexBytes };
// "basefuel", "hexbigint", "hexbytes".
std::string_view ConfigParamName(ConfigParam param);

struct GetConfigCommand {
  ConfigParam param;
  friend bool operator==(const GetConfigCommand&, const GetConfigCommand&) = default;
};
// The value is as written; the run checks its kind (a uint for basefuel,
// a bool for the two display settings).
struct SetConfigCommand {
  ConfigParam param;
  support::HostValue value;
  friend bool operator==(const SetConfigCommand&, const SetConfigCommand&) = default;
};

// The actor is the text after "designated." as written; the run accepts
// only "sender" and "receiver".
struct GetDesignatedCommand {
  std::string actor;
  friend bool operator==(const GetDesignatedCommand&, const GetDesignatedCommand&) = default;
};
struct SetDesignatedCommand {
  std::string actor;
  std::string user;  // the identifier given as the value
  friend bool operator==(const SetDesignatedCommand&, const SetDesignatedCommand&) = default;
};
struct WipeDesignatedCommand {
  std::string actor;
  friend bool operator==(const WipeDesignatedCommand&, const WipeDesignatedCommand&) = default;
};

struct GetUserCommand {
  std::string name;
  friend bool operator==(const GetUserCommand&, const GetUserCommand&) = default;
};
struct WipeUserCommand {
  std::string name;
  friend bool operator==(const WipeUserCommand&, const WipeUserCommand&) = default;
};
struct GetLogicCommand {
  std::string name;
  friend bool operator==(const GetLogicCommand&, const GetLogicCommand&) = default;
};
struct WipeLogicCommand {
  std::string name;
  friend bool operator==(const WipeLogicCommand&, const WipeLogicCommand&) = default;
};

// register NAME [as ADDRESS]: the nil address when none was given (the run
// then makes a random one).
struct RegisterUserCommand {
  std::string name;
  common::Address address;
  friend bool operator==(const RegisterUserCommand&, const RegisterUserCommand&) = default;
};
// compile NAME from manifest(...)
struct CompileLogicCommand {
  std::string name;
  ManifestSource manifest;
  friend bool operator==(const CompileLogicCommand&, const CompileLogicCommand&) = default;
};
// manifest(...)
struct PrintManifestCommand {
  ManifestSource manifest;
  friend bool operator==(const PrintManifestCommand&, const PrintManifestCommand&) = default;
};
// convert manifest(...) as JSON|YAML|ZUNA
struct ConvertEncodingCommand {
  ManifestSource manifest;
  std::string encoding;  // the word as written
  friend bool operator==(const ConvertEncodingCommand&, const ConvertEncodingCommand&) = default;
};
// convert manifest(...) into BIN|HEX|ASM
struct ConvertCodeformCommand {
  ManifestSource manifest;
  std::string codeform;  // the word as written
  friend bool operator==(const ConvertCodeformCommand&, const ConvertCodeformCommand&) = default;
};

// invoke / deploy LOGIC.CALLSITE(ARGS)
enum class CallKind { Invoke, Deploy };
struct LogicCallCommand {
  CallKind kind;
  std::string logic;
  std::string callsite;   // with its "!" or "$" suffix when written
  std::string arguments;  // the raw text between the parentheses
  friend bool operator==(const LogicCallCommand&, const LogicCallCommand&) = default;
};

// callencode NAME / callencode VALUE
struct CallencodeMemoryCommand {
  std::string name;
  friend bool operator==(const CallencodeMemoryCommand&, const CallencodeMemoryCommand&) = default;
};
struct CallencodeValueCommand {
  support::HostValue value;
  friend bool operator==(const CallencodeValueCommand&, const CallencodeValueCommand&) = default;
};
// calldecode NAME|0x... from LOGIC.CALLSITE
struct CalldecodeMemoryCommand {
  std::string name;
  std::string logic;
  std::string callsite;
  friend bool operator==(const CalldecodeMemoryCommand&, const CalldecodeMemoryCommand&) = default;
};
struct CalldecodeValueCommand {
  support::Bytes data;
  std::string logic;
  std::string callsite;
  friend bool operator==(const CalldecodeValueCommand&, const CalldecodeValueCommand&) = default;
};
// errdecode NAME|0x... from VOLM
struct ErrdecodeMemoryCommand {
  std::string name;
  std::string engine;
  friend bool operator==(const ErrdecodeMemoryCommand&, const ErrdecodeMemoryCommand&) = default;
};
struct ErrdecodeValueCommand {
  support::Bytes data;
  std::string engine;
  friend bool operator==(const ErrdecodeValueCommand&, const ErrdecodeValueCommand&) = default;
};
// slothash N
struct SlothashCommand {
  std::uint64_t slot;
  friend bool operator==(const SlothashCommand&, const SlothashCommand&) = default;
};

using Command =
    std::variant<InvalidCommand, ExitCommand, HelpCommand, UsersCommand, LogicsCommand, EnginesCommand,
                 GetMemoryCommand, SetMemoryCommand, WipeMemoryCommand, GetConfigCommand, SetConfigCommand,
                 GetDesignatedCommand, SetDesignatedCommand, WipeDesignatedCommand, GetUserCommand,
                 WipeUserCommand, GetLogicCommand, WipeLogicCommand, RegisterUserCommand, CompileLogicCommand,
                 PrintManifestCommand, ConvertEncodingCommand, ConvertCodeformCommand, LogicCallCommand,
                 CallencodeMemoryCommand, CallencodeValueCommand, CalldecodeMemoryCommand,
                 CalldecodeValueCommand, ErrdecodeMemoryCommand, ErrdecodeValueCommand, SlothashCommand>;

// A command whose output is "invalid command" (no text) or "invalid
// command: " and the text.
Command InvalidCommandError(std::string text);

template <class... Args>
Command InvalidCommandErrorf(fmt::format_string<Args...> format, Args&&... args) {
  return InvalidCommandError(fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace vornel
