#pragma once
// The layout of a module's manifest elements, made once per compile by
// walking the module's outline (codegen/outline.h): constants, typedefs and
// classes from the module's tables, then the state and function elements in
// the order the walk meets them, then the methods. An element's pointer is
// its position, so the assembler's pointers and the manifest's elements and
// dependencies all come from this one layout.
//
// Methods wait in a double-ended queue: a class definition queues its
// methods at the back; a function definition first takes them from the
// back (newest first); the end of a file takes what is left from the front.
// A taken method joins the methods that follow every state and function.
//
//   auto layout = walk_elements(outline, {.constants = 2, .typedefs = 0, .classes = 1}, paths);
//   layout->elements[3].path;         // "//clamp": the first routine, at pointer 3
//   layout->routine_pointer(clamp);   // 3
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codegen/ids.h"
#include "codegen/outline.h"
#include "diagnostics/errors.h"

namespace codegen {

struct CodegenModule;

enum class LayoutKind : std::uint8_t { Constant, Typedef, Class, State, Routine, Method };

// The pointer of the latest state element of each kind (by state kind
// number) that the walk had met when it took a routine: what the routine's
// state dependencies name. A routine of a file walked before the file of
// the first state element of a kind names that element; one of that file
// itself, before the block, names none.
using StatePointers = std::array<std::optional<std::uint64_t>, 2>;

struct OrderedElement {
  LayoutKind kind = LayoutKind::Constant;
  // Constant, typedef, class: the position in its table. State: the
  // block's position in the outline's states; routine, method: its
  // position in the outline's routines.
  std::uint64_t index = 0;
  // Routine, method: the full name ("//f", "Coin/worth") and its id.
  std::string path{};
  FunctionId function{};
  StatePointers states{};

  friend bool operator==(const OrderedElement&, const OrderedElement&) = default;
};

struct ElementCounts {
  std::uint64_t constants = 0;
  std::uint64_t typedefs = 0;
  std::uint64_t classes = 0;
};

// Where the elements sit. Constants come first from 0, so a Constant
// pointer also carries plain values (a library function's pointer)
// unchanged.
struct ElementLayout {
  std::uint64_t constant_base = 0;
  std::uint64_t typedef_base = 0;
  std::uint64_t class_base = 0;
  // The element pointer of each function, by FunctionId.
  std::vector<std::uint64_t> routines{};
  // Every element, position = pointer; empty in a layout made from bases.
  std::vector<OrderedElement> elements{};

  // Constants, typedefs and classes back to back from 0, and the functions
  // from routine_base on in list order: the layout of a module whose one
  // state block, if any, stands before every function.
  static ElementLayout from_bases(std::uint64_t constants, std::uint64_t typedefs, std::uint64_t classes,
                                  std::uint64_t routine_base, std::uint64_t function_count);

  // A function the layout does not hold is a bug and aborts.
  std::uint64_t routine_pointer(FunctionId id) const;

  friend bool operator==(const ElementLayout&, const ElementLayout&) = default;
};

// Walks the outline's files in order. `function_paths` holds each
// function's full name at its FunctionId; a routine or method that none
// matches, or a function that gets no element, is a bug and aborts. A
// top-level statement other than a class, state, function or constant
// definition fails with "statement can't be used at the top level of the
// module at Location { row: R, column: C }".
diagnostics::LocatedResult<ElementLayout> walk_elements(const ModuleOutline& outline, const ElementCounts& counts,
                                                        const std::vector<std::string>& function_paths);

// The same over a module's tables and outline: every constant-table entry,
// typedef and class counts, and the functions are the module's.
diagnostics::LocatedResult<ElementLayout> walk_module_elements(const CodegenModule& module);

}  // namespace codegen
