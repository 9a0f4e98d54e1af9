#pragma once
// `mirel labtest`: the modules of the current folder, their test comments
// paired by rank, and a lab run per module.
#include <functional>
#include <string>
#include <vector>

#include "cmd/mirel/cli.h"
#include "cmd/mirel/labtest/runner.h"
#include "cmd/mirel/project/sources.h"
#include "parser/ast_stmt.h"
#include "support/error.h"

namespace mirel {

// The module's manifest in its ZUNA form, with its code as bytecode, and
// its routines' output names. The error's text is logged whole.
using TestManifestBuilder = std::function<support::Result<labtest::LabModule>(const std::vector<parser::ParsedFile>&)>;

// The sources that parse, each named by its file name. A source that does
// not parse is logged (the parse error's text) and left out.
std::vector<parser::ParsedFile> parse_test_sources(const std::vector<SourceFile>& sources);

// Tests the module args.module, or else every module that a header line of
// the listed sources (the current folder's ".mirel" names, sorted) names,
// in sorted order. Everything is reported through the log. Answers the
// exit status: 0 only when at least one module was found and every one
// compiled, ran in the lab and passed every test; 128 + the signal's number
// when SIGINT, SIGTERM, SIGHUP or SIGQUIT stopped it (130, 143, 129, 131);
// else 1.
int labtest_command(const Labtest& args, const std::vector<std::string>& sources, const TestManifestBuilder& build,
                    const labtest::LabLimits& limits = {});

}  // namespace mirel
