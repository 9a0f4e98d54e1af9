#pragma once
// What the lab refuses to load, refused when the compiler meets it, with
// the lab's own limit in the text:
//
//   var x [][]...[]U64   (65 levels)  invalid type: []...u64 is nested 65 levels deep:
//                                     datatype nested more than 64 levels deep
//   class C1 holding C2 ... C65       class error: class C1 is nested 65 levels deep: ...
//   var big [1048577]Bool             invalid type: [1048577]bool: array size 1048577
//                                     exceeds the limit of 1048576 elements
//   a routine with 256 arguments      too many fields in F: 256 (the lab loads at most 255)
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "codegen/class.h"
#include "codegen/module.h"
#include "codegen/types.h"

namespace codegen {

// A field set of the lab (a routine's arguments, a method's receiver and
// arguments, its outputs, a state block) holds at most this many fields.
inline constexpr std::size_t kMaxLoadedFields = 255;

// How deep the lab counts a type: a primitive is 0; an array or a map one
// more than its element or value; a class one more than its deepest field.
// Classes are counted as the module knows them so far; a class met again
// inside itself counts nothing more (the lab refuses that cycle itself).
std::uint64_t lab_type_depth(const CodegenModule& module, const CodegenType& type);

// InvalidType for a type deeper than the lab decodes or holding a fixed
// array past the lab's element cap.
CompileResult<void> check_type_limits(const CodegenModule& module, const CodegenType& type);

// ClassError for a class deeper than the lab decodes.
CompileResult<void> check_class_depth(const CodegenModule& module, const Class& cls);

// ElementError "too many fields in <element>: <count> (the lab loads at
// most 255)".
CompileResult<void> check_field_count(std::string_view element, std::size_t count);

}  // namespace codegen
