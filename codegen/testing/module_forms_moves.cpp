// The families of moves: assignments of several values at once, and a board
// in the state written in one call and read in the next.
#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "codegen/testing/module_forms_parts.h"

namespace codegen::testing::forms {
namespace {

// The permutations of three values that move at least one.
constexpr std::array<std::array<int, 3>, 5> kMoves{{{1, 0, 2}, {0, 2, 1}, {2, 1, 0}, {1, 2, 0}, {2, 0, 1}}};

}  // namespace

// Each source line that changes a value is written together with a step that makes the same change
// to the run's leaves, so the yields at the end can tell what the call should print. A place's
// text, such as the element or field name, serves both as source text and as the key of its leaf.
OracleEndpoint multiple_assignments(Random& rng, const std::string& name, const FormContext&) {
  FormWriter w(rng, name);
  // The places a statement may name: numbers, elements and fields.
  std::vector<std::string> places;
  // The suffixes in `parts` must match the names later pushed to `places`, because the statements
  // below look leaves up by that text.
  const auto declare = [&](const std::string& place, const std::string& declaration, Parts parts) {
    w.line(declaration, put_value(place, std::move(parts)));
  };
  const int numbers = rng.between(2, 3);
  for (int k = 0; k < numbers; ++k) {
    const std::string p = w.fresh("p");
    const FormExpr x = w.value(1);
    declare(p, "var " + p + " = " + x.text, {{"", x}});
    places.push_back(p);
    w.readable(p);
  }
  if (rng.one_in(2)) {
    const std::string xs = w.fresh("xs");
    const FormExpr x = w.value(1);
    const FormExpr y = w.value(1);
    declare(xs, "var " + xs + " = []U64{" + x.text + ", " + y.text + "}", {{"[0]", x}, {"[1]", y}, {"#", constant(2)}});
    places.push_back(xs + "[0]");
    places.push_back(xs + "[1]");
  }
  std::string c, d;
  if (rng.one_in(2)) {
    c = w.fresh("c");
    d = w.fresh("d");
    const FormExpr x = w.value(1);
    declare(c, "var " + c + " = Cell{n: " + x.text + "}", {{".n", x}});
    const FormExpr y = w.value(1);
    declare(d, "var " + d + " = Cell{n: " + y.text + "}", {{".n", y}});
    places.push_back(c + ".n");
    places.push_back(d + ".n");
  }
  const int statements = rng.between(2, 3);
  for (int s = 0; s < statements; ++s) {
    if (!c.empty() && rng.one_in(4)) {
      // The leaves of `c` are held in `first` before `c` is overwritten. With n of 4 and 9, `c`
      // gets 9 and `d` gets the held 4; without the hold `d` would get its own 9 back.
      w.line(c + ", " + d + " = " + d + ", " + c, [c, d](FormRun& run) {
        const Leaves first = run.take(c);
        run.put(c, run.take(d));
        run.put(d, first);
        return true;
      });
      continue;
    }
    // Two or three distinct places, each given the value of another; one
    // value may add a literal.
    std::vector<std::string> pool = places;
    // At least two numbers are declared, so two places can be drawn in any case; three need a pool
    // that large.
    const std::size_t count = pool.size() >= 3 && rng.one_in(2) ? 3 : 2;
    std::vector<std::string> targets;
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t at = rng.below(pool.size());
      targets.push_back(pool[at]);
      // A drawn place leaves the pool, so no target is named twice and the order of the writes
      // cannot matter.
      pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // For two places only the first permutation will do: its leading entries 1 and 0 are a swap,
    // while the others would reach index 2, past the end of `targets`.
    const std::array<int, 3>& move = count == 2 ? kMoves[0] : kMoves[rng.below(kMoves.size())];
    // The position on the right side that gets the literal; -1 matches no position, so nothing is
    // added.
    const int plus = rng.one_in(3) ? static_cast<int>(rng.below(count)) : -1;
    const std::uint64_t added = rng.between(1, 9);
    std::string left, right;
    std::vector<std::string> sources;
    for (std::size_t k = 0; k < count; ++k) {
      sources.push_back(targets[static_cast<std::size_t>(move[k])]);
      left += (k == 0 ? "" : ", ") + targets[k];
      right += (k == 0 ? "" : ", ") +
               (static_cast<int>(k) == plus ? "(" + sources[k] + " + " + std::to_string(added) + ")" : sources[k]);
    }
    // All sources are read before a target is written. For `p, q = q, (p + 2)` with p 4 and q 9
    // the values are 9 and 6; writing in turn would give q 11. An addition that overflows ends the
    // step before any target changes.
    w.line(left + " = " + right, [targets, sources, plus, added](FormRun& run) {
      std::vector<std::uint64_t> values;
      for (std::size_t k = 0; k < sources.size(); ++k) {
        const auto v = static_cast<int>(k) == plus ? checked_add(run.leaf(sources[k]), added)
                                                   : std::optional(run.leaf(sources[k]));
        if (!v) return false;
        values.push_back(*v);
      }
      for (std::size_t k = 0; k < targets.size(); ++k) run.leaves[targets[k]] = values[k];
      return true;
    });
  }
  // Places that no statement named are yielded too, so a stray write to them would show.
  for (const std::string& place : places) w.yield_u64(leaf_expr(place));
  return w.finish(3);
}

// One cell, fixed by `x` and `y`, is followed through the call: read from the saved board, changed
// in a `mutate` block, then read again from the state.
OracleEndpoint state_board(Random& rng, const std::string& name, const FormContext& context) {
  FormWriter w(rng, name);
  const std::string state = context.module + ".State.board";
  // An index stays within 0 to 2 and must have a value for every run, since its users dereference
  // the result unchecked.
  const auto index = [&]() -> FormExpr {
    switch (rng.below(3)) {
      case 0: return {"(a % 3)", [](const FormRun& run) { return std::optional(run.a % 3); }};
      case 1: return {"(b % 3)", [](const FormRun& run) { return std::optional(run.b % 3); }};
      default: return constant(rng.below(3));
    }
  };
  const FormExpr x = index();
  const FormExpr y = index();
  // Leaves are keyed by the numbers, not by the index text: with a 7 and b 5, `g[(a % 3)][(b %
  // 3)]` is the leaf `g[1][2]`.
  const auto cell = [x, y](const std::string& board, const FormRun& run) {
    return board + "[" + std::to_string(*x.eval(run)) + "][" + std::to_string(*y.eval(run)) + "]";
  };
  const auto cell_expr = [&](const std::string& board) -> FormExpr {
    return {board + "[" + x.text + "][" + y.text + "]",
            [cell, board](const FormRun& run) { return std::optional(run.leaf(cell(board, run))); }};
  };

  // The move of the calls before, the move, and the board after it.
  const std::string before = w.fresh("g");
  w.line("observe " + before + " <- " + state + ":", copy_value(before, state));
  w.yield_u64(cell_expr(before), 1);
  const std::string board = w.fresh("g");
  // The step fills only the block's variable; the state's own leaves stay as they were until the
  // block ends.
  w.line("mutate " + board + " <- " + state + ":", copy_value(board, state));
  const std::string op(w.store_op());
  const FormExpr v = w.value(1);
  w.line(
      board + "[" + x.text + "][" + y.text + "] " + op + " " + v.text,
      [cell, board, op, eval = v.eval](FormRun& run) {
        // A value that fails to compute stops the step before the store, and a store that fails
        // ends it as well.
        const auto value = eval(run);
        return value && store_leaf(run, cell(board, run), op, *value);
      },
      1);
  if ((context.forms & kBoundCopies) != 0 && rng.one_in(2)) {
    // A row bound to a variable is a copy: its change is not saved.
    const std::string row = w.fresh("row");
    w.line(
        "var " + row + " = " + board + "[" + x.text + "]",
        [row, board, x](FormRun& run) {
          // Takes the row's leaves under the new name, so the steps below change `row` and leave
          // the board's leaves alone.
          run.put(row, run.take(board + "[" + std::to_string(*x.eval(run)) + "]"));
          return true;
        },
        1);
    const std::string at = row + "[" + y.text + "]";
    w.line(
        at + " += 100",
        [row, y](FormRun& run) { return store_leaf(run, row + "[" + std::to_string(*y.eval(run)) + "]", "+=", 100); },
        1);
    // Shows the row with its 100 added, while the later read of the state must show the cell
    // without it.
    w.yield_u64({at,
                 [row, y](const FormRun& run) {
                   return std::optional(run.leaf(row + "[" + std::to_string(*y.eval(run)) + "]"));
                 }},
                1);
  }
  const std::string after = w.fresh("g");
  // The block writes its variable back when it ends.
  w.line("observe " + after + " <- " + state + ":", [state, board, after](FormRun& run) {
    // The write-back has no source line of its own, so it rides on this one. It must come before
    // `after` is filled, or `after` would show the board from before the move.
    run.put(state, run.take(board));
    run.put(after, run.take(state));
    return true;
  });
  w.yield_u64(cell_expr(after), 1);
  if (rng.one_in(2)) {
    // Fails for the largest argument, after the move: the move is undone.
    const FormExpr added = w.value(0);
    // Has no value when the inner expression has none or when the sum overflows: an `a` of 2^64 -
    // 1 fails with an added 1 but not with 0.
    w.yield_u64({"(a + " + added.text + ")", [eval = added.eval](const FormRun& run) -> std::optional<std::uint64_t> {
                   const auto v = eval(run);
                   return v ? checked_add(run.a, *v) : std::nullopt;
                 }});
  }
  return w.finish(5, true, state);
}

}  // namespace codegen::testing::forms
