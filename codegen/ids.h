#pragma once
// The identifiers of the module record's entries. Each kind is its own type
// over a u64, so a VariableId can never be passed where a RegisterId is due.
//
//   VariableId v(5);
//   parser::debug::debug_text(v);   // "VariableId(5)"
//   fmt::format("{}", v);           // "5"
//   fmt::format("{}", BlockId(2));  // "BlockId(2)": blocks show their kind
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "parser/debug_text.h"

namespace codegen {

template <class Tag>
class Id {
 public:
  constexpr Id() = default;
  constexpr explicit Id(std::uint64_t value) : value_(value) {}

  constexpr std::uint64_t value() const { return value_; }

  friend constexpr auto operator<=>(Id, Id) = default;

 private:
  std::uint64_t value_ = 0;
};

struct VariableIdTag {
  static constexpr std::string_view kName = "VariableId";
};
struct RegisterIdTag {
  static constexpr std::string_view kName = "RegisterId";
};
struct BlockIdTag {
  static constexpr std::string_view kName = "BlockId";
  static constexpr bool kDisplayKind = true;
};
struct LabelIdTag {
  static constexpr std::string_view kName = "LabelId";
};
struct ClassIdTag {
  static constexpr std::string_view kName = "ClassId";
};
struct FunctionIdTag {
  static constexpr std::string_view kName = "FunctionId";
};
struct TypedefIdTag {
  static constexpr std::string_view kName = "TypedefId";
};
struct MethodIdTag {
  static constexpr std::string_view kName = "MethodId";
};

using VariableId = Id<VariableIdTag>;
using RegisterId = Id<RegisterIdTag>;
using BlockId = Id<BlockIdTag>;
using LabelId = Id<LabelIdTag>;
using ClassId = Id<ClassIdTag>;
using FunctionId = Id<FunctionIdTag>;
using TypedefId = Id<TypedefIdTag>;
using MethodId = Id<MethodIdTag>;

// "VariableId(5)".
template <class Tag>
std::string debug_id_text(Id<Tag> id) {
  return fmt::format("{}({})", Tag::kName, id.value());
}

// The bare number; for a block its debug form.
template <class Tag>
std::string display_id_text(Id<Tag> id) {
  if constexpr (requires { Tag::kDisplayKind; }) {
    return debug_id_text(id);
  } else {
    return std::to_string(id.value());
  }
}

template <class Tag>
void debug_fmt(parser::debug::Writer& w, Id<Tag> id) {
  w.text(debug_id_text(id));
}

}  // namespace codegen

template <class Tag>
struct std::hash<codegen::Id<Tag>> {
  std::size_t operator()(codegen::Id<Tag> id) const noexcept { return std::hash<std::uint64_t>{}(id.value()); }
};

template <class Tag>
struct fmt::formatter<codegen::Id<Tag>> : fmt::formatter<std::string_view> {
  auto format(codegen::Id<Tag> id, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(codegen::display_id_text(id), ctx);
  }
};
