/*
 * Turns a project into a manifest file: the project file is read and parsed, its module's sources
 * are read and parsed, the backend compiles the trees, and the result is written through a file
 * replacement. Each stage needs the one before it, and a failure ends the command with status 1
 * before the manifest is written. Source errors take one of two routes: with --ast they are
 * gathered and printed as a single JSON object, otherwise they go to the log. Labtest shares the
 * source parser here, always on the logging route.
 */
#include "cmd/mirel/cmds/compile.h"

#include <filesystem>
#include <iostream>
#include <string_view>

#include "cmd/mirel/cmds/commands.h"
#include "cmd/mirel/cmds/compile_output.h"
#include "cmd/mirel/cmds/syntax_trees.h"
#include "parser/parse.h"
#include "support/exit_keep.h"
#include "support/format.h"
#include "support/lines.h"
#include "support/log.h"
#include "support/replacefile.h"

namespace mirel {

namespace {

using support::logging::Logger;

Logger& mirel_log() { return support::logging::GetLogger("mirel"); }

// A compile that only logged its errors still fails the process, so that
// `mirel compile && vornel run ...` and build scripts stop on it.
constexpr int kFailed = 1;

// Nothing may follow an error object: the caller ends the process.
int print_error_object(std::ostream& out, const std::string& object) {
  out << object;
  out.flush();
  return 1;
}

}  // namespace

std::optional<parser::ParsedFile> parse_source(const SourceFile& source, bool ast,
                                               std::vector<SourceParseError>& parse_errors) {
  auto file = parser::parse_text(source.text);
  if (!file) {
    if (ast) {
      // The text is kept unescaped, since json_string escapes it later; the logging branch has to
      // escape for itself.
      parse_errors.push_back({diagnostics::ParseErrorKind(diagnostics::ParseErrorKind::Kind::ParserError,
                                                          parser::grammar_error_text(file.error())),
                              source.file_name});
    } else {
      mirel_log().Error("{}: {}", support::EscapeControls(source.file_name),
                        parser::shown_grammar_error_text(file.error()));
    }
    return std::nullopt;
  }
  // The parser was handed only the text, so the tree gets its file name here.
  file->file_name = source.file_name;
  return std::move(*file);
}

std::vector<std::string> parse_errors_json(const std::vector<SourceParseError>& parse_errors) {
  std::vector<std::string> items;
  items.reserve(parse_errors.size());
  for (const SourceParseError& e : parse_errors) {
    // Name and error text are joined before quoting, so a quotation mark or control character in a
    // file name is escaped too.
    items.push_back(json_string(e.file_name + ": " + diagnostics::parse_error_text(e.error)));
  }
  return items;
}

std::string manifest_file_path(const std::string& project_folder, const MirelvuskTargetXaro& xaro) {
  // The extension is appended, not substituted: an output of "a.b" keeps its ".b" and gains a dot
  // and the format's text.
  const std::string name = xaro.output + "." + std::string(manifest::manifest_format_text(xaro.format));
  return (std::filesystem::path(project_folder) / name).string();
}

void log_file_error(const std::string& path, const support::FileFault& fault) {
  // The output's name comes from the project file.
  mirel_log().Error("file error: {}: {}", support::EscapeControls(path), fault.Message());
}

int compile_command(const Compile& args, const CompilerBackend& backend, std::ostream& out) {
  Logger& log = mirel_log();
  if (args.ast && args.debug) {
    log.Error("Can't use both --ast and --debug together");
    return kFailed;
  }
  auto project = read_mirelvusk(args.vusk_path);
  if (!project) {
    log.Error("Error reading mirel.vusk file from {}: {}", args.vusk_path, project.error().Message());
    return kFailed;
  }
  auto vusk = parse_mirelvusk(project->text);
  if (!vusk) {
    log.Error("Error in mirel.vusk format: {}", vusk.error());
    return kFailed;
  }
  auto sources = read_module_sources(args.vusk_path, vusk->module.name);
  if (!sources) {
    log.Error("Error reading source files from path {}: {}", args.vusk_path,
              support::EscapeControls(sources.error().Message()));
    return kFailed;
  }
  if (sources->empty()) {
    log.Error("No files found for module {}", support::EscapeControls(vusk->module.name));
    return kFailed;
  }
  // From here standard output carries JSON alone, whoever would log.
  if (args.ast) support::logging::SetMaxLevel(support::logging::Level::Off);
  // For another arch the command succeeds here, with no source parsed and no manifest written.
  if (vusk->target.arch != "VOLM") return 0;

  std::vector<parser::ParsedFile> files;
  std::vector<SourceParseError> parse_errors;
  for (const SourceFile& source : *sources) {
    // The loop goes on past a source that fails, so one run reports the errors of all of them.
    if (auto file = parse_source(source, args.ast, parse_errors)) files.push_back(std::move(*file));
  }
  if (args.ast && !parse_errors.empty()) {
    return print_error_object(out, parse_error_object(parse_errors_json(parse_errors)));
  }
  // Reached with a shortfall only without --ast, when the errors are already logged: three sources
  // with one refused leave two trees.
  if (files.size() < sources->size()) return kFailed;

  ListingTable listings;
  auto built = backend.compile_manifest(files, vusk->target.volm.format, args.debug ? &listings : nullptr);
  if (!built) {
    if (args.ast) return print_error_object(out, compile_error_object(diagnostics::located_errors_text(built.error())));
    const std::string text = diagnostics::shown_located_errors_text(built.error());
    for (std::string_view line : support::SplitLines(text)) log.Error("{}", line);
    return kFailed;
  }
  // Printing waits for a successful build, so the trees never share standard output with an error
  // object.
  if (args.ast) write_syntax_trees(out, files);
  if (args.debug) print_listing(out, listings);
  out.flush();

  // The file is written piece by piece as the manifest's text is made; a
  // failed write stops the writing, not the making.
  const auto body = [&built, &vusk](int fd) {
    int err = 0;
    (*built)(vusk->target.xaro.format, [fd, &err](std::string_view piece) {
      // The first error sticks: if the second of three pieces fails, the third is still made but
      // not written, and body returns the second's error.
      if (err == 0) err = support::WriteAll(fd, piece);
    });
    return err;
  };
  const std::string path = manifest_file_path(project->folder, vusk->target.xaro);
  if (auto written = support::ReplaceFile(path, body, support::FileMode::LikeOverwrite()); !written) {
    log_file_error(path, written.error());
    return kFailed;
  }
  // This gives files away, so it has to stay after the last use of the trees.
  if (backend.leaves_trees_to_exit) support::LeaveToExit(std::move(files));
  return 0;
}

int run_compile(const Compile& args) { return compile_command(args, program_backend(), std::cout); }

}  // namespace mirel
