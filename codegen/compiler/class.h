#pragma once
// The fields and methods of a module's classes, and the lookups by which
// code turns a class name into its id, a field name into its slot and a
// slot into its type.
//
//   add_field(cls, "x", U64);                 // slot 0
//   find_class_field(m, cls.id, "x");         // 0
//   class_field_at(m, cls.id, 0);             // U64
#include <cstdint>
#include <string>
#include <string_view>

#include "codegen/module.h"

namespace codegen::compiler {

// One more than the last slot: GETFLD and SETFLD carry the slot in a byte.
inline constexpr std::size_t kMaxClassFields = 255;

// Appends a field. DuplicateName "field <name> defined twice" (checked
// first, so a full class still names the duplicate); ClassError
// "too many fields" past 255.
CompileResult<void> add_field(Class& cls, std::string name, const CodegenType& type);
// VariableNotFound "field <name> not found".
CompileResult<std::uint8_t> field_slot(const Class& cls, std::string_view name);

// ClassError "class not found <name>".
CompileResult<ClassId> class_id_by_name(const CodegenModule& module, std::string_view name);
// field_slot's error.
CompileResult<std::uint8_t> find_class_field(const CodegenModule& module, ClassId id, std::string_view name);
// The type of the field at a slot, one find_class_field gave: a slot past
// the fields is a bug of the caller and aborts with the class's debug text.
const CodegenType& class_field_at(const CodegenModule& module, ClassId id, std::uint8_t slot);

}  // namespace codegen::compiler
