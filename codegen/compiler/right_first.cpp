/*
 * Compiles two operands in one order and lays their code out in the other. The right side's code,
 * constants and dependencies are moved out into members, the left side compiles into the places
 * they left, and then the right side's are appended with their constant indices rewritten. The
 * calls must run constructor, right_compiled, left_compiled; step_ holds the position and a wrong
 * order aborts.
 */
#include "codegen/compiler/right_first.h"

#include <optional>
#include <utility>

#include "codegen/dependencies.h"
#include "codegen/lookup.h"
#include "support/invariant.h"

namespace codegen::compiler {

RightSideFirst::RightSideFirst(CodegenModule& module, FunctionId function) : module_(module), function_(function) {
  ModuleFunction& f = function_by_id(module_, function_);
  before_ = std::exchange(f.instructions, {});
  constants_from_ = module_.constants.size();
  dependencies_from_ = f.constants.size();
  registers_from_ = module_.registers.size();
}

RightSideFirst::~RightSideFirst() {
  // This runs at each scope exit, so a caller that returns early on an operand's error must have
  // made both steps by then.
  if (step_ != Step::Done) support::Abort("an operand compiled out of order was never put back in place");
}

void RightSideFirst::right_compiled() {
  if (step_ != Step::Right) support::Abort("the right operand set apart twice");
  step_ = Step::Left;
  ModuleFunction& f = function_by_id(module_, function_);
  right_code_ = std::exchange(f.instructions, std::move(before_));
  // Registers stay in the module, unlike constants, so the ids in the right side's code remain
  // valid; only their range is noted.
  registers_to_ = module_.registers.size();
  right_constants_ = take_constants(module_.constants, constants_from_);
  right_dependencies_ = take_constant_dependencies(f, dependencies_from_);
}

void RightSideFirst::left_compiled() {
  if (step_ != Step::Left) support::Abort("the left operand put in place before the right one was set apart");
  step_ = Step::Done;
  // The right side's constants, where they land now: behind the left
  // side's, or on an equal one the left side entered.
  std::vector<std::uint64_t> moved(right_constants_.size());
  bool any_moved = false;
  for (std::size_t i = 0; i < right_constants_.size(); ++i) {
    // With constants_from_ 3, a right constant first entered at 3 lands at 4 if the left side
    // added one different constant, and stays at 3 if it added none.
    moved[i] = constant_index(module_.constants, right_constants_[i]);
    any_moved = any_moved || moved[i] != constants_from_ + i;
  }
  const auto now = [&](std::uint64_t index) {
    return index >= constants_from_ && index - constants_from_ < moved.size() ? moved[index - constants_from_] : index;
  };
  ModuleFunction& f = function_by_id(module_, function_);
  if (any_moved) {
    for (CodegenInstruction& instruction : right_code_) {
      if (instruction.info().symbol_operand >= instruction.info().operand_count) continue;
      const Symbol symbol = instruction.symbol();
      if (symbol.kind == Symbol::Kind::Constant) instruction.set_symbol(Symbol::constant(now(symbol.value())));
    }
    // Registers from registers_to_ on belong to the left side and already hold final indices;
    // mapping them would point them at wrong constants.
    for (std::uint64_t id = registers_from_; id < registers_to_; ++id) {
      std::optional<std::uint64_t>& constant = module_register_by_id(module_, RegisterId(id)).constant;
      if (constant) constant = now(*constant);
    }
  }
  for (const std::uint64_t constant : right_dependencies_) add_constant_dependency(f, now(constant));
  f.instructions.insert(f.instructions.end(), std::make_move_iterator(right_code_.begin()),
                        std::make_move_iterator(right_code_.end()));
  right_code_.clear();
}

}  // namespace codegen::compiler
