#pragma once
// Short forms for the error results of the statement and expression
// compilers: an error without place (the statement compiler gives it the
// statement's), and one placed at a node.
#include <expected>
#include <utility>

#include "diagnostics/errors.h"
#include "diagnostics/location.h"

namespace codegen::compiler {

inline std::unexpected<diagnostics::LocatedErrors> unplaced(diagnostics::CompileError error) {
  return std::unexpected(diagnostics::errors_from_compile_error(std::move(error)));
}

inline std::unexpected<diagnostics::LocatedErrors> placed(const diagnostics::CompileError& error,
                                                          diagnostics::Location at) {
  return std::unexpected(diagnostics::errors_from_located_error(diagnostics::make_located_error(error, at)));
}

}  // namespace codegen::compiler
