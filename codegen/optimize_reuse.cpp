// Register reuse. Each sweep picks a target number and merges into it every
// number first used at or after the target's last use, in ascending order,
// extending the target's range as it goes; after any merge the numbers are
// made dense again. The candidate tests read only the sweep's use table, so
// a sweep's merges and renumbering are one mapping applied in one pass.
//
// The work is done on ranks (the numbers' positions in ascending order)
// over a flat array of the list's numbered operands, read once. Once
// anything merged, the numbers are dense and a rank is its number. A tree
// over the ranks keyed by first use finds each sweep's candidates, so a
// sweep costs a logarithm per merge, not a pass over every number.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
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

constexpr std::uint64_t kUnseen = UINT64_MAX;  // a first use not met yet

// Notes a use at instruction `at`, met in list order.
void note_use(UseRange& range, std::uint64_t at) {
  if (range.first == kUnseen) range.first = at;
  range.last = at;
}

// A backward jump at `jump` to the Dest at `dest`.
struct Loop {
  std::uint64_t dest = 0;
  std::uint64_t jump = 0;
};

// A Dest's VM address and its index, in the order of both.
struct DestAt {
  std::uint64_t address = 0;
  std::uint64_t index = 0;
};

// The numbered register operands of the list, instruction by instruction,
// their use ranges, and where its Dests and jumps are: all read in one
// walk, then ranked. Plain arrays, written through local pointers: the
// byte arrays' stores would otherwise make every vector's bounds be read
// again.
struct FlatOperands {
  std::unique_ptr<std::uint32_t[]> rank;
  std::unique_ptr<std::uint8_t[]> reads;
  std::unique_ptr<std::uint32_t[]> at;   // the index of its instruction
  std::unique_ptr<std::size_t[]> start;  // per instruction, then the end
  std::size_t operands = 0;
  std::vector<UseRange> uses;  // per rank
  std::vector<DestAt> dests;
  std::vector<std::uint64_t> jumps;  // the index of every Jump and Jumpi
};

// Ranks the numbers through their uses, noted in a table indexed by
// number. Most often each number is its own rank: `numbers` then stays
// empty.
void rank_by_table(FlatOperands& flat, std::uint32_t largest, std::vector<std::uint64_t>& numbers) {
  const std::span<std::uint32_t> values(flat.rank.get(), flat.operands);
  numbers.clear();
  flat.uses.clear();
  if (values.empty()) return;
  std::vector<UseRange>& uses = flat.uses;  // by number until ranked
  uses.assign(std::size_t{largest} + 1, UseRange{kUnseen, 0});
  std::size_t seen = 0;  // the numbers used
  for (std::size_t k = 0; k < values.size(); ++k) {
    UseRange& range = uses[values[k]];
    if (range.first == kUnseen) {
      range.first = flat.at[k];
      ++seen;
    }
    range.last = flat.at[k];
  }
  if (seen == uses.size()) return;
  numbers.reserve(uses.size());
  // The table read through locals: the appends to `numbers` would
  // otherwise make its bounds be read again at every number.
  const UseRange* const noted = uses.data();
  const std::size_t size = uses.size();
  for (std::uint32_t n = 0; n < size; ++n) {
    if (noted[n].first != kUnseen) numbers.push_back(n);
  }
  std::vector<std::uint32_t> rank_of(uses.size());
  // A number is never below its rank: the uses move down in place.
  for (std::uint32_t r = 0; r < numbers.size(); ++r) {
    rank_of[numbers[r]] = r;
    uses[r] = uses[numbers[r]];
  }
  uses.resize(numbers.size());
  for (std::uint32_t& n : values) n = rank_of[n];
}

// Ranks numbers too sparse to index by, sorted, then notes their uses.
void rank_sorted(FlatOperands& flat, std::vector<std::uint64_t>& numbers) {
  const std::span<std::uint32_t> values(flat.rank.get(), flat.operands);
  numbers.assign(values.begin(), values.end());
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  for (std::uint32_t& n : values) {
    n = static_cast<std::uint32_t>(std::lower_bound(numbers.begin(), numbers.end(), n) - numbers.begin());
  }
  flat.uses.assign(numbers.size(), UseRange{kUnseen, 0});
  for (std::size_t k = 0; k < values.size(); ++k) note_use(flat.uses[values[k]], flat.at[k]);
}

// Inlined: called out of line its walk costs a tenth more.
[[gnu::always_inline]] inline FlatOperands flatten(const InstructionList& list, const RegisterNumbers& table,
                                                   std::vector<std::uint64_t>& numbers) {
  // Room for the most operands an instruction can hold, made but not
  // filled: zeroing it would cost as much as the walk.
  const std::size_t size = list.size();
  support::Check(size < UINT32_MAX, "an instruction list too long to index in 32 bits");
  const std::size_t most = kMaxOperands * size;
  FlatOperands flat;
  flat.start = std::make_unique_for_overwrite<std::size_t[]>(size + 1);
  flat.reads = std::make_unique_for_overwrite<std::uint8_t[]>(most);
  flat.at = std::make_unique_for_overwrite<std::uint32_t[]>(most);
  // The numbers first, ranked in place below; a number always fits in 32
  // bits, the table keeps it in as many.
  flat.rank = std::make_unique_for_overwrite<std::uint32_t[]>(most);
  std::uint32_t* const value = flat.rank.get();
  const RegisterNumbers::Reader numbered = table;
  std::uint8_t* const reads_at = flat.reads.get();
  std::uint32_t* const instruction_at = flat.at.get();
  std::size_t* const start = flat.start.get();
  // The list too is read through a local pointer, for the same reason.
  const CodegenInstruction* const instructions = list.data();
  std::size_t written = 0;
  std::uint32_t largest = 0;
  std::uint64_t address = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const CodegenInstruction& instruction = instructions[i];
    const InstructionKind kind = instruction.kind();
    if (kind == InstructionKind::Dest) flat.dests.push_back({address, i});
    if (kind == InstructionKind::Jump || kind == InstructionKind::Jumpi) flat.jumps.push_back(i);
    address += vm_width(kind);
    start[i] = written;
    for_each_numbered_register(instruction, numbered, [&](std::uint64_t n, bool reads, std::size_t) {
      value[written] = static_cast<std::uint32_t>(n);
      largest = std::max(largest, value[written]);
      reads_at[written] = reads ? 1 : 0;
      instruction_at[written] = static_cast<std::uint32_t>(i);
      ++written;
    });
  }
  start[size] = written;
  flat.operands = written;
  // The assembler numbers from 0 up, so the numbers are nearly always few
  // enough to index by.
  if (largest < 2 * written + 64) {
    rank_by_table(flat, largest, numbers);
  } else {
    rank_sorted(flat, numbers);
  }
  return flat;
}

// The loops of the list; nothing when a jump's target cannot be told. A
// jump's target is the Address loaded by the last earlier writer of its
// register, which must be a LoadPtr, and a Dest must sit at that address.
std::optional<std::vector<Loop>> find_loops(const InstructionList& list, const RegisterNumbers& numbers,
                                            const FlatOperands& flat) {
  const auto dest_at = [&flat](std::uint64_t at) -> std::optional<std::uint64_t> {
    const auto it = std::ranges::lower_bound(flat.dests, at, {}, &DestAt::address);
    if (it == flat.dests.end() || it->address != at) return std::nullopt;
    return it->index;
  };
  std::vector<Loop> loops;
  for (const std::uint64_t j : flat.jumps) {
    const std::optional<std::uint64_t> reg = numbers.find(list[j].reg(0).id());
    if (!reg) return std::nullopt;
    std::optional<std::uint64_t> dest;
    for (std::uint64_t k = j; k-- > 0;) {
      if (target_register(list[k], numbers) != reg) continue;
      const CodegenInstruction& feed = list[k];
      if (feed.kind() == InstructionKind::LoadPtr && feed.symbol().kind == Symbol::Kind::Address) {
        dest = dest_at(feed.symbol().value());
      }
      break;
    }
    if (!dest) return std::nullopt;
    if (*dest <= j) loops.push_back({*dest, j});
  }
  return loops;
}

// The slots still standing, in the order of their ranks, each keyed by the
// first use of its range: finds the next slot whose range begins at or
// after a point in logarithmic time. A slot out of the running is keyed
// kNone.
class SlotTree {
 public:
  static constexpr std::int64_t kNone = -1;

  // The nodes are made but not filled: fill writes each once, which costs
  // less than clearing them first.
  explicit SlotTree(std::size_t count)
      : leaves_(std::bit_ceil(std::max<std::size_t>(count, 1))),
        first_(std::make_unique_for_overwrite<std::int64_t[]>(2 * leaves_)) {}

  // Every slot standing, keyed by the first use of its range, and the
  // nodes past the last slot out of the running, built level by level.
  void fill(const std::vector<UseRange>& ranges) {
    for (std::size_t slot = 0; slot < ranges.size(); ++slot) {
      first_[leaves_ + slot] = static_cast<std::int64_t>(ranges[slot].first);
    }
    std::fill(first_.get() + leaves_ + ranges.size(), first_.get() + 2 * leaves_, kNone);
    // Only the nodes above a slot take the larger of their children; the
    // rest of each level has none below it.
    std::size_t above = ranges.size();
    for (std::size_t level = leaves_ / 2; level >= 1; level /= 2) {
      above = (above + 1) / 2;
      for (std::size_t node = level; node < level + above; ++node) {
        first_[node] = std::max(first_[2 * node], first_[2 * node + 1]);
      }
      std::fill(first_.get() + level + above, first_.get() + 2 * level, kNone);
    }
  }

  // Keys the slot anew.
  void rekey(std::uint32_t slot, std::int64_t first) {
    std::size_t node = leaves_ + slot;
    first_[node] = first;
    // Each parent's largest key is the one just set or its sibling's. Above
    // the first node whose largest key stays, nothing changes.
    for (std::int64_t largest = first; node > 1; node /= 2) {
      largest = std::max(largest, first_[node ^ 1]);
      if (first_[node / 2] == largest) break;
      first_[node / 2] = largest;
    }
  }

  // Takes the slot out of the running for good.
  void remove(std::uint32_t slot) { rekey(slot, kNone); }

  // The first slot at or after `from` keyed at or after `at`: up from the
  // leaf to the first subtree on its right that holds one, then down to
  // that subtree's leftmost such leaf. Unused leaves are keyed kNone and
  // `at` is never negative, so they are never found.
  std::optional<std::uint32_t> next(std::uint32_t from, std::int64_t at) const {
    if (from >= leaves_) return std::nullopt;
    std::size_t node = leaves_ + from;
    while (first_[node] < at) {
      // A right child's parent ends where it does: climb to a left child.
      node >>= std::countr_one(node);
      if (node == 0) return std::nullopt;
      ++node;
    }
    while (node < leaves_) {
      node *= 2;
      if (first_[node] < at) ++node;
    }
    return static_cast<std::uint32_t>(node - leaves_);
  }

 private:
  std::size_t leaves_;
  std::unique_ptr<std::int64_t[]> first_;  // per node from 1, the largest key below it
};

// The use ranges of the ranks, kept up to date through merges without
// rescanning the list. What the widening asks is kept per slot, one for
// each rank the list began with: its first and last use, and for each loop
// that names the slot's registers the first instruction inside it that
// does and whether that instruction reads them. A slot lists only the
// loops it is named in, so the table grows with the operands inside loops,
// not with registers times loops. A merge folds the merged slots into the
// target's, which the merged slots then point to; the slots left, in
// order, are the ranks.
class UseTable {
 public:
  // Every rank is some operand's, so each has its uses: the flat's, which
  // the table takes over.
  UseTable(const FlatOperands& flat, std::vector<UseRange> uses, std::vector<Loop> loops)
      : loops_(std::move(loops)),
        uses_(std::move(uses)),
        loop_span_(uses_.size()),
        entry_of_loop_(loops_.size(), kNoEntry),
        // Both are written before they are read: joined_ below, the log as
        // the merges happen.
        joined_(std::make_unique_for_overwrite<std::uint32_t[]>(uses_.size())),
        merge_order_(std::make_unique_for_overwrite<std::uint32_t[]>(uses_.size())),
        tree_(uses_.size()) {
    const std::size_t count = uses_.size();
    // Only the slots used inside a loop widen.
    widened_ = uses_;
    if (!loops_.empty()) gather_loop_uses(flat, count);
    for (std::uint32_t r = 0; r < count; ++r) {
      joined_[r] = r;
      if (loop_span_[r].size != 0) widen(r);
    }
    tree_.fill(widened_);
  }

  // Merges into the register of rank `target` every other one whose range
  // begins at or after the end of the last merged, in rank order, starting
  // from the target's own end. The number merged.
  std::size_t merge_into(std::uint32_t target) {
    const std::uint32_t into = slot_at(target);
    std::size_t merged = 0;
    looped_.clear();
    std::int64_t last = static_cast<std::int64_t>(widened_[into].last);
    // The target's range grows in a local: the tree's stores would make it
    // be read again at every merge.
    UseRange range = uses_[into];
    // Each slot merges once: the log has room for all.
    std::uint32_t* const order = merge_order_.get() + merges_;
    // The target is no candidate of its own; its key stays until its range
    // has grown.
    const auto candidate = [&](std::uint32_t from) {
      auto slot = tree_.next(from, last);
      if (slot && *slot == into) slot = tree_.next(into + 1, last);
      return slot;
    };
    // A slot merged leaves the tree at once: the search goes on to its
    // right, which its removal does not change.
    for (auto slot = candidate(0); slot; slot = candidate(*slot + 1)) {
      const std::uint32_t from = *slot;
      order[merged++] = from;
      if (loop_span_[from].size != 0) looped_.push_back(from);
      last = static_cast<std::int64_t>(widened_[from].last);
      tree_.remove(from);
      joined_[from] = into;
      // The target's rank moves down past each slot merged before it.
      if (from < into) --target_rank_;
      range = {std::min(range.first, uses_[from].first), std::max(range.last, uses_[from].last)};
    }
    merges_ += merged;
    if (merged != 0) {
      uses_[into] = range;
      join_loop_uses(into);
      widen(into);
      tree_.rekey(into, static_cast<std::int64_t>(widened_[into].first));
    }
    return merged;
  }

  // The rank each original rank ended in: a standing slot's first, which
  // the slots merged into it then copy. A slot merges into one standing at
  // the time, which may merge later itself: taken latest first, every merge
  // copies a rank already final.
  std::unique_ptr<std::uint32_t[]> final_ranks() const {
    // Every slot is written: the standing ones here, the rest by the replay.
    auto ranks = std::make_unique_for_overwrite<std::uint32_t[]>(uses_.size());
    std::uint32_t rank = 0;
    for (std::uint32_t slot = 0; slot < uses_.size(); ++slot) {
      if (standing(slot)) ranks[slot] = rank++;
    }
    for (std::size_t m = merges_; m-- > 0;) {
      const std::uint32_t from = merge_order_[m];
      ranks[from] = ranks[joined_[from]];
    }
    return ranks;
  }

 private:
  bool standing(std::uint32_t slot) const { return joined_[slot] == slot; }

  // The slot at a rank. Each sweep asks for a rank past the last target's,
  // so it is found walking on from that target's slot: the whole pass walks
  // the slots once.
  std::uint32_t slot_at(std::uint32_t rank) {
    support::Check(rank >= target_rank_, "register reuse went back to an earlier rank");
    while (target_rank_ < rank) {
      ++target_slot_;
      if (standing(target_slot_)) ++target_rank_;
    }
    return target_slot_;
  }

  // The first instruction inside a loop that names the slot's registers,
  // and whether it reads them.
  struct LoopUse {
    std::uint32_t loop = 0;
    std::uint32_t first = 0;
    bool read = false;
  };
  // A slot's loop uses in the pool, one for each loop that names it.
  struct LoopSpan {
    std::uint32_t begin = 0;
    std::uint32_t size = 0;
  };

  // Walks each loop once, in order, noting a rank's use at its first
  // instruction inside; then lays the uses out slot by slot, each slot's in
  // loop order.
  void gather_loop_uses(const FlatOperands& flat, std::size_t count) {
    constexpr std::uint32_t kNoLoop = UINT32_MAX;
    struct Noted {
      std::uint32_t rank;
      LoopUse use;
    };
    std::vector<Noted> noted;
    std::size_t most = 0;
    for (const Loop& loop : loops_) most += flat.start[loop.jump + 1] - flat.start[loop.dest];
    noted.reserve(most);
    std::vector<std::uint32_t> latest_loop(count, kNoLoop);
    // Read only for a rank its loop has noted, so made unfilled.
    const auto latest_note = std::make_unique_for_overwrite<std::uint32_t[]>(count);
    for (std::uint32_t l = 0; l < loops_.size(); ++l) {
      for (std::size_t k = flat.start[loops_[l].dest]; k < flat.start[loops_[l].jump + 1]; ++k) {
        const std::uint32_t r = flat.rank[k];
        const std::uint32_t i = flat.at[k];
        const bool reads = flat.reads[k] != 0;
        if (latest_loop[r] != l) {
          latest_loop[r] = l;
          latest_note[r] = static_cast<std::uint32_t>(noted.size());
          noted.push_back({r, LoopUse{l, i, reads}});
        } else if (LoopUse& use = noted[latest_note[r]].use; use.first == i) {
          use.read = use.read || reads;
        }
      }
    }
    support::Check(noted.size() < UINT32_MAX, "too many loop uses to index in 32 bits");
    for (const Noted& n : noted) ++loop_span_[n.rank].size;
    std::uint32_t begin = 0;
    for (LoopSpan& span : loop_span_) {
      span.begin = begin;
      begin += span.size;
      span.size = 0;
    }
    loop_pool_.resize(noted.size());
    for (const Noted& n : noted) {
      LoopSpan& span = loop_span_[n.rank];
      loop_pool_[span.begin + span.size++] = n.use;
    }
  }

  // Folds the loop uses of the slots just merged into the target's: per
  // loop the earliest first use, read when any use there reads. The result
  // goes to the end of the pool.
  void join_loop_uses(std::uint32_t into) {
    // Most registers are used in no loop or share none with the others:
    // a single slot's list is taken as it stands.
    if (looped_.empty()) return;
    if (loop_span_[into].size == 0 && looped_.size() == 1) {
      loop_span_[into] = loop_span_[looped_.front()];
      return;
    }
    // Each loop's entry among those this join appends, found through a
    // table by loop: one below `begin` is an earlier join's. The uses are
    // read by index, as appending may move the pool.
    std::size_t total = loop_span_[into].size;
    for (const std::uint32_t from : looped_) total += loop_span_[from].size;
    support::Check(loop_pool_.size() + total < UINT32_MAX, "too many loop uses to index in 32 bits");
    const auto begin = static_cast<std::uint32_t>(loop_pool_.size());
    const auto fold = [&](std::uint32_t slot) {
      const LoopSpan span = loop_span_[slot];
      for (std::uint32_t k = span.begin; k < span.begin + span.size; ++k) {
        const LoopUse use = loop_pool_[k];
        std::uint32_t& entry = entry_of_loop_[use.loop];
        if (entry == kNoEntry || entry < begin) {
          entry = static_cast<std::uint32_t>(loop_pool_.size());
          loop_pool_.push_back(use);
          continue;
        }
        LoopUse& kept = loop_pool_[entry];
        if (use.first < kept.first) {
          kept = use;
        } else if (use.first == kept.first) {
          kept.read = kept.read || use.read;
        }
      }
    };
    for (const std::uint32_t from : looped_) fold(from);
    fold(into);
    loop_span_[into] = {begin, static_cast<std::uint32_t>(loop_pool_.size() - begin)};
  }

  // A register live across a loop's backward jump counts as used over the
  // whole loop: one used before it and inside it, or one whose first use
  // inside it reads the value of the round before.
  void widen(std::uint32_t slot) {
    UseRange range = uses_[slot];
    const LoopSpan span = loop_span_[slot];
    for (std::uint32_t k = span.begin; k < span.begin + span.size; ++k) {
      const LoopUse& use = loop_pool_[k];
      const Loop& loop = loops_[use.loop];
      if (uses_[slot].first >= loop.dest && !use.read) continue;
      range.first = std::min(range.first, loop.dest);
      range.last = std::max(range.last, loop.jump);
    }
    widened_[slot] = range;
  }

  std::vector<Loop> loops_;
  std::vector<UseRange> uses_;  // per slot, before widening
  std::vector<LoopSpan> loop_span_;  // per slot
  std::vector<LoopUse> loop_pool_;
  // By loop, the pool entry the running join made for it.
  static constexpr std::uint32_t kNoEntry = UINT32_MAX;
  std::vector<std::uint32_t> entry_of_loop_;
  std::vector<UseRange> widened_;      // per slot
  std::unique_ptr<std::uint32_t[]> joined_;  // per slot, the slot it merged into
  std::unique_ptr<std::uint32_t[]> merge_order_;  // the slots merged, in order
  std::size_t merges_ = 0;
  SlotTree tree_;
  std::vector<std::uint32_t> looped_;  // the last merge's slots with loop uses
  // The last target's slot and its rank; slot 0 stands first.
  std::uint32_t target_slot_ = 0;
  std::uint32_t target_rank_ = 0;
};

CompileError overflow(std::size_t count) {
  return CompileError(CompileError::Kind::RegisterOverflow, fmt::format("{} registers", count));
}

}  // namespace

CompileResult<void> reuse_registers(const InstructionList& list, RegisterNumbers& registers) {
  // The original number of each rank; empty when every rank is its number.
  std::vector<std::uint64_t> numbers;
  FlatOperands flat = flatten(list, registers, numbers);
  const std::size_t ranks = flat.uses.size();  // one use range per rank
  std::size_t count = ranks;

  std::optional<std::vector<Loop>> loops = find_loops(list, registers, flat);
  if (!loops) {
    if (count > kMaxRegisters) return std::unexpected(overflow(count));
    return {};
  }

  UseTable table(flat, std::move(flat.uses), std::move(*loops));
  bool merged = false;
  // The number a rank stands for: the rank itself while the numbers are
  // dense, as they are after the first merge; before it, its own value.
  const auto dense = [&] { return merged || numbers.empty(); };
  const auto number_of = [&](std::uint32_t rank) -> std::uint64_t { return dense() ? rank : numbers[rank]; };
  // The rank a number of the list as flatten saw it had; none for a number
  // no operand holds.
  const auto first_rank = [&](std::uint64_t number) -> std::optional<std::uint32_t> {
    if (numbers.empty()) return number < ranks ? std::optional<std::uint32_t>(number) : std::nullopt;
    const auto it = std::lower_bound(numbers.begin(), numbers.end(), number);
    if (it == numbers.end() || *it != number) return std::nullopt;
    return static_cast<std::uint32_t>(it - numbers.begin());
  };
  const auto rank_of = [&](std::uint64_t number) -> std::optional<std::uint32_t> {
    if (!merged) return first_rank(number);
    return number < count ? std::optional<std::uint32_t>(number) : std::nullopt;
  };

  std::optional<std::uint64_t> previous_target;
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
    // Without a merge the list, and so the table, stays as it was.
    const std::size_t gone = table.merge_into(target);
    if (gone == 0) continue;
    count -= gone;
    merged = true;
  }

  if (!merged) return {};
  const std::unique_ptr<std::uint32_t[]> final_rank = table.final_ranks();
  // Renumbered by number, not by operand: a register has far fewer entries
  // than operands. A number no operand holds has no rank and stays as it is.
  for (std::uint32_t& number : registers.entries()) {
    if (number == RegisterNumbers::kUnnumbered) continue;
    if (const std::optional<std::uint32_t> rank = first_rank(number)) number = final_rank[*rank];
  }
  return {};
}

}  // namespace codegen
