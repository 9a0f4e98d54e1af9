/*
 * Checks how the words of a mirel command line become a Cli value, a refusal or a help text. Most
 * tests go through parse, which runs parse_command_line with two string streams and hands back the
 * result beside what each stream received, so one case can check both the value or exit status and
 * where text was written. Cases sit in tables of word lists, traced so that a failure shows its
 * words. The extraction test skips that path and gives extract_cli small CLI::App descriptions
 * built by hand.
 */
#include "cmd/mirel/cli.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include <CLI/CLI.hpp>

namespace mirel {
namespace {

using ::testing::HasSubstr;

// One run's result: cli holds the parsed command, or the exit status when the run should end
// there, which is 0 after help and 2 after a refusal.
struct Parsed {
  std::expected<Cli, int> cli;
  std::string out;
  std::string err;
};

// Takes the words that follow the program name and puts a full path in front of them. The usage
// lines checked below still begin with plain "mirel", so the folder of that path must not reach
// the texts. args is taken by value because it is changed here.
Parsed parse(std::vector<std::string> args, CliBuild build = CliBuild::Needed) {
  args.insert(args.begin(), "/usr/bin/mirel");
  std::ostringstream out, err;
  auto cli = parse_command_line(args, out, err, build);
  return {std::move(cli), out.str(), err.str()};
}

// Options may stand before or after the positional word: compile --ast some/dir --debug gives
// Compile{"some/dir", true, true}, path first, then debug, then ast. A word left out gives an
// empty string, except the labtest command, which falls back to "vornel".
TEST(CommandLine, ExtractsEachSubcommand) {
  struct Case {
    std::vector<std::string> args;
    CliSubcommand want;
  };
  const Case cases[] = {
      {{"compile", "../p", "--debug"}, Compile{"../p", true, false}},
      {{"compile", "--ast"}, Compile{"", false, true}},
      {{"compile"}, Compile{"", false, false}},
      {{"compile", "--ast", "some/dir", "--debug"}, Compile{"some/dir", true, true}},
      {{"labtest"}, Labtest{"", "vornel"}},
      {{"labtest", "--vornel", "build/cmd/vornel/vornel", "Ledger"}, Labtest{"Ledger", "build/cmd/vornel/vornel"}},
      {{"labtest", "Token", "-l", "./lab"}, Labtest{"Token", "./lab"}},
      {{"labtest", "Token", "--vornel=./lab"}, Labtest{"Token", "./lab"}},
      {{"labtest", " Tök en "}, Labtest{" Tök en ", "vornel"}},  // as typed
      {{"version"}, Version{false}},
      {{"version", "-s"}, Version{true}},
      {{"version", "--suppress-banner"}, Version{true}},
      {{"vusk", "init"}, Vusk{VuskCommand::Init, "", false}},
      {{"vusk", "init", "-f"}, Vusk{VuskCommand::Init, "", true}},
      {{"vusk", "init", "My_Token"}, Vusk{VuskCommand::Init, "My_Token", false}},
      {{"vusk", "init", "-f", "Token"}, Vusk{VuskCommand::Init, "Token", true}},
      {{"vusk", "init", "Token", "--force"}, Vusk{VuskCommand::Init, "Token", true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Parsed p = parse(c.args);
    // Must be an ASSERT, since the next line reads the value and an expected that holds an error
    // has none; the refusal text is printed instead.
    ASSERT_TRUE(p.cli.has_value()) << p.err;
    EXPECT_EQ(p.cli->subcommand, c.want);
    EXPECT_EQ(p.out, "");
    EXPECT_EQ(p.err, "");
  }
}

// A run without a Cli writes to exactly one stream: help goes to standard output with status 0, a
// refusal to standard error with status 2. An empty word list counts as a refusal, although its
// text also holds the title "Mirel compiler".
TEST(CommandLine, RefusalsAndHelp) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string out;  // a part of standard output, unless empty
    std::string err;  // a part of standard error, unless empty
  };
  const Case cases[] = {
      {{}, 2, "", "Mirel compiler"},
      {{"--version"}, 2, "", "--version"},
      {{"vusk"}, 2, "", "COMMAND"},
      {{"vusk", "Init"}, 2, "", "init"},
      {{"vusk", "create"}, 2, "", "invalid value 'create' [possible values: init]"},
      {{"labtest", "-l"}, 2, "", "VORNEL_CMD"},
      {{"compile", "--vornel", "x"}, 2, "", "--vornel"},
      {{"frob"}, 2, "", "frob"},
      {{"labtest", "\xff"}, 2, "", "UTF-8"},
      {{"compile", "a", "b"}, 2, "", "b"},
      {{"-h"}, 0, "Mirel compiler", ""},
      {{"--help"}, 0, "labtest", ""},
      {{"help"}, 0, "vusk", ""},
      {{"help", "labtest"}, 0, "Vornel command, default \"vornel\"", ""},
      {{"help", "vusk"}, 0, "Overwrite mirel.vusk file if it exists", ""},
      {{"compile", "--help"}, 0, "Print the AST as JSON", ""},
      {{"version", "-h"}, 0, "Suppress the banner when printing version", ""},
      {{"help", "frob"}, 2, "", "frob"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Parsed p = parse(c.args);
    ASSERT_FALSE(p.cli.has_value());
    EXPECT_EQ(p.cli.error(), c.status);
    if (c.status == 0) {
      EXPECT_EQ(p.err, "");
      EXPECT_THAT(p.out, HasSubstr(c.out));
    } else {
      EXPECT_EQ(p.out, "");
      EXPECT_THAT(p.err, HasSubstr(c.err));
    }
  }
}

// A parse builds only the subcommand named first, or nothing for a plain
// compile; every line must come out as it does against the full
// description: the plain ones, their near misses, sibling names and the
// ends of a subcommand's words.
TEST(CommandLine, PartialDescriptionParsesAsTheFull) {
  // These rows carry no expected result, since the two builds are only compared with each other. A
  // row that must also give a certain value or message needs an entry in one of the tables above.
  const std::vector<std::string> cases[] = {
      {"compile"},
      {"compile", "p", "--debug", "--ast"},
      {"compile", "--ast", "../some dir/p"},
      {"compile", "a,b"},
      {"compile", "[a,b]"},
      {"compile", "labtest"},
      {"compile", "help"},
      {"compile", "p", "compile"},
      {"compile", "--debug", "--debug"},
      {"compile", "--ast", "--ast", "p"},
      {"compile", "p", "q"},
      {"compile", ""},
      {"compile", "-"},
      {"compile", "++"},
      {"compile", "p", "++", "version"},
      {"compile", "p", "++", "--help"},
      {"compile", "--", "--ast"},
      {"compile", "p", "--", "-h"},
      {"compile", "-h"},
      {"compile", "--frob"},
      {"compile", "--debug=1"},
      {"compile", "\xff"},
      {"Compile", "p"},
      {"labtest", "-l"},
      {"labtest", "M", "--vornel", "compile"},
      {"labtest", "version", "-s"},
      {"version", "-s", "-s"},
      {"version", "vusk", "init"},
      {"vusk"},
      {"vusk", "init", "compile"},
      {"vusk", "create", "-f"},
      {"vusk", "help"},
      {"vusk", "--help"},
  };
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const Parsed needed = parse(args, CliBuild::Needed);
    const Parsed full = parse(args, CliBuild::Full);
    // Comparing the two expected values covers refusals too: both must hold equal commands or
    // equal exit statuses.
    EXPECT_EQ(needed.cli, full.cli);
    EXPECT_EQ(needed.out, full.out);
    EXPECT_EQ(needed.err, full.err);
  }
}

TEST(CommandLine, HelpShowsTheTable) {
  const std::string root = parse({"help"}).out;
  for (const char* sub : {"compile", "labtest", "version", "vusk", "help"}) EXPECT_THAT(root, HasSubstr(sub));
  EXPECT_THAT(root, HasSubstr("Usage: mirel"));

  const std::string labtest = parse({"labtest", "--help"}).out;
  EXPECT_THAT(labtest, HasSubstr("Usage: mirel labtest"));
  EXPECT_THAT(labtest, HasSubstr("MODULE"));
  // The text is matched as one piece up to its line feed, so wrapping the description at some
  // column would fail here.
  EXPECT_THAT(labtest, HasSubstr("Module name, or none to test every module that a .mirel file of the current "
                                 "folder names in its header line\n"));
  // The four signal statuses are 128 plus the signal's number, as shells report them: SIGINT is 2
  // and gives 130, SIGTERM is 15 and gives 143.
  for (const char* status : {"130 (SIGINT)", "143 (SIGTERM)", "129 (SIGHUP)", "131 (SIGQUIT)", "otherwise 1"}) {
    EXPECT_THAT(labtest, HasSubstr(status));
  }
  EXPECT_THAT(labtest, HasSubstr("-l,--vornel VORNEL_CMD"));
  EXPECT_THAT(labtest, HasSubstr("vornel"));

  const std::string vusk = parse({"help", "vusk"}).out;
  EXPECT_THAT(vusk, HasSubstr("COMMAND"));
  EXPECT_THAT(vusk, HasSubstr("init"));
  EXPECT_THAT(vusk, HasSubstr("-f,--force"));

  // A refusal shows the usage line of the subcommand it happened in.
  EXPECT_THAT(parse({"vusk", "create"}).err, HasSubstr("Usage: mirel vusk"));
}

TEST(CommandLine, VuskCommandIsExactlyInit) {
  // The match is on the exact bytes, with no case folding and no trimming, so "init " with its
  // trailing space is no command.
  EXPECT_EQ(parse_vusk_command("init"), VuskCommand::Init);
  for (const char* other : {"Init", "INIT", "init ", "", "create"}) EXPECT_EQ(parse_vusk_command(other), std::nullopt);
  EXPECT_EQ(vusk_command_values(), std::vector<std::string_view>{"init"});
}

// The guards for a description and an extraction that disagree.
TEST(CommandLine, ExtractionErrors) {
  {
    // CLI11 expects the words of this vector overload in reverse order. With no word or a single
    // one, as in these blocks, that makes no difference, but a longer list would have to be
    // reversed.
    CLI::App app("t", "mirellang");
    app.parse(std::vector<std::string>{});
    const auto e = extract_cli(app);
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().kind, CliErrorKind::MissingSubcommand);
    EXPECT_EQ(e.error().message, "A subcommand is required but one was not provided.");
  }
  {
    CLI::App app("t", "mirellang");
    app.add_subcommand("frob");
    app.parse(std::vector<std::string>{"frob"});
    const auto e = extract_cli(app);
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().kind, CliErrorKind::InvalidSubcommand);
    EXPECT_EQ(e.error().message, "The subcommand 'frob' wasn't recognized");
  }
  {
    // A compile without its path.
    CLI::App app("t", "mirellang");
    // A plain compile with no path word gives an empty path. Here the description has no such
    // option at all, and that is an error.
    app.add_subcommand("compile")->add_flag("--debug");
    app.parse(std::vector<std::string>{"compile"});
    const auto e = extract_cli(app);
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().kind, CliErrorKind::MissingRequiredArgument);
    EXPECT_EQ(e.error().message, "The following required argument was not provided: vusk_path");
  }
  {
    CLI::App app("t", "mirellang");
    // MODULE is declared but not given, which is allowed, so the error names the next thing looked
    // up, vornel_cmd.
    CLI::App* labtest = app.add_subcommand("labtest");
    labtest->add_option("MODULE");
    app.parse(std::vector<std::string>{"labtest"});
    const auto e = extract_cli(app);
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().message, "The following required argument was not provided: vornel_cmd");
  }
  const std::string text = format_cli_error(
      {CliErrorKind::MissingRequiredArgument, "The following required argument was not provided: vornel_cmd"}, "mirel");
  EXPECT_THAT(text, HasSubstr("The following required argument was not provided: vornel_cmd"));
  EXPECT_THAT(text, HasSubstr("Usage: mirel"));
}

}  // namespace
}  // namespace mirel
