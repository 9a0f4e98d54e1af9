#pragma once
// `mirel compile`: a project becomes a manifest file beside its project
// file; --ast prints the syntax trees as JSON, --debug the listings.
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/mirel/backend.h"
#include "cmd/mirel/cli.h"
#include "cmd/mirel/project/mirelvusk.h"
#include "cmd/mirel/project/sources.h"
#include "diagnostics/errors.h"
#include "parser/ast.h"
#include "support/replacefile.h"

namespace mirel {

// A source that did not parse, kept for the --ast error object.
struct SourceParseError {
  diagnostics::ParseErrorKind error;
  std::string file_name;
};

// The source's tree, named by its file name; nothing when it does not
// parse. Then, with ast, the error joins parse_errors; without, its text is
// logged alone.
std::optional<parser::ParsedFile> parse_source(const SourceFile& source, bool ast,
                                               std::vector<SourceParseError>& parse_errors);

// One JSON string per error: the file name, ": " and the error's text.
std::vector<std::string> parse_errors_json(const std::vector<SourceParseError>& parse_errors);

// Where the manifest goes: the project folder joined with the output name
// and the format's extension; an absolute output names the file itself.
std::string manifest_file_path(const std::string& project_folder, const MirelvuskTargetXaro& xaro);

// Logs "file error: ", the file's path, ": " and the system's text.
void log_file_error(const std::string& path, const support::FileFault& fault);

// The whole command. Everything that fails is logged under "mirel"; out
// receives what the flags print. Answers the exit status: 1 only after an
// error object was printed, else 0.
int compile_command(const Compile& args, const CompilerBackend& backend, std::ostream& out);

}  // namespace mirel
