#pragma once
// The identifiers of the module record's entries. Each kind is its own type
// over a u64, so a VariableId can never be passed where a RegisterId is due.
//
//   VariableId v(5);
//   diagnostics::debug::debug_text(v);   // "VariableId(5)"
//   fmt::format("{}", v);           // "5"
//   fmt::format("{}", BlockId(2));  // "BlockId(2)": blocks show their kind
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>

#include "diagnostics/debug_text.h"

namespace codegen {

// The kind's name as a template argument: Id<"VariableId">.
template <std::size_t N>
struct IdName {
  constexpr IdName(const char (&text)[N]) {  // NOLINT: implicit by design
    for (std::size_t i = 0; i < N; ++i) chars[i] = text[i];
  }
  constexpr std::string_view view() const { return {chars, N - 1}; }
  char chars[N]{};
};

template <IdName Name>
class Id {
 public:
  static constexpr std::string_view kName = Name.view();

  constexpr Id() = default;
  constexpr explicit Id(std::uint64_t value) : value_(value) {}

  constexpr std::uint64_t value() const { return value_; }

  friend constexpr auto operator<=>(Id, Id) = default;

 private:
  std::uint64_t value_ = 0;
};

using VariableId = Id<"VariableId">;
using RegisterId = Id<"RegisterId">;
using BlockId = Id<"BlockId">;
using LabelId = Id<"LabelId">;
using ClassId = Id<"ClassId">;
using FunctionId = Id<"FunctionId">;
using TypedefId = Id<"TypedefId">;
using MethodId = Id<"MethodId">;

// "VariableId(5)".
template <IdName Name>
std::string debug_id_text(Id<Name> id) {
  return fmt::format("{}({})", Id<Name>::kName, id.value());
}

// The bare number; for a block its debug form.
template <IdName Name>
std::string display_id_text(Id<Name> id) {
  if constexpr (std::is_same_v<Id<Name>, BlockId>) {
    return debug_id_text(id);
  } else {
    return std::to_string(id.value());
  }
}

template <IdName Name>
void debug_fmt(diagnostics::debug::Writer& w, Id<Name> id) {
  w.text(debug_id_text(id));
}

}  // namespace codegen

template <codegen::IdName Name>
struct std::hash<codegen::Id<Name>> {
  std::size_t operator()(codegen::Id<Name> id) const noexcept { return std::hash<std::uint64_t>{}(id.value()); }
};

template <codegen::IdName Name>
struct fmt::formatter<codegen::Id<Name>> : fmt::formatter<std::string_view> {
  auto format(codegen::Id<Name> id, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(codegen::display_id_text(id), ctx);
  }
};
