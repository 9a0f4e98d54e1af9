// Register reuse. Each sweep picks a target number and merges into it every
// number first used at or after the target's last use, in ascending order,
// extending the target's range as it goes; after any merge the numbers are
// made dense again. The candidate tests read only the sweep's use table, so
// a sweep's merges and renumbering are one mapping applied in one pass.
//
// The work is done on ranks (the numbers' positions in ascending order)
// over a flat array of the list's numbered operands, read once. Once
// anything merged, the numbers are dense and a rank is its number.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "codegen/optimize.h"
#include "codegen/register_operands.h"

namespace codegen {
namespace {

constexpr std::uint64_t kMaxRegisters = 256;

struct UseRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
};

// A backward jump at `jump` to the Dest at `dest`.
struct Loop {
  std::uint64_t dest = 0;
  std::uint64_t jump = 0;
};

// The numbered register operands of the list, instruction by instruction.
struct FlatOperands {
  std::vector<std::uint32_t> rank;
  std::vector<bool> reads;
  std::vector<std::uint8_t> position;  // operand position in its instruction
  std::vector<std::size_t> start;      // per instruction, then the end
};

FlatOperands flatten(const InstructionList& list, std::vector<std::uint64_t>& numbers) {
  FlatOperands flat;
  flat.start.reserve(list.size() + 1);
  std::vector<std::uint64_t> values;
  values.reserve(3 * list.size());
  std::uint64_t largest = 0;
  for (const CodegenInstruction& instruction : list) {
    flat.start.push_back(values.size());
    for_each_numbered_register(instruction, [&](std::uint64_t n, bool reads, std::size_t position) {
      values.push_back(n);
      largest = std::max(largest, n);
      flat.reads.push_back(reads);
      flat.position.push_back(static_cast<std::uint8_t>(position));
    });
  }
  flat.start.push_back(values.size());
  flat.rank.reserve(values.size());

  // The assembler numbers from 0 up, so the numbers are nearly always few
  // enough to rank through a table indexed by number; sparse ones are
  // sorted.
  if (largest < 2 * values.size() + 64) {
    constexpr std::uint32_t kUnused = UINT32_MAX;
    std::vector<std::uint32_t> rank_of(largest + 1, kUnused);
    for (std::uint64_t n : values) rank_of[n] = 0;
    numbers.clear();
    for (std::uint64_t n = 0; n <= largest && !values.empty(); ++n) {
      if (rank_of[n] == kUnused) continue;
      rank_of[n] = static_cast<std::uint32_t>(numbers.size());
      numbers.push_back(n);
    }
    for (std::uint64_t n : values) flat.rank.push_back(rank_of[n]);
    return flat;
  }
  numbers = values;
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  for (std::uint64_t n : values) {
    flat.rank.push_back(static_cast<std::uint32_t>(std::lower_bound(numbers.begin(), numbers.end(), n) - numbers.begin()));
  }
  return flat;
}

// The loops of the list; nothing when a jump's target cannot be told. A
// jump's target is the Address loaded by the last earlier writer of its
// register, which must be a LoadPtr, and a Dest must sit at that address.
std::optional<std::vector<Loop>> find_loops(const InstructionList& list) {
  std::unordered_map<std::uint64_t, std::uint64_t> dest_at_address;
  std::uint64_t address = 0;
  for (std::uint64_t i = 0; i < list.size(); ++i) {
    if (list[i].kind() == InstructionKind::Dest) dest_at_address.emplace(address, i);
    address += vm_width(list[i]);
  }
  std::vector<Loop> loops;
  for (std::uint64_t j = 0; j < list.size(); ++j) {
    const InstructionKind kind = list[j].kind();
    if (kind != InstructionKind::Jump && kind != InstructionKind::Jumpi) continue;
    const std::optional<std::uint64_t> reg = list[j].reg(0).alloc;
    if (!reg) return std::nullopt;
    std::optional<std::uint64_t> dest;
    for (std::uint64_t k = j; k-- > 0;) {
      if (target_register(list[k]) != reg) continue;
      const CodegenInstruction& feed = list[k];
      if (feed.kind() == InstructionKind::LoadPtr && feed.symbol().kind == Symbol::Kind::Address) {
        const auto it = dest_at_address.find(feed.symbol().value);
        if (it != dest_at_address.end()) dest = it->second;
      }
      break;
    }
    if (!dest) return std::nullopt;
    if (*dest <= j) loops.push_back({*dest, j});
  }
  return loops;
}

// The use ranges of the ranks, kept up to date through merges without
// rescanning the list. What the widening asks is kept per slot, one for
// each rank the list began with: its first and last use, and per loop the
// first instruction inside it that names the slot's registers and whether
// that instruction reads them. A merge folds the merged slots into the
// target's, which the merged slots then point to; the ranks name the slots
// left.
class UseTable {
 public:
  UseTable(const FlatOperands& flat, std::size_t count, std::vector<Loop> loops)
      : loops_(std::move(loops)),
        uses_(count),
        loop_uses_(count * loops_.size()),
        widened_(count),
        joined_(count),
        slots_(count) {
    std::vector<bool> seen(count, false);
    for (std::size_t i = 0; i + 1 < flat.start.size(); ++i) {
      for (std::size_t k = flat.start[i]; k < flat.start[i + 1]; ++k) {
        const std::uint32_t r = flat.rank[k];
        if (!seen[r]) uses_[r].first = i;
        seen[r] = true;
        uses_[r].last = i;
      }
    }
    for (std::size_t l = 0; l < loops_.size(); ++l) {
      for (std::uint64_t i = loops_[l].dest; i <= loops_[l].jump; ++i) {
        for (std::size_t k = flat.start[i]; k < flat.start[i + 1]; ++k) {
          LoopUse& use = loop_use(flat.rank[k], l);
          if (!use.first) use.first = i;
          if (use.first == i) use.read = use.read || flat.reads[k];
        }
      }
    }
    for (std::uint32_t r = 0; r < count; ++r) {
      slots_[r] = joined_[r] = r;
      widen(r);
    }
    ranges_ = widened_;
  }

  const std::vector<UseRange>& ranges() const { return ranges_; }

  // The ranks marked in `merge` join `target`; rank r becomes mapping[r],
  // `count` in all.
  void merge(const std::vector<bool>& merge, std::uint32_t target, const std::vector<std::uint32_t>& mapping,
             std::size_t count) {
    const std::uint32_t into = slots_[target];
    std::vector<std::uint32_t> slots(count);
    for (std::uint32_t r = 0; r < mapping.size(); ++r) {
      if (!merge[r]) {
        slots[mapping[r]] = slots_[r];
        continue;
      }
      const std::uint32_t from = slots_[r];
      joined_[from] = into;
      uses_[into] = {std::min(uses_[into].first, uses_[from].first), std::max(uses_[into].last, uses_[from].last)};
      for (std::size_t l = 0; l < loops_.size(); ++l) {
        const LoopUse& joining = loop_use(from, l);
        LoopUse& kept = loop_use(into, l);
        if (!joining.first) continue;
        if (!kept.first || *joining.first < *kept.first) {
          kept = joining;
        } else if (*joining.first == *kept.first) {
          kept.read = kept.read || joining.read;
        }
      }
    }
    slots_ = std::move(slots);
    widen(into);
    ranges_.resize(count);
    for (std::uint32_t r = 0; r < count; ++r) ranges_[r] = widened_[slots_[r]];
  }

  // The rank each original rank ended in.
  std::vector<std::uint32_t> final_ranks() {
    std::vector<std::uint32_t> rank_of_slot(joined_.size());
    for (std::uint32_t r = 0; r < slots_.size(); ++r) rank_of_slot[slots_[r]] = r;
    std::vector<std::uint32_t> ranks(joined_.size());
    for (std::uint32_t slot = 0; slot < joined_.size(); ++slot) {
      std::uint32_t root = slot;
      while (joined_[root] != root) root = joined_[root];
      joined_[slot] = root;
      ranks[slot] = rank_of_slot[root];
    }
    return ranks;
  }

 private:
  struct LoopUse {
    std::optional<std::uint64_t> first;
    bool read = false;
  };

  LoopUse& loop_use(std::uint32_t slot, std::size_t loop) { return loop_uses_[slot * loops_.size() + loop]; }

  // A register live across a loop's backward jump counts as used over the
  // whole loop: one used before it and inside it, or one whose first use
  // inside it reads the value of the round before.
  void widen(std::uint32_t slot) {
    UseRange range = uses_[slot];
    for (std::size_t l = 0; l < loops_.size(); ++l) {
      const LoopUse& use = loop_use(slot, l);
      const Loop& loop = loops_[l];
      if (!use.first || (uses_[slot].first >= loop.dest && !use.read)) continue;
      range.first = std::min(range.first, loop.dest);
      range.last = std::max(range.last, loop.jump);
    }
    widened_[slot] = range;
  }

  std::vector<Loop> loops_;
  std::vector<UseRange> uses_;  // per slot, before widening
  std::vector<LoopUse> loop_uses_;
  std::vector<UseRange> widened_;       // per slot
  std::vector<std::uint32_t> joined_;   // per slot, the slot it merged into
  std::vector<std::uint32_t> slots_;    // per rank
  std::vector<UseRange> ranges_;      // per rank
};

CompileError overflow(std::size_t count) {
  return CompileError(CompileError::Kind::RegisterOverflow, fmt::format("{} registers", count));
}

}  // namespace

CompileResult<void> reuse_registers(InstructionList& list) {
  std::vector<std::uint64_t> numbers;  // the original number of each rank
  const FlatOperands flat = flatten(list, numbers);
  std::size_t count = numbers.size();

  const std::optional<std::vector<Loop>> loops = find_loops(list);
  if (!loops) {
    if (count > kMaxRegisters) return std::unexpected(overflow(count));
    return {};
  }

  UseTable table(flat, count, *loops);
  bool merged = false;
  // The number a rank stands for: its own value until the first merge made
  // the numbers dense.
  const auto number_of = [&](std::uint32_t rank) -> std::uint64_t { return merged ? rank : numbers[rank]; };
  const auto rank_of = [&](std::uint64_t number) -> std::optional<std::uint32_t> {
    if (merged) return number < count ? std::optional<std::uint32_t>(number) : std::nullopt;
    const auto it = std::lower_bound(numbers.begin(), numbers.end(), number);
    if (it == numbers.end() || *it != number) return std::nullopt;
    return static_cast<std::uint32_t>(it - numbers.begin());
  };

  std::optional<std::uint64_t> previous_target;
  std::vector<bool> merge;
  std::vector<std::uint32_t> mapping;
  for (;;) {
    if (count <= 1) break;
    std::uint32_t target = 0;
    if (previous_target) {
      const auto previous = rank_of(*previous_target);
      if (!previous || *previous + 1 >= count) {
        if (count > kMaxRegisters) return std::unexpected(overflow(count));
        break;
      }
      target = *previous + 1;
    }
    previous_target = number_of(target);

    const std::vector<UseRange>& ranges = table.ranges();
    merge.assign(count, false);
    bool any = false;
    std::uint64_t target_last = ranges[target].last;
    for (std::uint32_t r = 0; r < count; ++r) {
      if (r == target || target_last > ranges[r].first) continue;
      merge[r] = true;
      any = true;
      target_last = ranges[r].last;
    }
    // Without a merge the list, and so the table, stays as it was.
    if (!any) continue;

    mapping.resize(count);
    std::uint32_t next = 0;
    for (std::uint32_t r = 0; r < count; ++r) {
      if (!merge[r]) mapping[r] = next++;
    }
    for (std::uint32_t r = 0; r < count; ++r) {
      if (merge[r]) mapping[r] = mapping[target];
    }
    table.merge(merge, target, mapping, next);
    count = next;
    merged = true;
  }

  if (!merged) return {};
  const std::vector<std::uint32_t> final_rank = table.final_ranks();
  for (std::size_t i = 0; i < list.size(); ++i) {
    for (std::size_t k = flat.start[i]; k < flat.start[i + 1]; ++k) {
      list[i].reg(flat.position[k]).alloc = final_rank[flat.rank[k]];
    }
  }
  return {};
}

}  // namespace codegen
