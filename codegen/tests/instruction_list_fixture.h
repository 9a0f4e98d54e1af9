#pragma once
// Instruction lists written as text, for the assembler's and optimizer's
// tests: instructions separated by ";", each its kind and its operands in
// declared order.
//
//   $n           a register numbered n: each number its own id, from 1000 in
//                order of first appearance
//   vN           a virtual register of id N (below 1000), not numbered
//   &n           a byte operand: an Obtain/Yield position (Address(n)), a
//                method or field slot, a state slot of type U64
//   Address(n)   a pointer, any variant by its debug name
//   Dest 3       a Dest of label 3; a bare Dest has none
//   Copy! $1 $0  a kept Copy: a kind's name with "!" marks it kept
//
//   Code c = code("Obtain $0 &0; Add $1 $0 $0; Yield $1 &0");
//   text(c)   // back to the same text
//   list(...) // the instructions alone
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/instruction.h"
#include "codegen/tests/instruction_fixture.h"
#include "support/invariant.h"

namespace codegen::testing {

// Registers by VM number, each number its own id from 1000 in order of
// first appearance: reg(n) names number n's register, numbers() numbers
// them all. code() gives its "$n" the same way.
class NumberedRegisters {
 public:
  RegisterOperand operator()(std::uint64_t n) {
    return RegisterOperand(RegisterId(ids_.try_emplace(n, kFirstR + ids_.size()).first->second), TypeKind::U64);
  }
  RegisterNumbers numbers() const {
    RegisterNumbers numbers(RegisterId(kFirstR), ids_.size());
    for (const auto& [n, id] : ids_) numbers.set(RegisterId(id), n);
    return numbers;
  }

 private:
  std::map<std::uint64_t, std::uint64_t> ids_;  // by number
};

namespace detail {

inline constexpr std::string_view kSymbolNames[] = {"Variable", "Label",   "Constant", "TypeDef",
                                                    "Address",  "Routine", "Class"};

inline std::uint64_t number(std::string_view digits, std::string_view word) {
  std::uint64_t n = 0;
  if (digits.empty()) support::Abort("test list: no number in " + std::string(word));
  for (char c : digits) {
    if (c < '0' || c > '9') support::Abort("test list: bad number in " + std::string(word));
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

inline Operand operand(OperandRole role, std::string_view word, NumberedRegisters& registers) {
  switch (role) {
    case OperandRole::Target:
    case OperandRole::Read:
      if (word.starts_with('$')) return registers(number(word.substr(1), word));
      if (word.starts_with('v')) return Unnumbered(number(word.substr(1), word));
      break;
    case OperandRole::Position:
      if (word.starts_with('&')) return Symbol::address(number(word.substr(1), word));
      [[fallthrough]];
    case OperandRole::Pointer:
      for (std::size_t k = 0; k < std::size(kSymbolNames); ++k) {
        const std::string_view name = kSymbolNames[k];
        if (word.starts_with(name) && word.size() > name.size() + 1 && word[name.size()] == '(' &&
            word.back() == ')') {
          const std::string_view payload = word.substr(name.size() + 1, word.size() - name.size() - 2);
          return Symbol(static_cast<Symbol::Kind>(k), number(payload, word));
        }
      }
      break;
    case OperandRole::Method:
    case OperandRole::Field:
      if (word.starts_with('&')) return Slot{static_cast<std::uint8_t>(number(word.substr(1), word))};
      break;
    case OperandRole::Storage:
      if (word.starts_with('&')) {
        return StorageSlot{static_cast<std::uint8_t>(number(word.substr(1), word))};
      }
      break;
    case OperandRole::Label:
      return LabelOperand(LabelId(number(word, word)));
  }
  support::Abort("test list: operand " + std::string(word) + " does not fit");
}

inline CodegenInstruction instruction(std::string_view source, NumberedRegisters& registers) {
  std::istringstream in{std::string(source)};
  std::string name;
  in >> name;
  const bool kept = name.ends_with('!');
  if (kept) name.pop_back();
  for (const InstructionInfo& info : kInstructionTable) {
    if (info.name != name) continue;
    std::vector<Operand> operands;
    std::string word;
    for (OperandRole role : info.operands()) {
      if (!(in >> word)) {
        if (role == OperandRole::Label) {
          operands.emplace_back(LabelOperand());
          continue;
        }
        support::Abort("test list: too few operands in " + std::string(source));
      }
      operands.push_back(operand(role, word, registers));
    }
    if (in >> word) support::Abort("test list: too many operands in " + std::string(source));
    CodegenInstruction made(info.kind, std::move(operands));
    if (kept) made.keep();
    return made;
  }
  support::Abort("test list: unknown kind " + name);
}

inline std::string operand_text(const Operand& op, const RegisterNumbers& numbers) {
  if (const auto* reg = std::get_if<RegisterOperand>(&op)) {
    const auto number = numbers.find(reg->id());
    return number ? "$" + std::to_string(*number) : "v" + std::to_string(reg->id().value());
  }
  if (const auto* symbol = std::get_if<Symbol>(&op)) return symbol_debug_text(*symbol);
  if (const auto* slot = std::get_if<Slot>(&op)) return "&" + std::to_string(slot->value);
  if (const auto* storage = std::get_if<StorageSlot>(&op)) return "&" + std::to_string(storage->id);
  const auto label = std::get<LabelOperand>(op).label();
  return label ? std::to_string(label->value()) : "";
}

}  // namespace detail

// A list and the numbers of its registers.
struct Code {
  std::vector<CodegenInstruction> list;
  RegisterNumbers numbers;
};

inline Code code(std::string_view source) {
  Code out;
  NumberedRegisters registers;
  while (!source.empty()) {
    const std::size_t end = source.find(';');
    const std::string_view part = source.substr(0, end);
    if (part.find_first_not_of(' ') != std::string_view::npos) out.list.push_back(detail::instruction(part, registers));
    if (end == std::string_view::npos) break;
    source.remove_prefix(end + 1);
  }
  out.numbers = registers.numbers();
  return out;
}

inline std::vector<CodegenInstruction> list(std::string_view source) { return code(source).list; }

inline std::string text(const std::vector<CodegenInstruction>& instructions, const RegisterNumbers& numbers) {
  std::string out;
  for (const CodegenInstruction& instruction : instructions) {
    if (!out.empty()) out += "; ";
    out += instruction.info().name;
    if (instruction.kept()) out += "!";
    const auto roles = instruction.info().operands();
    for (std::size_t i = 0; i < roles.size(); ++i) {
      const Operand& op = instruction.operands()[i];
      std::string word = detail::operand_text(op, numbers);
      if (roles[i] == OperandRole::Position && std::get<Symbol>(op).kind == Symbol::Kind::Address) {
        word = "&" + std::to_string(std::get<Symbol>(op).value());
      }
      if (!word.empty()) out += " " + word;
    }
  }
  return out;
}

inline std::string text(const Code& c) { return text(c.list, c.numbers); }

}  // namespace codegen::testing
