#pragma once
// A function or method of the module, its path, and the builder through
// which the emitters append its instructions.
//
//   function_path(f);   // "//transfer" for a module-level function,
//                       // "Ledger/get" for method get of class Ledger
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "codegen/ids.h"
#include "codegen/instruction.h"
#include "codegen/register_numbers.h"
#include "codegen/register.h"
#include "codegen/types.h"
#include "codegen/value_store.h"
#include "parser/ast_kinds.h"

namespace codegen {

using RegisterTable = ValueStore<RegisterId, Register>;

// The class text of module-level functions.
inline constexpr std::string_view kModuleClassText = "/";

struct ModuleFunction {
  // Its position in the module's function list.
  FunctionId id;
  std::string name;
  // The class name of a method; "/" for a module-level function.
  std::string class_name;
  std::vector<VariableId> args;
  // The named return values.
  std::vector<VariableId> returns;
  // The open blocks, innermost last; the bottom one is the root block.
  std::vector<BlockId> block_stack;
  // What the body depends on, each once, in order of first use: module
  // constant indexes, state element numbers (0 is the persistent state),
  // typedef indexes, classes, called functions.
  std::vector<std::uint64_t> constants;
  // By constant index, whether `constants` lists it: a body of many literals
  // checks each in constant time.
  std::vector<bool> constant_listed;
  std::vector<std::uint8_t> states;
  std::vector<std::uint64_t> typedefs;
  std::vector<ClassId> classes;
  std::vector<FunctionId> functions;
  std::vector<CodegenInstruction> instructions;
  // The VM number of each register the instructions name: the assembler's.
  RegisterNumbers numbers;
  parser::FunctionKind kind = parser::FunctionKind::Local;
  // Whether `code` holds the method code.
  bool has_code = false;
  std::uint8_t code = 0;
  // Declared with a mutating or payable attribute.
  bool mutating = false;
};

// The functions of each name, in the order create_function made them, so
// that a lookup by name does not scan every function. It covers the first
// `indexed` functions of the module's list: one put into the list another
// way than create_function leaves it behind for good, and lookups then scan
// the list.
struct FunctionIndex {
  NameMap<std::vector<FunctionId>> by_name{};
  // By class text, how many of those functions it has: the next method code.
  NameMap<std::uint64_t> per_class{};
  std::size_t indexed = 0;
};

// The class text, "/" and the name: the key of every per-function table.
std::string function_path(const ModuleFunction& function);

// A function's name and its argument and return variables as (name, type),
// in declaration order.
struct FunctionSignature {
  std::string name;
  std::vector<std::pair<std::string, CodegenType>> args;
  std::vector<std::pair<std::string, CodegenType>> returns;

  friend bool operator==(const FunctionSignature&, const FunctionSignature&) = default;
};

// One function being emitted into, and the module's register table: a
// short-lived view, made when needed. Registers the module makes meanwhile
// are seen through it (the table never moves its entries).
class FunctionBuilder {
 public:
  FunctionBuilder(ModuleFunction& function, const RegisterTable& registers)
      : function_(&function), registers_(&registers) {}

  ModuleFunction& function() const { return *function_; }
  const RegisterTable& registers() const { return *registers_; }

 private:
  ModuleFunction* function_;
  const RegisterTable* registers_;
};

}  // namespace codegen
