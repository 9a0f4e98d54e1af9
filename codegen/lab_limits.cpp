/*
 * Measures how deeply a type nests and how long its fixed arrays are, and turns a breach of the
 * lab's limits into a CompileError. Each depth question starts a walk of its own, which goes
 * straight through arrays and maps and reaches a class's fields by looking its name up in the
 * module. The module is only read.
 */
#include "codegen/lab_limits.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "codegen/lookup.h"
#include "volm/datatypes/parse.h"
#include "volm/values/collection.h"

namespace codegen {
namespace {

using Kind = CompileError::Kind;

constexpr auto kMaxDepth = static_cast<std::uint64_t>(volm::datatypes::kMaxTypeDepth);

// Depths of the classes already counted, and the classes being counted.
struct DepthWalk {
  const CodegenModule& module;
  // Finished classes, so one that several fields share is walked once; std::less<> lets a
  // string_view be looked up directly.
  std::map<std::string, std::uint64_t, std::less<>> known;
  std::vector<std::string_view> open;

  std::uint64_t depth(const CodegenType& type) {
    switch (type.kind()) {
      case TypeKind::Array: return 1 + depth(type.element_type());
      case TypeKind::Map: return 1 + depth(type.value_type());
      case TypeKind::Class: return class_depth(type.class_name());
      default: return 0;
    }
  }

  std::uint64_t class_depth(std::string_view name) {
    if (auto found = known.find(name); found != known.end()) return found->second;
    const Class* cls = find_class(module, name);
    // Either case counts 0 and is not recorded. The open test also ends the recursion: for a class
    // A whose one field is []A, the inner A gives 0, the array 1 and A itself 2.
    if (cls == nullptr || std::ranges::find(open, name) != open.end()) return 0;
    open.push_back(cls->name);
    std::uint64_t deepest = 0;
    for (const Field& field : cls->fields) deepest = std::max(deepest, depth(field.ty));
    open.pop_back();
    known.emplace(cls->name, 1 + deepest);
    return 1 + deepest;
  }
};

// The first fixed array in the type longer than the lab makes one.
const CodegenType* oversized_array(const CodegenType& type) {
  switch (type.kind()) {
    case TypeKind::Array:
      // A length equal to the cap passes, as does an array without a fixed length; its element
      // type is still searched.
      if (type.array_length() && *type.array_length() > volm::values::kMaxElements) return &type;
      return oversized_array(type.element_type());
    case TypeKind::Map: return oversized_array(type.value_type());
    default: return nullptr;
  }
}

// The tail of both depth messages; the caller puts the type or class in front.
std::string too_deep(std::uint64_t depth) {
  return fmt::format("is nested {} levels deep: {}", depth, volm::datatypes::ErrTooDeep.text);
}

}  // namespace

std::uint64_t lab_type_depth(const CodegenModule& module, const CodegenType& type) {
  DepthWalk walk{module, {}, {}};
  return walk.depth(type);
}

CompileResult<void> check_type_limits(const CodegenModule& module, const CodegenType& type) {
  // Size is tested before depth, so a type that breaks both limits reports its array. The message
  // names the whole type but gives the inner array's length.
  if (const CodegenType* array = oversized_array(type)) {
    return std::unexpected(CompileError(Kind::InvalidType, fmt::format("{}: array size {} exceeds the limit of {} elements",
                                                                       type.text(), *array->array_length(),
                                                                       volm::values::kMaxElements)));
  }
  if (const std::uint64_t depth = lab_type_depth(module, type); depth > kMaxDepth) {
    return std::unexpected(CompileError(Kind::InvalidType, fmt::format("{} {}", type.text(), too_deep(depth))));
  }
  return {};
}

CompileResult<void> check_class_depth(const CodegenModule& module, const Class& cls) {
  // Counted by name: the class must already be in the module, or its depth is 0 and it passes.
  if (const std::uint64_t depth = lab_type_depth(module, CodegenType::class_named(cls.name)); depth > kMaxDepth) {
    return std::unexpected(CompileError(Kind::ClassError, fmt::format("class {} {}", cls.name, too_deep(depth))));
  }
  return {};
}

CompileResult<void> check_field_count(std::string_view element, std::size_t count) {
  if (count <= kMaxLoadedFields) return {};
  return std::unexpected(CompileError(Kind::ElementError, fmt::format("too many fields in {}: {} (the lab loads at most {})",
                                                                      element, count, kMaxLoadedFields)));
}

}  // namespace codegen
