#pragma once
// The language's builtin functions: each by its plain name and its special
// (double-underscore) method name, with the VM's special method code.
//
//   builtin_method_code("len");       // 10, also for "__len__"
//   special_method_code("__len__");   // 10; "len" gives nothing
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codegen/types.h"
#include "diagnostics/debug_text.h"

namespace codegen {

// One builtin or standard method.
struct MethodSignature {
  std::string name;  // may be empty: then found by its special name only
  std::string special_name;
  std::vector<std::pair<std::string, CodegenType>> args;
  std::vector<CodegenType> returns;
  std::uint8_t code = 0;

  friend bool operator==(const MethodSignature&, const MethodSignature&) = default;
};

void debug_fmt(diagnostics::debug::Writer& w, const MethodSignature& signature);

// The nine rows, in order: throw (no plain name), join, lt, gt, eq, Bool,
// String, Address, len. Built once, never changed.
const std::vector<MethodSignature>& builtin_functions();

// The first row whose name or special name is the text (exact bytes).
std::optional<std::uint8_t> builtin_method_code(std::string_view name);
const MethodSignature* find_builtin_function(std::string_view name);
// The first row whose special name is the text.
std::optional<std::uint8_t> special_method_code(std::string_view special_name);

}  // namespace codegen
