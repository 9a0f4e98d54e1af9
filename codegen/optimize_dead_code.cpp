// Dead code removal. Every dropped instruction moves the VM addresses after
// it, so in a list with labels the Address that feeds each jump is moved to
// its label's new place.
#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "codegen/optimize.h"
#include "support/invariant.h"

namespace codegen {
namespace {

// A kept Copy onto itself still replaces the register's value by a copy
// of its own, which register reuse may have left it to do.
bool is_self_copy(const CodegenInstruction& instruction, RegisterNumbers::Reader numbers) {
  if (instruction.kind() != InstructionKind::Copy || instruction.kept()) return false;
  const RegisterId to = instruction.reg(0).id();
  const RegisterId from = instruction.reg(1).id();
  return to == from || numbers.number(to) == numbers.number(from);
}

// Drops unread writes until none is left; a list with a label loses none.
// A write that may raise stays: whether it raises decides the call.
InstructionList drop_dead_writes(InstructionList list, const RegisterNumbers& numbers) {
  for (;;) {
    const auto writes = register_writes(list, numbers);
    if (!writes) return list;
    std::vector<std::uint64_t> dead;
    for (const std::vector<RegisterWrite>& records : *writes) {
      for (const std::uint64_t at : dead_writes(records)) {
        if (!can_fail(list[at])) dead.push_back(at);
      }
    }
    if (dead.empty()) return list;
    list = drop_instructions_at(list, dead);
  }
}

// The index of the LoadPtr that loads the jump at `jump` its old label
// address, and that label's position among the labels.
struct JumpFeed {
  std::uint64_t load = 0;
  std::size_t label = 0;
};

// The addresses of the labels ascend: each Dest takes one.
std::optional<JumpFeed> find_jump_feed(const InstructionList& list, const RegisterNumbers& numbers,
                                       std::uint64_t jump, const std::vector<std::uint64_t>& before) {
  const std::optional<std::uint64_t> reg = numbers.find(list[jump].reg(0).id());
  if (!reg) support::Abort(fmt::format("{} instruction without a register number at {}", list[jump].info().name, jump));
  for (std::uint64_t k = jump; k-- > 0;) {
    const CodegenInstruction& instruction = list[k];
    if (instruction.kind() != InstructionKind::LoadPtr || numbers.find(instruction.reg(0).id()) != reg) continue;
    const Symbol& symbol = instruction.symbol();
    if (symbol.kind != Symbol::Kind::Address) continue;
    const auto label = std::lower_bound(before.begin(), before.end(), symbol.value());
    if (label != before.end() && *label == symbol.value()) {
      return JumpFeed{k, static_cast<std::size_t>(label - before.begin())};
    }
  }
  return std::nullopt;
}

}  // namespace

LabelMoves drop_self_copies(InstructionList& list, const RegisterNumbers& numbers) {
  LabelMoves moves;
  std::uint64_t before = 0;
  std::size_t dropped = 0;
  // Every instruction dropped is a Copy, so a label moves back by as many
  // Copies as were dropped before it: one sum less to keep in the walk.
  constexpr std::uint64_t copy_width = vm_width(InstructionKind::Copy);
  // The kept instructions since the last drop move down together, in one
  // block move when the next drop or the end is met.
  std::size_t run = 0;
  // The list read through a local pointer: the appends to `moves` would
  // otherwise make its bounds be read again at every instruction.
  CodegenInstruction* const instructions = list.data();
  const RegisterNumbers::Reader numbered = numbers;
  const auto move_run = [instructions, &run, &dropped](std::size_t end) {
    if (dropped != 0) std::move(instructions + run, instructions + end, instructions + (run - dropped));
  };
  const std::size_t size = list.size();
  for (std::size_t i = 0; i < size; ++i) {
    const InstructionKind kind = instructions[i].kind();
    const std::uint64_t width = vm_width(kind);
    if (kind == InstructionKind::Dest) {
      moves.before.push_back(before);
      moves.after.push_back(before - dropped * copy_width);
    }
    before += width;
    if (is_self_copy(instructions[i], numbered)) {
      move_run(i);
      ++dropped;
      run = i + 1;
      continue;
    }
    if (kind == InstructionKind::Jump || kind == InstructionKind::Jumpi) moves.jumps.push_back(i - dropped);
  }
  move_run(size);
  list.erase(list.end() - static_cast<std::ptrdiff_t>(dropped), list.end());
  return moves;
}

std::vector<std::uint64_t> dead_writes(const std::vector<RegisterWrite>& writes) {
  std::vector<std::uint64_t> dead;
  for (const RegisterWrite& write : writes) {
    if (write.last_read == write.at) dead.push_back(write.at);
  }
  return dead;
}

InstructionList drop_instructions_at(const InstructionList& list, const std::vector<std::uint64_t>& indices) {
  std::vector<bool> drop(list.size(), false);
  for (std::uint64_t i : indices) {
    if (i < drop.size()) drop[i] = true;
  }
  InstructionList result;
  result.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!drop[i]) result.push_back(list[i]);
  }
  return result;
}

InstructionList remove_dead_code(InstructionList list, const RegisterNumbers& numbers) {
  const std::size_t given = list.size();
  const LabelMoves moves = drop_self_copies(list, numbers);
  if (moves.before.empty()) {
    // Without labels unread writes go too; a shortened list goes through
    // the whole pass once more.
    const std::size_t length = list.size();
    list = drop_dead_writes(std::move(list), numbers);
    if (list.size() != length) list = remove_dead_code(std::move(list), numbers);
    return list;
  }
  // Nothing dropped, nothing moved.
  if (list.size() == given) return list;

  // Every feed is found in the list as it was, so a LoadPtr two jumps share
  // moves once.
  std::vector<JumpFeed> feeds;
  for (const std::uint64_t jump : moves.jumps) {
    if (const auto feed = find_jump_feed(list, numbers, jump, moves.before)) feeds.push_back(*feed);
  }
  for (const JumpFeed& feed : feeds) list[feed.load].set_symbol(Symbol::address(moves.after[feed.label]));
  return list;
}

}  // namespace codegen
