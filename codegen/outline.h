#pragma once
// A module's top-level definitions as the front end read them, file by
// file: the element layout walks this, and the manifest's state and
// routine elements take their declarations from it. The compile records it
// once while it builds the module, so nothing after the build reads the
// syntax tree again.
//
//   outline.files[1][0];          // {State, 2}: the second file opens with states[2]
//   outline.routines[4].accepts;  // {{"self", "Coin"}, {"k", "u64"}}, as declared
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace codegen {

// A declared argument, result or state field: its name and its type as
// written.
struct DeclaredField {
  std::string name;
  std::string type;

  friend bool operator==(const DeclaredField&, const DeclaredField&) = default;
};

// A function or method as declared.
struct DeclaredRoutine {
  std::string name;
  // The function kind's text ("invokable", ...); "local" for a method.
  std::string kind;
  // A method's class; empty for a module-level function.
  std::string class_name;
  // As declared: a method's receiver first, whatever its name.
  std::vector<DeclaredField> accepts;
  std::vector<DeclaredField> returns;

  friend bool operator==(const DeclaredRoutine&, const DeclaredRoutine&) = default;
};

// A state block as declared.
struct DeclaredState {
  // The state kind's number, as state dependencies carry it: 0 persistent,
  // 1 ephemeral.
  std::uint8_t kind = 0;
  std::vector<DeclaredField> fields;

  friend bool operator==(const DeclaredState&, const DeclaredState&) = default;
};

// One top-level statement of a file as the layout sees it; constant
// definitions are left out.
enum class OutlineKind : std::uint8_t { Class, State, Function, Other };

struct OutlineItem {
  OutlineKind kind = OutlineKind::Other;
  // State: its position in ModuleOutline::states; Function: its position
  // in ModuleOutline::routines.
  std::size_t index = 0;
  // Class: its methods' positions in ModuleOutline::routines, in body order.
  std::vector<std::size_t> methods{};
  // Other, a statement that defines nothing: where it stands, as debug
  // text ("Location { row: 2, column: 0 }").
  std::string at{};

  friend bool operator==(const OutlineItem&, const OutlineItem&) = default;
};

struct ModuleOutline {
  // Each file's items, files in the compile's order.
  std::vector<std::vector<OutlineItem>> files;
  // Every function and method, and every state block, in the order written.
  std::vector<DeclaredRoutine> routines;
  std::vector<DeclaredState> states;

  friend bool operator==(const ModuleOutline&, const ModuleOutline&) = default;
};

// The text of a state kind by its number: "persistent", "ephemeral". A
// number past the kinds aborts.
std::string_view state_kind_text(std::uint8_t kind);

}  // namespace codegen
