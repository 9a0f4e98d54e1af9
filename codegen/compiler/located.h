#pragma once
// Short forms for the error results of the statement and expression
// compilers: an error without place (the statement compiler gives it the
// statement's), and one placed at a node.
#include <expected>
#include <utility>

#include "parser/errors.h"
#include "parser/location.h"

namespace codegen::compiler {

inline std::unexpected<parser::LocatedErrors> unplaced(parser::CompileError error) {
  return std::unexpected(parser::errors_from_compile_error(std::move(error)));
}

inline std::unexpected<parser::LocatedErrors> placed(const parser::CompileError& error, parser::Location at) {
  return std::unexpected(parser::errors_from_located_error(parser::make_located_error(error, at)));
}

}  // namespace codegen::compiler
