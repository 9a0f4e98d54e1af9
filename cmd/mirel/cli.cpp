/*
 * Turns the words of the command line into a Cli value, or writes help or an error and answers an
 * exit status. Two tables, kSubcommands and kArgs, drive both directions: add_subcommands
 * describes them to CLI11, and value_of looks the parsed values up again by the same rows.
 * parse_command_line first tries the short path of plain_compile, then builds the description,
 * parses, answers the help subcommand itself and leaves the rest to extract_cli. Values can be
 * extracted only after the parse has filled the CLI::App.
 */
#include "cmd/mirel/cli.h"

#include <algorithm>
#include <iterator>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "common/unicode/unicode.h"

namespace mirel {
namespace {

// The kind decides which alternative of Value an argument yields: Text a string, Flag a bool,
// Command a VuskCommand.
enum class ArgKind { Text, Flag, Command };

// One argument of a subcommand. The identifier is the Cli field it fills.
struct ArgSpec {
  std::string_view subcommand;
  // Must match the word given to Fields::take exactly; an id without a row here is reported as a
  // missing argument.
  std::string_view id;
  // CLI11's names: a positional's value name, or the option's forms.
  std::string_view form;
  std::string_view value_name;
  ArgKind kind;
  // An empty default differs from none: with "" an omitted text reads as an empty string, with
  // nothing it counts as absent.
  std::optional<std::string_view> default_value;  // texts only
  bool required;
  std::string_view help;

  bool positional() const { return !form.starts_with('-'); }
  // The name CLI11 finds the argument by: a positional's, or the long form.
  std::string lookup_name() const { return std::string(form.substr(form.rfind(',') + 1)); }
};

// Every argument, in the order of the subcommands and of their fields.
constexpr ArgSpec kArgs[] = {
    {"compile", "vusk_path", "VUSK_PATH", "VUSK_PATH", ArgKind::Text, "", false, "mirel.vusk file path"},
    {"compile", "debug", "--debug", "DEBUG", ArgKind::Flag, {}, false, "Print the opcodes of compiled functions"},
    {"compile", "ast", "--ast", "AST", ArgKind::Flag, {}, false, "Print the AST as JSON"},
    {"labtest", "module", "MODULE", "MODULE", ArgKind::Text, "", false,
     "Module name, or none to test every module that a .mirel file of the current folder names in its header line"},
    {"labtest", "vornel_cmd", "-l,--vornel", "VORNEL_CMD", ArgKind::Text, "vornel", false,
     "Vornel command, default \"vornel\""},
    {"version", "suppress_banner", "-s,--suppress-banner", "SUPPRESS_BANNER", ArgKind::Flag, {}, false,
     "Suppress the banner when printing version"},
    {"vusk", "command", "COMMAND", "COMMAND", ArgKind::Command, {}, true, ""},
    {"vusk", "module", "MODULE", "MODULE", ArgKind::Text, "", false, "Module name"},
    {"vusk", "overwrite", "-f,--force", "OVERWRITE", ArgKind::Flag, {}, false, "Overwrite mirel.vusk file if it exists"},
};

struct SubcommandSpec {
  std::string_view name;
  // The heading in the help under which the options stand; positionals don't get it.
  std::string_view group;   // named after the Cli variant
  std::string_view footer;  // the end of its help, when it has one
};
constexpr SubcommandSpec kSubcommands[] = {
    {"compile", "Compile", ""},
    {"labtest", "Labtest",
     "Exit status: 0 when at least one module was found and every module found compiled, loaded in the lab and "
     "passed every test; when stopped by a signal, 128 + its number: 130 (SIGINT), 143 (SIGTERM), 129 (SIGHUP) or "
     "131 (SIGQUIT); otherwise 1."},
    {"version", "Version", ""},
    {"vusk", "Vusk", ""}};

constexpr std::string_view kRootName = "mirellang";
constexpr std::string_view kAbout = "Mirel compiler";
constexpr std::string_view kHelp = "help";
constexpr std::string_view kHelpTarget = "SUBCOMMAND";
// Exit status of every usage error, and of a run without arguments.
constexpr int kUsageStatus = 2;

using Value = std::variant<std::string, bool, VuskCommand>;

// The value of one argument, or nothing when it is absent.
std::optional<Value> value_of(const CLI::App& sub, std::string_view id) {
  const auto found = std::ranges::find_if(kArgs, [&](const ArgSpec& a) {
    return a.subcommand == sub.get_name() && a.id == id;
  });
  if (found == std::end(kArgs)) return std::nullopt;
  // lookup_name cuts "-l,--vornel" to "--vornel". A form without a comma stays whole, since npos +
  // 1 wraps around to 0.
  const CLI::Option* opt = sub.get_option_no_throw(found->lookup_name());
  if (opt == nullptr) return std::nullopt;
  switch (found->kind) {
    case ArgKind::Flag:
      // A flag that was not given is false rather than absent, so take fails on a flag only when
      // its row or option isn't found.
      return opt->count() > 0;
    case ArgKind::Text:
      if (opt->count() > 0) return opt->results().front();
      // The default comes from the table, because the default_str set in add_subcommands only
      // changes the help text.
      if (found->default_value) return std::string(*found->default_value);
      return std::nullopt;
    case ArgKind::Command:
      if (opt->count() == 0) return std::nullopt;
      if (auto c = parse_vusk_command(opt->results().front())) return *c;
      return std::nullopt;
  }
  return std::nullopt;
}

// Moves the named fields out of the subcommand's values, in field order,
// stopping at the first absent one.
class Fields {
 public:
  explicit Fields(const CLI::App& sub) : sub_(sub) {}

  template <class T>
  bool take(std::string_view id, T& into) {
    // Once one field is missing, later calls do nothing, so the error names the first missing
    // field.
    if (missing_) return false;
    auto v = value_of(sub_, id);
    // T has to be the very type that the argument's kind yields; another type ends in the same
    // error as an absent value.
    if (!v || !std::holds_alternative<T>(*v)) {
      missing_ = CliError{CliErrorKind::MissingRequiredArgument,
                          fmt::format("The following required argument was not provided: {}", id)};
      return false;
    }
    into = std::move(std::get<T>(*v));
    return true;
  }
  const std::optional<CliError>& missing() const { return missing_; }

 private:
  // Only a reference: the parsed subcommand must outlive this object.
  const CLI::App& sub_;
  std::optional<CliError> missing_;
};

// Each branch fills the fields of one variant. The results of the && chains are dropped on
// purpose: a failure stays in f, and the check after the branches returns it in place of the
// half-filled value.
std::expected<CliSubcommand, CliError> extract_subcommand(const CLI::App& sub) {
  const std::string& name = sub.get_name();
  Fields f(sub);
  CliSubcommand out;
  if (name == "compile") {
    Compile c;
    f.take("vusk_path", c.vusk_path) && f.take("debug", c.debug) && f.take("ast", c.ast);
    out = std::move(c);
  } else if (name == "labtest") {
    Labtest l;
    f.take("module", l.module) && f.take("vornel_cmd", l.vornel_cmd);
    out = std::move(l);
  } else if (name == "version") {
    Version v;
    f.take("suppress_banner", v.suppress_banner);
    out = v;
  } else if (name == "vusk") {
    Vusk v;
    f.take("command", v.command) && f.take("module", v.module) && f.take("overwrite", v.overwrite);
    out = std::move(v);
  } else {
    return std::unexpected(
        CliError{CliErrorKind::InvalidSubcommand, fmt::format("The subcommand '{}' wasn't recognized", name)});
  }
  if (f.missing()) return std::unexpected(*f.missing());
  return out;
}

// The named subcommands chosen on the command line, outermost first.
std::vector<const CLI::App*> chosen_path(const CLI::App& root) {
  std::vector<const CLI::App*> path{&root};
  for (;;) {
    const auto subs = path.back()->get_subcommands();
    // CLI11 keeps option groups as subcommands without a name; they are no word of the command
    // line, so they are passed over.
    const auto named = std::ranges::find_if(subs, [](const CLI::App* s) { return !s->get_name().empty(); });
    if (named == subs.end()) return path;
    path.push_back(*named);
  }
}

// The name a (sub)command's help and usage show: the program, then the
// chosen subcommands.
std::string display_name(const std::vector<const CLI::App*>& path, std::string_view program) {
  std::string name(program);
  // Starts at 1 because the program's name stands for the root: a path of root and labtest under
  // "mirel" gives "mirel labtest".
  for (std::size_t i = 1; i < path.size(); ++i) name += " " + path[i]->get_name();
  return name;
}

std::string help_text(const CLI::App& app, const std::string& name) {
  return app.get_formatter()->make_help(&app, name, CLI::AppFormatMode::Normal);
}

std::string usage_error(std::string_view message, const CLI::App& app, const std::string& name) {
  // make_usage belongs to CLI::Formatter, not to its base class, so with another kind of formatter
  // the usage part stays empty.
  const auto formatter = std::dynamic_pointer_cast<CLI::Formatter>(app.get_formatter());
  const std::string usage = formatter ? formatter->make_usage(&app, name) : std::string();
  return fmt::format("error: {}\n\n{}\nFor more information, try '--help'.\n", message, usage);
}

// The subcommand that the first argument names, if any. Once the root has
// taken it, it takes no other (it requires exactly one), so the other
// subcommands cannot change the parse, its output or its errors; and they
// are most of the cost of describing the command line.
std::string_view named_subcommand(std::span<const std::string> args) {
  // An empty answer makes cli_command describe everything. "help" is not in kSubcommands and so
  // ends here too, which it needs: its target can be any subcommand.
  if (args.size() < 2) return {};
  for (const SubcommandSpec& s : kSubcommands) {
    if (args[1] == s.name) return s.name;
  }
  return {};
}

// A compile with at most one path (a word that is no option and not "++")
// and each flag at most once: nearly every run's command line, read without
// building the description. The full parse gives these words the same
// meaning; anything else returns nothing and goes through it.
std::optional<Compile> plain_compile(std::span<const std::string> args) {
  if (args.size() < 2 || args[1] != "compile") return std::nullopt;
  Compile compile;
  bool has_path = false;
  for (const std::string& arg : args.subspan(2)) {
    if (arg == "--debug" && !compile.debug) {
      compile.debug = true;
    } else if (arg == "--ast" && !compile.ast) {
      compile.ast = true;
    } else if (!has_path && !arg.empty() && !arg.starts_with('-') && arg != "++") {
      compile.vusk_path = arg;
      has_path = true;
    } else {
      // Also reached by a repeated flag: the second --debug fails its own test, and the path test
      // refuses it for its leading dash. A second path or an empty word ends here as well.
      return std::nullopt;
    }
  }
  return compile;
}

std::string program_name(std::span<const std::string> args) {
  // Without a usable first word a fixed name is shown. Otherwise the part after the last slash is,
  // or the whole word when it has none.
  if (args.empty() || args[0].empty()) return "mirel";
  const std::string& path = args[0];
  return path.substr(path.rfind('/') + 1);
}

}  // namespace

// Both the validator in add_subcommands and value_of go through this function, so a word that
// passes the parse also yields a value.
std::optional<VuskCommand> parse_vusk_command(std::string_view text) {
  if (text == "init") return VuskCommand::Init;
  return std::nullopt;
}

// Feeds only the help and the error text. A command added to parse_vusk_command has to be added
// here too, or users won't see it listed.
std::vector<std::string_view> vusk_command_values() { return {"init"}; }

// An empty name adds every subcommand, any other just the one it matches. CLI11 fills positionals
// in the order they are added, so the order of the rows in kArgs matters: for vusk, COMMAND must
// come before MODULE.
CLI::App& add_subcommands(CLI::App& root, std::string_view only) {
  for (const SubcommandSpec& s : kSubcommands) {
    if (!only.empty() && s.name != only) continue;
    CLI::App* sub = root.add_subcommand(std::string(s.name));
    if (!s.footer.empty()) sub->footer(std::string(s.footer));
    for (const ArgSpec& a : kArgs) {
      if (a.subcommand != s.name) continue;
      CLI::Option* opt = nullptr;
      if (a.kind == ArgKind::Flag) {
        opt = sub->add_flag(std::string(a.form))->description(std::string(a.help));
      } else {
        opt = sub->add_option(std::string(a.form))->description(std::string(a.help));
        opt->expected(1);
        if (!a.positional()) opt->type_name(std::string(a.value_name));
        else opt->type_name("");
        // An empty default is kept out of the help, where it would show nothing useful; value_of
        // still applies it.
        if (a.default_value && !a.default_value->empty()) opt->default_str(std::string(*a.default_value));
      }
      if (a.required) opt->required();
      if (a.kind == ArgKind::Command) {
        const std::string values = fmt::format("{}", fmt::join(vusk_command_values(), ", "));
        // CLI11 takes an empty string from a validator as success and other text as the error. The
        // doubled braces print as single ones, so the description reads "{init}". The lambda holds
        // its own copy of values because it runs long after this loop.
        opt->check(CLI::Validator(
            [values](std::string& text) -> std::string {
              if (parse_vusk_command(text)) return "";
              return fmt::format("invalid value '{}' [possible values: {}]", text, values);
            },
            fmt::format("{{{}}}", values)));
      }
      if (!a.positional()) opt->group(std::string(s.group));
    }
  }
  return root;
}

std::unique_ptr<CLI::App> cli_command(std::string_view only) {
  auto root = std::make_unique<CLI::App>(std::string(kAbout), std::string(kRootName));
  add_subcommands(*root, only);
  // With a single subcommand described, the first word is already known to be that one, so the
  // help subcommand could not be chosen.
  if (only.empty()) {
    CLI::App* help = root->add_subcommand(std::string(kHelp), "Print this message or the help of the given subcommand");
    help->add_option(std::string(kHelpTarget))->description("The subcommand whose help to print")->type_name("");
  }
  root->require_subcommand(1);
  return root;
}

// Needs an app whose parse has succeeded. Subcommands aren't nested here, so path[1] is the one
// chosen and path[0] the root.
std::expected<Cli, CliError> extract_cli(const CLI::App& parsed) {
  const auto path = chosen_path(parsed);
  if (path.size() < 2) {
    return std::unexpected(
        CliError{CliErrorKind::MissingSubcommand, "A subcommand is required but one was not provided."});
  }
  auto sub = extract_subcommand(*path[1]);
  if (!sub) return std::unexpected(std::move(sub.error()));
  return Cli{std::move(*sub)};
}

// Builds the full description, so the usage shown is that of the whole program, not of one
// subcommand.
std::string format_cli_error(const CliError& error, std::string_view program) {
  const auto root = cli_command();
  return usage_error(error.message, *root, std::string(program));
}

// An int in the answer is the exit status, with the text already written: 0 after requested help
// on out, 2 after an error on err.
std::expected<Cli, int> parse_command_line(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                                           CliBuild build) {
  const std::string program = program_name(args);
  // The min keeps subspan within bounds when args is empty. The program's own name is not checked.
  const bool valid = std::ranges::all_of(args.subspan(std::min<std::size_t>(args.size(), 1)),
                                         [](const std::string& a) { return common::unicode::IsValidUtf8(a); });
  if (build == CliBuild::Needed && valid) {
    if (auto compile = plain_compile(args)) return Cli{std::move(*compile)};
  }
  const auto root = cli_command(build == CliBuild::Needed ? named_subcommand(args) : std::string_view());
  // Help that nobody asked for goes to err with status 2, unlike that of --help.
  if (args.size() <= 1) {
    err << help_text(*root, program) << std::flush;
    return std::unexpected(kUsageStatus);
  }
  if (!valid) {
    err << usage_error("invalid UTF-8 was detected in one or more arguments", *root, program) << std::flush;
    return std::unexpected(kUsageStatus);
  }

  // The pointers refer to the strings in args, which stay in place during the parse.
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  try {
    root->parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::ParseError& e) {
    const auto path = chosen_path(*root);
    const std::string name = display_name(path, program);
    // CLI11 reports --help by throwing as well, with the Success code. The last app of the path is
    // the innermost one chosen, so "mirel labtest --help" prints the help of labtest.
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
      out << help_text(*path.back(), name) << std::flush;
      return std::unexpected(0);
    }
    // CLI11 checks for a missing subcommand before it reports words it did
    // not take; those say more about what went wrong.
    const auto left = path.back()->remaining();
    // The temporary ExtrasError lives to the end of this statement, so its text is copied into
    // message in time.
    const std::string message = left.empty() ? e.what() : CLI::ExtrasError(left).what();
    err << usage_error(message, *path.back(), name) << std::flush;
    return std::unexpected(kUsageStatus);
  }

  const auto path = chosen_path(*root);
  if (path.size() >= 2 && path[1]->get_name() == kHelp) {
    const CLI::Option* target = path[1]->get_option(std::string(kHelpTarget));
    if (target->count() == 0) {
      out << help_text(*root, program) << std::flush;
      return std::unexpected(0);
    }
    const std::string& wanted = target->results().front();
    // With a filter, get_subcommands searches all the subcommands described, not just those chosen
    // in the parse, so "help labtest" finds labtest.
    const auto subs = root->get_subcommands([&](const CLI::App* s) { return s->get_name() == wanted; });
    if (subs.empty()) {
      err << usage_error(fmt::format("The subcommand '{}' wasn't recognized", wanted), *root, program) << std::flush;
      return std::unexpected(kUsageStatus);
    }
    out << help_text(*subs.front(), program + " " + wanted) << std::flush;
    return std::unexpected(0);
  }

  auto cli = extract_cli(*root);
  if (!cli) {
    err << format_cli_error(cli.error(), program) << std::flush;
    return std::unexpected(kUsageStatus);
  }
  return std::move(*cli);
}

}  // namespace mirel
