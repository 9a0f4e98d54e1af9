// The family of arguments and self-assignment: an argument given a new
// value inside a branch or a loop keeps it for every later read, and a
// variable assigned to itself follows the rules of any assignment: a class
// or array value is copied, and a multiple assignment reads its values
// before it stores a target, also where a value is a target itself.
#include <cstdint>
#include <string>
#include <utility>

#include "codegen/testing/module_forms_parts.h"

namespace codegen::testing::forms {
namespace {

std::string text(std::uint64_t n) { return std::to_string(n); }

// A function whose composite argument takes new values in a loop: the
// caller's value stays as it was, the function reads the last new one.
constexpr std::string_view kRegrown =
    "func regrown(c Cell, k U64) -> (r U64):\n"
    "    for i in range(k):\n"
    "        c = Cell{n: c.n + 1}\n"
    "    yield r c.n\n";

std::uint64_t& argument(FormRun& run, bool first) { return first ? run.a : run.b; }
std::uint64_t argument(const FormRun& run, bool first) { return first ? run.a : run.b; }

// `if a > K:` / `    a += v`, or the same in a loop of K rounds; then the
// argument is read after the block.
void argument_in_block(FormWriter& w) {
  const bool first = w.rng().one_in(2);
  const std::string name = first ? "a" : "b";
  const FormExpr v = w.value(0);
  const bool add = w.rng().one_in(2);
  const std::string change = add ? name + " += " + v.text : name + " = " + v.text;
  const auto apply = [first, add, eval = v.eval](FormRun& run) {
    const auto x = eval(run);
    if (!x) return false;
    const auto out = add ? checked_add(argument(run, first), *x) : x;
    if (!out) return false;
    argument(run, first) = *out;
    return true;
  };
  if (w.rng().one_in(2)) {
    const std::uint64_t bound = w.rng().below(8);
    w.line("if " + name + " > " + text(bound) + ":", {});
    w.line(
        change, [first, bound, apply](FormRun& run) { return argument(run, first) <= bound || apply(run); }, 1);
  } else {
    const std::uint64_t rounds = w.rng().between(1, 3);
    const std::string i = w.fresh("i");
    w.line("for " + i + " in range(" + text(rounds) + "):", {});
    w.line(
        change,
        [rounds, apply](FormRun& run) {
          for (std::uint64_t k = 0; k < rounds; ++k) {
            if (!apply(run)) return false;
          }
          return true;
        },
        1);
  }
  w.yield_u64({name, [first](const FormRun& run) { return std::optional(argument(run, first)); }});
}

// `xs[0] = x` shares the element with x; `x = x` gives x a copy of its own,
// so the change after it leaves the element as it was.
void self_copy(FormWriter& w) {
  const std::string x = w.fresh("x");
  const FormExpr start = w.value(0);
  w.line("var " + x + " = Cell{n: " + start.text + "}", put_value(x, {{".n", start}}));
  const std::string xs = w.fresh("xs");
  w.line("var " + xs + " = make([]Cell, 1)");
  const std::string at = xs + "[0]";
  w.line(at + " = " + x, copy_value(at, x));
  w.line(x + " = " + x);
  const FormExpr v = w.value(1);
  w.line(x + ".n = " + v.text, [x, eval = v.eval](FormRun& run) {
    const auto n = eval(run);
    if (n) run.leaves[x + ".n"] = *n;
    return n.has_value();
  });
  w.yield_u64(leaf_expr(at + ".n"));
  w.yield_u64(leaf_expr(x + ".n"));
}

// A multiple assignment to a variable and to a level inside it, or to one
// variable twice: every value is read first (`c` as it was), then the
// targets are stored left to right.
void root_and_level(FormWriter& w) {
  const FormExpr v = w.value(0);
  switch (w.rng().below(4)) {
    case 0: {
      // `c.n, c = v, c` or `c.n, c = v, d`: c ends as the value read.
      const std::string c = w.fresh("c");
      const std::string d = w.fresh("d");
      const FormExpr cn = w.value(0);
      const FormExpr dn = w.value(0);
      w.line("var " + c + " = Cell{n: " + cn.text + "}", put_value(c, {{".n", cn}}));
      w.line("var " + d + " = Cell{n: " + dn.text + "}", put_value(d, {{".n", dn}}));
      const std::string source = w.rng().one_in(2) ? c : d;
      w.line(c + ".n, " + c + " = " + v.text + ", " + source, [c, source, eval = v.eval](FormRun& run) {
        const auto n = eval(run);
        if (!n) return false;
        const Leaves old = run.take(source);
        run.leaves[c + ".n"] = *n;
        run.put(c, old);
        return true;
      });
      w.yield_u64(leaf_expr(c + ".n"));
      w.yield_u64(leaf_expr(d + ".n"));
      break;
    }
    case 1: {
      // `c, c.n = c, v`: the copy first, then the field of the copy.
      const std::string c = w.fresh("c");
      const FormExpr cn = w.value(0);
      w.line("var " + c + " = Cell{n: " + cn.text + "}", put_value(c, {{".n", cn}}));
      w.line(c + ", " + c + ".n = " + c + ", " + v.text, [c, eval = v.eval](FormRun& run) {
        const auto n = eval(run);
        if (n) run.leaves[c + ".n"] = *n;
        return n.has_value();
      });
      w.yield_u64(leaf_expr(c + ".n"));
      break;
    }
    case 2: {
      // `ys[0], ys = v, ys`: the array as it was comes back.
      const std::string ys = w.fresh("ys");
      const FormExpr y0 = w.value(0);
      w.line("var " + ys + " = []U64{" + y0.text + ", 0}", put_value(ys, {{"[0]", y0}, {"[1]", constant(0)}}));
      w.line(ys + "[0], " + ys + " = " + v.text + ", " + ys, {});
      w.yield_u64(leaf_expr(ys + "[0]"));
      w.yield_u64(leaf_expr(ys + "[1]"));
      break;
    }
    default: {
      // `q, q = v, q`: the second store puts back the value read first.
      const std::string q = w.fresh("q");
      const FormExpr start = w.value(0);
      w.line("var " + q + " U64 = " + start.text, put_value(q, {{"", start}}));
      w.line(q + ", " + q + " = " + v.text + ", " + q, [eval = v.eval](FormRun& run) { return eval(run).has_value(); });
      w.yield_u64(leaf_expr(q));
      break;
    }
  }
}

// A composite argument given new values in a loop: the function reads
// the last, the caller's value stays.
void regrown_argument(FormWriter& w) {
  w.preamble(std::string(kRegrown));
  const std::string x = w.fresh("x");
  const FormExpr start = w.value(0);
  w.line("var " + x + " = Cell{n: " + start.text + "}", put_value(x, {{".n", start}}));
  const std::uint64_t rounds = w.rng().between(1, 3);
  const std::string r = w.fresh("got");
  w.line("var " + r + " = (r)<- regrown(c: " + x + ", k: " + text(rounds) + ")", [x, r, rounds](FormRun& run) {
    const auto n = checked_add(run.leaf(x + ".n"), rounds);
    if (n) run.leaves[r] = *n;
    return n.has_value();
  });
  w.yield_u64(leaf_expr(r));
  w.yield_u64(leaf_expr(x + ".n"));
}

}  // namespace

OracleEndpoint arguments_and_self(Random& rng, const std::string& name, const FormContext&) {
  FormWriter w(rng, name);
  // First the argument changed in a block, then any.
  const int statements = rng.between(2, 3);
  bool regrown = false;
  for (int k = 0; k < statements; ++k) {
    switch (rng.below(k == 0 ? 1 : 4)) {
      case 0: argument_in_block(w); break;
      case 1: self_copy(w); break;
      case 2: root_and_level(w); break;
      default:
        if (!regrown) regrown_argument(w);
        regrown = true;
        break;
    }
  }
  return w.finish(3);
}

}  // namespace codegen::testing::forms
