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

bool is_self_copy(const CodegenInstruction& instruction) {
  return instruction.kind() == InstructionKind::Copy && instruction.reg(0).alloc() == instruction.reg(1).alloc();
}

// Drops unread writes until none is left; a list with a label loses none.
InstructionList drop_dead_writes(InstructionList list) {
  for (;;) {
    const auto writes = register_writes(list);
    if (!writes) return list;
    std::vector<std::uint64_t> dead;
    for (const auto& [reg, records] : *writes) {
      const auto unread = dead_writes(records);
      dead.insert(dead.end(), unread.begin(), unread.end());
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

std::optional<JumpFeed> find_jump_feed(const InstructionList& list, const JumpTarget& jump,
                                       const std::vector<std::uint64_t>& before) {
  for (std::uint64_t k = jump.index; k-- > 0;) {
    const CodegenInstruction& instruction = list[k];
    if (instruction.kind() != InstructionKind::LoadPtr || instruction.reg(0).alloc() != jump.reg) continue;
    const Symbol& symbol = instruction.symbol();
    if (symbol.kind != Symbol::Kind::Address) continue;
    const auto label = std::find(before.begin(), before.end(), symbol.value());
    if (label != before.end()) return JumpFeed{k, static_cast<std::size_t>(label - before.begin())};
  }
  return std::nullopt;
}

}  // namespace

InstructionList drop_self_copies(InstructionList list) {
  std::erase_if(list, is_self_copy);
  return list;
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

std::vector<std::uint64_t> label_addresses(const InstructionList& list) {
  std::vector<std::uint64_t> addresses;
  std::uint64_t address = 0;
  for (const CodegenInstruction& instruction : list) {
    if (instruction.kind() == InstructionKind::Dest) addresses.push_back(address);
    address += vm_width(instruction);
  }
  return addresses;
}

std::vector<JumpTarget> jump_targets(const InstructionList& list) {
  std::vector<JumpTarget> jumps;
  for (std::uint64_t i = 0; i < list.size(); ++i) {
    const InstructionKind kind = list[i].kind();
    if (kind != InstructionKind::Jump && kind != InstructionKind::Jumpi) continue;
    const std::optional<std::uint64_t> reg = list[i].reg(0).alloc();
    if (!reg) support::Abort(fmt::format("{} instruction without a register number at {}", list[i].info().name, i));
    jumps.push_back({i, *reg});
  }
  return jumps;
}

InstructionList remove_dead_code(InstructionList input) {
  const std::vector<std::uint64_t> before = label_addresses(input);
  const std::size_t given = input.size();
  InstructionList list = drop_self_copies(std::move(input));
  const std::size_t length = list.size();
  list = drop_dead_writes(std::move(list));
  // A shortened list goes through the whole pass once more.
  if (list.size() != length) list = remove_dead_code(std::move(list));
  // Nothing dropped, nothing moved.
  if (before.empty() || list.size() == given) return list;

  const std::vector<std::uint64_t> after = label_addresses(list);
  support::Check(after.size() == before.size(), "dead code removal dropped a label");
  // Every feed is found in the list as it was, so a LoadPtr two jumps share
  // moves once.
  std::vector<JumpFeed> feeds;
  for (const JumpTarget& jump : jump_targets(list)) {
    if (const auto feed = find_jump_feed(list, jump, before)) feeds.push_back(*feed);
  }
  for (const JumpFeed& feed : feeds) list[feed.load].set_symbol(Symbol::address(after[feed.label]));
  return list;
}

}  // namespace codegen
