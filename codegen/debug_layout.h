#pragma once
// The multi-line layout of a debug text, for trace lines that show whole
// records: every list, tuple and record opens a level indented by four
// spaces, one item per line, each item followed by a comma.
//
//   multiline_debug_text("Some(VariableId(1))");
//   // Some(
//   //     VariableId(
//   //         1,
//   //     ),
//   // )
#include <string>
#include <string_view>

#include "diagnostics/debug_text.h"

namespace codegen {

// Lays out a one-line debug text; quoted texts are kept as they are.
std::string multiline_debug_text(std::string_view one_line);

template <class T>
std::string multiline_debug(const T& value) {
  return multiline_debug_text(diagnostics::debug::debug_text(value));
}

}  // namespace codegen
