#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "codegen/optimize.h"
#include "codegen/tests/fixture.h"
#include "codegen/tests/instruction_list_fixture.h"

namespace codegen {
namespace {

using namespace codegen::testing;

std::string reused(std::string_view source) {
  Code reused = code(source);
  const auto result = reuse_registers(reused.list, reused.numbers);
  if (!result) return "error: " + message(result.error());
  return text(reused);
}

struct Case {
  std::string_view code;
  std::string_view expected;  // empty: unchanged
};

void expect_cases(std::span<const Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(reused(c.code), c.expected.empty() ? c.code : c.expected) << c.code;
}

TEST(ReuseRegisters, MergesRegistersWhoseUsesDoNotOverlap) {
  const Case cases[] = {
      {"Obtain $0 &0; Obtain $1 &1; Add $2 $0 $1; Obtain $3 &2; Mul $4 $2 $3; Yield $4 &0",
       "Obtain $0 &0; Obtain $1 &1; Add $0 $0 $1; Obtain $1 &2; Mul $0 $0 $1; Yield $0 &0"},
      {"Obtain $0 &0; Yield $0 &0; Obtain $1 &1; Yield $1 &1", "Obtain $0 &0; Yield $0 &0; Obtain $0 &1; Yield $0 &1"},
      // First use at the target's last use merges; one instruction earlier does not.
      {"Obtain $0 &0; Add $1 $0 $0; Yield $1 &0", "Obtain $0 &0; Add $0 $0 $0; Yield $0 &0"},
      {"Obtain $0 &0; Obtain $1 &1; Yield $0 &0; Yield $1 &1", ""},
      // Numbers below the target are candidates too, and the numbers end dense.
      {"Obtain $2 &0; Yield $2 &0; Obtain $0 &1; Yield $0 &1", "Obtain $0 &0; Yield $0 &0; Obtain $0 &1; Yield $0 &1"},
      {"Obtain $7 &0; Yield $7 &0; Obtain $4000000000 &1; Yield $4000000000 &1",
       "Obtain $0 &0; Yield $0 &0; Obtain $0 &1; Yield $0 &1"},
      // Without a merge nothing is renumbered.
      {"Obtain $5 &0; Obtain $9 &1; Add $5 $5 $9; Yield $5 &0", ""},
      {"", ""},
      {"Obtain $4 &0; Yield $4 &0", ""},
      // Operands without a number take part in nothing.
      {"Obtain $0 &0; Yield $0 &0; Obtain v3 &1; Obtain $1 &1; Yield $1 &1",
       "Obtain $0 &0; Yield $0 &0; Obtain v3 &1; Obtain $0 &1; Yield $0 &1"},
  };
  expect_cases(cases);
}

TEST(ReuseRegisters, KeepsRegistersLiveAcrossALoop) {
  const Case cases[] = {
      // n ($0) is read in every round: the Lt must not take its register.
      {"Obtain $0 &0; Pmake $1; Dest; Lt $2 $1 $0; Not $2 $2; LoadPtr $3 Address(10); Jumpi $3 $2; Incr $1; "
       "LoadPtr $4 Address(2); Jump $4; Dest; Yield $1 &0",
       "Obtain $0 &0; Pmake $1; Dest; Lt $2 $1 $0; Not $2 $2; LoadPtr $3 Address(10); Jumpi $3 $2; Incr $1; "
       "LoadPtr $2 Address(2); Jump $2; Dest; Yield $1 &0"},
      // $1 is read before it is written in the round: it carries the value
      // of the round before.
      {"Obtain $0 &0; Dest; Yield $1 &0; Obtain $1 &1; Lt $2 $1 $0; LoadPtr $3 Address(1); Jumpi $3 $2; "
       "Yield $0 &1",
       ""},
      // A forward jump is no loop: positions cover every path.
      {"Obtain $0 &0; Yield $0 &0; LoadPtr $1 Address(4); Jump $1; Dest; Obtain $2 &1; Yield $2 &1",
       "Obtain $0 &0; Yield $0 &0; LoadPtr $0 Address(4); Jump $0; Dest; Obtain $0 &1; Yield $0 &1"},
      // A jump whose target is no Dest, or is not loaded by a LoadPtr:
      // nothing merges.
      {"Obtain $0 &0; Yield $0 &0; LoadPtr $1 Address(9); Jump $1; Dest; Obtain $2 &1; Yield $2 &1", ""},
      {"Obtain $0 &0; Yield $0 &0; Obtain $1 &2; Jump $1; Dest; Obtain $2 &1; Yield $2 &1", ""},
  };
  expect_cases(cases);
}

// Reuse rewrites the function's table, never its list; a number no operand
// holds has no rank and keeps its entry, with dense numbers and with sparse.
TEST(ReuseRegisters, RenumbersTheTableNotTheList) {
  struct Case {
    std::string_view code;
    std::string_view expected;
  };
  const Case cases[] = {
      {"Obtain $0 &0; Yield $0 &0; Obtain $1 &1; Yield $1 &1", "Obtain $0 &0; Yield $0 &0; Obtain $0 &1; Yield $0 &1"},
      {"Obtain $3 &0; Yield $3 &0; Obtain $5 &1; Yield $5 &1", "Obtain $0 &0; Yield $0 &0; Obtain $0 &1; Yield $0 &1"},
  };
  for (const Case& c : cases) {
    const Code given = code(c.code);
    // One id past the list's, numbered 9: no operand names it.
    const auto ids = given.numbers.entries().size();
    RegisterNumbers numbers(given.numbers.first(), ids + 1);
    for (std::size_t i = 0; i < ids; ++i) numbers.entries()[i] = given.numbers.entries()[i];
    numbers.entries()[ids] = 9;
    InstructionList list = given.list;
    ASSERT_TRUE(reuse_registers(list, numbers).has_value()) << c.code;
    EXPECT_EQ(list, given.list) << c.code;
    EXPECT_EQ(text(list, numbers), c.expected) << c.code;
    EXPECT_EQ(numbers.entries()[ids], 9u) << c.code;
  }
}

// n registers all live at once: n Obtains, then n Yields in reverse order.
std::string all_live(std::size_t n) {
  std::string code;
  for (std::size_t i = 0; i < n; ++i) code += fmt::format("{}Obtain ${} &0", code.empty() ? "" : "; ", i);
  for (std::size_t i = n; i-- > 0;) code += fmt::format("; Yield ${} &0", i);
  return code;
}

TEST(ReuseRegisters, AtMost256RegistersRemain) {
  const std::string fits = all_live(256);
  EXPECT_EQ(reused(fits), fits);
  EXPECT_EQ(reused(all_live(257)), "error: can't use more than 256 registers: 257 registers");
  // Counted after merging: 300 registers in a row fit in one.
  std::string chain;
  std::string one;
  for (std::size_t i = 0; i < 300; ++i) {
    chain += fmt::format("{}Obtain ${} &0; Yield ${} &0", i ? "; " : "", i, i);
    one += fmt::format("{}Obtain $0 &0; Yield $0 &0", i ? "; " : "");
  }
  EXPECT_EQ(reused(chain), one);
  // Merging is off in a list with an unknown jump target, the limit is not.
  EXPECT_EQ(reused(chain + "; Jump $0"), "error: can't use more than 256 registers: 300 registers");
}

// A backward jump at `jump` to the Dest at `dest`.
struct LoopAt {
  std::uint64_t dest = 0;
  std::uint64_t jump = 0;
};

// Each register's first and last use, widened over every loop it is live
// across, read from the list as it now stands.
std::map<std::uint64_t, std::pair<std::uint64_t, std::uint64_t>> use_table(const Code& c,
                                                                           const std::vector<LoopAt>& loops) {
  const InstructionList& code = c.list;
  std::map<std::uint64_t, std::pair<std::uint64_t, std::uint64_t>> table;
  for (std::uint64_t i = 0; i < code.size(); ++i) {
    for (std::uint64_t r : used_registers(code[i], c.numbers)) table.try_emplace(r, i, i).first->second.second = i;
  }
  const auto unwidened = table;
  for (const LoopAt& loop : loops) {
    for (const auto& [r, range] : unwidened) {
      for (std::uint64_t i = loop.dest; i <= loop.jump; ++i) {
        if (std::ranges::count(used_registers(code[i], c.numbers), r) == 0) continue;
        if (range.first < loop.dest || std::ranges::count(read_registers(code[i], c.numbers), r) > 0) {
          table[r].first = std::min(table[r].first, loop.dest);
          table[r].second = std::max(table[r].second, loop.jump);
        }
        break;
      }
    }
  }
  return table;
}

// Gives every register numbered `from` the number `to`.
void renumber(RegisterNumbers& numbers, std::uint64_t from, std::uint64_t to) {
  for (std::uint32_t& n : numbers.entries()) {
    if (n == from) n = static_cast<std::uint32_t>(to);
  }
}

// The pass as a sequence of single renamings: each merge and each step of
// the renumbering rewrites the whole table at once, and the use table is
// read afresh from the list after every sweep.
CompileResult<Code> reuse_one_by_one(Code code, const std::vector<LoopAt>& loops = {}) {
  bool merged = false;
  std::optional<std::uint64_t> previous;
  std::size_t count = 0;
  for (;;) {
    auto table = use_table(code, loops);
    if (table.size() <= 1) return code;
    count = table.size();
    auto target = table.begin();
    if (previous) {
      target = table.find(*previous);
      if (target == table.end() || std::next(target) == table.end()) break;
      ++target;
    }
    const std::uint64_t t = target->first;
    std::uint64_t last = target->second.second;
    std::vector<std::uint64_t> gone;
    for (const auto& [r, range] : table) {
      if (r == t || last > range.first) continue;
      renumber(code.numbers, r, t);
      gone.push_back(r);
      merged = true;
      last = range.second;
    }
    for (std::uint64_t r : gone) table.erase(r);
    if (merged) {
      std::uint64_t k = 0;
      for (const auto& entry : table) {
        if (entry.first != k) {
          renumber(code.numbers, entry.first, k);
        }
        ++k;
      }
    }
    previous = t;
  }
  if (count > 256) {
    return std::unexpected(CompileError(CompileError::Kind::RegisterOverflow, fmt::format("{} registers", count)));
  }
  return code;
}

TEST(ReuseRegisters, SameResultAsMergingOneRegisterAtATime) {
  std::mt19937 random(7);
  const InstructionKind kinds[] = {InstructionKind::Obtain, InstructionKind::Yield, InstructionKind::Add,
                                   InstructionKind::Copy,   InstructionKind::Incr,  InstructionKind::Not,
                                   InstructionKind::Slice};
  for (int round = 0; round < 600; ++round) {
    // Sparse numbers in some rounds, dense in others, and in every fourth
    // too far apart to index by; loops, nested ones too, in the second
    // half; every tenth list long, with many numbers.
    const bool long_list = round % 10 == 9;
    const std::uint64_t spread = long_list ? 150 : round % 3 == 0 ? 40 : 12;
    const std::uint64_t apart = round % 4 == 1 ? 100000 : 1;
    const bool with_loops = round >= 300;
    NumberedRegisters numbered;
    const auto reg = [&] { return numbered(random() % spread * apart); };
    InstructionList code;
    std::vector<LoopAt> loops;
    std::vector<std::uint64_t> open;  // the Dests no jump closed yet
    std::vector<std::size_t> loads;   // per loop, its LoadPtr
    const std::size_t length = 1 + random() % (long_list ? 200 : 30);
    for (std::size_t i = 0; i < length; ++i) {
      if (with_loops && random() % 6 == 0) {
        open.push_back(code.size());
        code.emplace_back(InstructionKind::Dest, std::vector<Operand>{LabelOperand()});
        continue;
      }
      if (!open.empty() && random() % 5 == 0) {
        const RegisterOperand address = reg();
        loads.push_back(code.size());
        code.emplace_back(InstructionKind::LoadPtr, std::vector<Operand>{address, Symbol::address(0)});
        if (random() % 2 == 0) {
          code.emplace_back(InstructionKind::Jump, std::vector<Operand>{address});
        } else {
          code.emplace_back(InstructionKind::Jumpi, std::vector<Operand>{address, reg()});
        }
        loops.push_back({open.back(), code.size() - 1});
        open.pop_back();
        continue;
      }
      const InstructionKind kind = kinds[random() % std::size(kinds)];
      std::vector<Operand> operands;
      for (OperandRole role : instruction_info(kind).operands()) {
        if (is_register_role(role)) {
          operands.emplace_back(reg());
        } else {
          operands.emplace_back(Symbol::address(0));
        }
      }
      code.emplace_back(kind, std::move(operands));
    }
    // Each LoadPtr takes its Dest's address.
    std::vector<std::uint64_t> address_at(code.size() + 1, 0);
    for (std::size_t i = 0; i < code.size(); ++i) address_at[i + 1] = address_at[i] + vm_width(code[i]);
    for (std::size_t l = 0; l < loops.size(); ++l) code[loads[l]].set_symbol(Symbol::address(address_at[loops[l].dest]));
    const Code given{code, numbered.numbers()};
    const auto expected = reuse_one_by_one(given, loops);
    Code actual = given;
    const auto result = reuse_registers(actual.list, actual.numbers);
    ASSERT_EQ(result.has_value(), expected.has_value()) << text(given);
    EXPECT_EQ(actual.list, given.list) << text(given);
    if (result) {
      EXPECT_EQ(text(actual), text(*expected)) << text(given);
    } else {
      EXPECT_EQ(actual.numbers, given.numbers) << text(given);
    }
  }
}

}  // namespace
}  // namespace codegen
