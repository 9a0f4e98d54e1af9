#include "cmd/vornel/lab/cli.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "cmd/vornel/core/environment.h"
#include "cmd/vornel/lab/banner.h"
#include "cmd/vornel/lab/formula.h"
#include "cmd/vornel/lab/repl.h"
#include "common/config.h"
#include "support/format.h"

namespace vornel::lab {

namespace {

constexpr std::string_view kAbout =
    "The Vornel is a sandbox environment for simulating logic \n"
    "calls and participant interactions with logics on XARO.\n\n";

const std::string kRootLong = std::string(kAbout) +
                              "The Vornel runs within an environment that is represented by a directory \n"
                              "that must contain an inventory.json file within it. This directory must be\n"
                              "passed with '--env' flag and can be created using the 'vornel init command'.\n\n"
                              "For help with the Vornel Commands, start the Vornel and use the 'help' command\n";

struct Subcommand {
  std::string_view use;
  std::string_view brief;
  std::string_view paragraph;
};

constexpr Subcommand kVersion{"version", "Print the Vornel version",
                              "'vornel version' will print the version of the Vornel installation\n"};
constexpr Subcommand kInit{
    "init", "Initialize a new Vornel Environment.",
    "'vornel init' will create a new Vornel Environment at the specified directory.\n"
    "The directory can be specified with the '--env' flag. The directory must not already\n"
    "exist and will be created and initialized with a new inventory.json file within it\n"};
constexpr Subcommand kStart{
    "start", "Start a Vornel REPL in the specified environment.",
    "'vornel start' will start a new Vornel REPL in the environment specified by the \n"
    "'--env' flag. The directory must already exist and contain an inventory.json file before \n"
    "being used to start a REPL. New environment can be initialized with 'vornel init'\n"};
constexpr Subcommand kRun{"run", "Run a Vornel formula.",
                          "'vornel run' will run a Vornel formula in the specified environment.\n"
                          "The formula file path should be provided as an argument. The environment\n"
                          "directory must already exist and contain an inventory.json file.\n"};

// Help shows a command's long text; listings show the short one.
class HelpFormatter final : public CLI::Formatter {
 public:
  std::string make_description(const CLI::App* app) const override {
    if (app->get_parent() == nullptr) return kRootLong + "\n";
    for (const Subcommand* s : {&kVersion, &kInit, &kStart, &kRun}) {
      if (app->get_name() == s->use) return std::string(kAbout) + std::string(s->paragraph) + "\n";
    }
    return CLI::Formatter::make_description(app);
  }
};

struct Options {
  std::string env = "./.vornel";
  bool suppress = false;
  std::vector<std::string> args;
};

// A message and a line feed. Its control characters, which only a quoted
// path or value can hold, are escaped: they would garble the line.
void printMessage(std::ostream& out, std::string_view message) { out << support::EscapeControls(message) << '\n'; }

void runVersion(const Options& o, std::ostream& out, bool color) {
  out << "Vornel " << common::ProtocolVersion << '\n';
  if (!o.suppress) out << VersionBanner(color);
  out.flush();
}

int runInit(const Options& o, std::ostream& out) {
  if (auto st = core::InitEnv(o.env); !st) {
    printMessage(out, st.error().Message());
    out.flush();
    return 1;
  }
  printMessage(out, fmt::format("successfully initialized Vornel directory at '{}'", o.env));
  out.flush();
  return 0;
}

// Opens the session of the lab directory, or prints why not (null): the
// command then ends with status 1, so that scripts see the failure. What
// the opening found worth a warning goes to err.
std::shared_ptr<core::Environment> openLab(const Options& o, std::ostream& out, std::ostream& err) {
  auto env = core::LoadEnv(o.env);
  if (!env) {
    printMessage(out, env.error().Message());
    out.flush();
    return nullptr;
  }
  for (const std::string& warning : (*env)->Warnings()) printMessage(err, warning);
  err.flush();
  return std::move(*env);
}

int runStart(const Options& o, std::ostream& out, std::ostream& err, Terminals terminals) {
  out << (o.suppress ? kRule : StartBanner(support::EscapeControls(o.env), terminals.out)) << '\n' << std::flush;
  auto env = openLab(o, out, err);
  if (!env) return 1;
  // The answers go to standard error.
  env->SetColor(terminals.err);
  // From here on a SIGINT, SIGTERM, SIGHUP or SIGQUIT closes and saves the
  // session like the interrupt key; the catcher outlives the editor.
  auto catcher = InterruptCatcher::Start(*env);
  if (!catcher) {
    printMessage(out, catcher.error().Message());
    out.flush();
    return 0;
  }
  auto editor = NewTerminalEditor(stdin, stdout, stderr, (*catcher)->WakeFd());
  if (!editor) {
    printMessage(out, editor.error().Message());
    out.flush();
    return 0;
  }
  env->Activate();
  // A session that ends unsaved (exit!, or a failed save), or whose save
  // failed after it happened, fails the command.
  int status = 0;
  if (auto st = REPL(*env, **editor, out, std::cerr); !st) {
    printMessage(out, st.error().Message());
    status = 1;
  }
  env->Deactivate();
  if (auto st = (*editor)->Close(); !st) out << fmt::format("failed to close readline: {}\n", st.error().Message());
  out.flush();
  return status;
}

int runFormula(const Options& o, std::ostream& out, std::ostream& err, Terminals terminals) {
  // A reader that goes away (run f | head -1) must not stop the formula
  // before its exit: what can no longer be written is dropped. SIGINT and
  // SIGTERM keep ending the process, which then saves nothing.
  std::signal(SIGPIPE, SIG_IGN);
  auto env = openLab(o, out, err);
  if (!env) return 1;
  env->SetColor(terminals.out);
  // A second argument is accepted and not used. The formula's own lines may
  // fail and the run goes on; a formula file that cannot be read, a lab
  // that cannot be saved or an exit! fails the run.
  if (auto st = RunFormula(*env, o.args.front(), o.suppress, out); !st) {
    printMessage(out, st.error().Message());
    out.flush();
    return 1;
  }
  out.flush();
  return 0;
}

}  // namespace

int Main(int argc, const char* const* argv, std::ostream& out, std::ostream& err, Terminals terminals) {
  Options o;
  CLI::App app(kRootLong, "vornel");
  app.formatter(std::make_shared<HelpFormatter>());
  app.add_option("-e,--env", o.env, "directory path for the vornel environment")->capture_default_str();
  app.add_flag("-s,--suppress", o.suppress, "suppressed output");
  // Options given after the subcommand belong to the root as well.
  app.fallthrough();
  app.require_subcommand(0, 1);

  auto add = [&](const Subcommand& s) {
    CLI::App* sub = app.add_subcommand(std::string(s.use), std::string(s.brief));
    sub->add_option("args", o.args, "arguments");
    return sub;
  };
  CLI::App* version = add(kVersion);
  CLI::App* init = add(kInit);
  CLI::App* start = add(kStart);
  CLI::App* run = add(kRun);
  run->get_option("args")->description("the formula file");

  // `vornel help` is what people type first: it prints the help, as --help.
  if (argc == 2 && std::string_view(argv[1]) == "help") {
    out << app.help() << std::flush;
    return 0;
  }
  try {
    app.parse(argc, argv);
    if (run->parsed() && (o.args.empty() || o.args.size() > 2)) {
      throw CLI::ValidationError(fmt::format("accepts 1 or 2 arguments, received {}", o.args.size()));
    }
  } catch (const CLI::ParseError& e) {
    // help() shows the selected subcommand's help when there is one.
    if (e.get_exit_code() == 0) {
      out << app.help() << std::flush;
      return 0;
    }
    err << "Error: " << support::EscapeControls(e.what()) << '\n' << app.help() << std::flush;
    return 1;
  }

  if (version->parsed()) {
    runVersion(o, out, terminals.out);
  } else if (init->parsed()) {
    return runInit(o, out);
  } else if (start->parsed()) {
    return runStart(o, out, err, terminals);
  } else if (run->parsed()) {
    return runFormula(o, out, err, terminals);
  } else {
    out << app.help() << std::flush;
  }
  return 0;
}

}  // namespace vornel::lab
