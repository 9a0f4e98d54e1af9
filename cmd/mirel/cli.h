#pragma once
// The command line of mirel:
//
//   mirel compile [VUSK_PATH] [--debug] [--ast]
//   mirel labtest [MODULE] [-l/--vornel VORNEL_CMD]
//   mirel version [-s/--suppress-banner]
//   mirel vusk init [MODULE] [-f/--force]
//   mirel help [SUBCOMMAND]
//
// Help goes to standard output with status 0; a refused command line puts
// its message and the usage on standard error with status 2.
#include <expected>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace CLI {
class App;
}

namespace mirel {

enum class VuskCommand { Init };

// The value parser of VuskCommand: exactly "init".
std::optional<VuskCommand> parse_vusk_command(std::string_view text);
std::vector<std::string_view> vusk_command_values();

struct Compile {
  std::string vusk_path;
  bool debug = false;
  bool ast = false;
  friend bool operator==(const Compile&, const Compile&) = default;
};
struct Labtest {
  std::string module;
  std::string vornel_cmd;
  friend bool operator==(const Labtest&, const Labtest&) = default;
};
struct Version {
  bool suppress_banner = false;
  friend bool operator==(const Version&, const Version&) = default;
};
struct Vusk {
  VuskCommand command = VuskCommand::Init;
  std::string module;
  bool overwrite = false;
  friend bool operator==(const Vusk&, const Vusk&) = default;
};

using CliSubcommand = std::variant<Compile, Labtest, Version, Vusk>;

struct Cli {
  CliSubcommand subcommand;
  friend bool operator==(const Cli&, const Cli&) = default;
};

// The root command description: with every subcommand and help, or, when
// only names a subcommand, with that one alone.
std::unique_ptr<CLI::App> cli_command(std::string_view only = {});
// Adds compile, labtest, version and vusk, in that order, to root; or only
// the one named only.
CLI::App& add_subcommands(CLI::App& root, std::string_view only = {});

enum class CliErrorKind { MissingSubcommand, MissingRequiredArgument, InvalidSubcommand };
struct CliError {
  CliErrorKind kind;
  std::string message;
};

// Reads Cli out of a parsed description.
std::expected<Cli, CliError> extract_cli(const CLI::App& parsed);

// The error's message with the root's usage line under it, as written on
// standard error; program is the name mirel was started under.
std::string format_cli_error(const CliError& error, std::string_view program);

// How much of the description a parse builds: all of it, or only what the
// first argument needs (the subcommand it names, nothing for a plain
// compile). Both give the same outcome; the second starts faster.
enum class CliBuild { Full, Needed };

// Parses the arguments (args[0] is the program) and extracts Cli. Help and
// refusals are written to out or err here; the error is then the exit
// status.
std::expected<Cli, int> parse_command_line(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                                           CliBuild build = CliBuild::Needed);

}  // namespace mirel
