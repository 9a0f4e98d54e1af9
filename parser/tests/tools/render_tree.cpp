// Prints what the parser makes of one source file, for the golden tests: the
// parsed file's debug text laid out on lines, or the error text of a parse
// that fails. Exits non-zero only when the file cannot be read.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "diagnostics/debug_text.h"
#include "parser/parse.h"
#include "parser/tests/tools/debug_layout.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <file.mirel>\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    std::fprintf(stderr, "%s: cannot read\n", argv[1]);
    return 1;
  }
  const auto file = parser::parse_program(source);
  if (file) {
    std::cout << parser::testing::DebugLayout::lay_out(diagnostics::debug::debug_text(*file)) << '\n';
  } else {
    std::cout << diagnostics::parse_error_text(file.error()) << '\n';
  }
  return std::cout.flush() ? 0 : 1;
}
