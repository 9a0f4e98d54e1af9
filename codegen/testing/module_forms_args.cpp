// The family of arguments and self-assignment: an argument given a new
// value inside a branch or a loop keeps it for every later read, and a
// variable assigned to itself follows the rules of any assignment: a class
// or array value is copied, and a multiple assignment reads its values
// before it stores a target, also where a value is a target itself, and
// before a later value's call changes what it read, while a store of one
// target into an element shares its value whatever its index calls.
#include <cstddef>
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

// The functions and the class whose calls change what they are given.
constexpr std::string_view kChangers =
    "func tick(c Cell) -> (v U64):\n"
    "    c.n += 1\n"
    "    yield v c.n\n"
    "\n"
    "func setFirst(xs []U64, v U64) -> (r U64):\n"
    "    xs[0] = v\n"
    "    yield r v\n"
    "\n"
    "func putKey(m Map[String]U64, v U64) -> (r U64):\n"
    "    m[\"k\"] = v\n"
    "    yield r v\n"
    "\n"
    "class Counter:\n"
    "    field c Cell\n"
    "    method bump(self) -> (v U64):\n"
    "        self.c.n += 1\n"
    "        yield v self.c.n\n";

// What tick and bump do: the counter at `counted` ("c3.n") grows by 1, and
// so does `k`, which takes the new count; false on an overflow.
bool count_once(FormRun& run, const std::string& counted, const std::string& k) {
  const auto n = checked_add(run.leaf(counted), 1);
  if (!n) return false;
  run.leaves[counted] = *n;
  run.leaves[k] = *n;
  return true;
}

// `target, k = value, (v)<- tick(...)`: the value is read before the call
// counts; with `call_first` the call comes first and the value is read
// after it.
FormAction read_around_call(std::string target, std::string value, std::string counted, std::string k,
                            bool call_first) {
  return [target, value, counted, k, call_first](FormRun& run) {
    const Leaves before = run.take(value);
    if (!count_once(run, counted, k)) return false;
    run.put(target, call_first ? run.take(value) : before);
    return true;
  };
}

// A Cell, an element, an entry, a field, a Counter, a new array holding a
// Cell, an array or a map read as a value of a multiple assignment whose
// other value calls a function or a method that changes it: the target
// takes it as it was read.
void value_before_call(FormWriter& w) {
  const std::string k = w.fresh("k");
  w.line("var " + k + " U64");
  const FormExpr start = w.value(0);
  const bool call_first = w.rng().one_in(4);
  // The statement with the value at `value_text` for the target `target`
  // and the call `call`, in the order drawn.
  const auto statement = [&](const std::string& target, const std::string& value_text, const std::string& call) {
    return call_first ? k + ", " + target + " = " + call + ", " + value_text
                      : target + ", " + k + " = " + value_text + ", " + call;
  };
  const std::string c = w.fresh("c");
  const std::string d = w.fresh("d");
  switch (w.rng().below(8)) {
    case 0:
    case 1: {
      // A variable, or the variable itself as the target.
      const bool itself = w.rng().one_in(2);
      const std::string target = itself ? c : d;
      w.line("var " + c + " = Cell{n: " + start.text + "}", put_value(c, {{".n", start}}));
      if (!itself) w.line("var " + d + " Cell");
      w.line(statement(target, c, "(v)<- tick(c: " + c + ")"), read_around_call(target, c, c + ".n", k, call_first));
      w.yield_u64(leaf_expr(target + ".n"));
      if (!itself) w.yield_u64(leaf_expr(c + ".n"));
      break;
    }
    case 2:
    case 3: {
      // An element or an entry.
      const bool element = w.rng().one_in(2);
      const std::string at = element ? c + "[0]" : c + "[\"k\"]";
      w.line(element ? "var " + c + " = []Cell{Cell{n: " + start.text + "}}"
                     : "var " + c + " = Map[String]Cell{\"k\": Cell{n: " + start.text + "}}",
             put_value(at, {{".n", start}}));
      w.line("var " + d + " Cell");
      w.line(statement(d, at, "(v)<- tick(c: " + at + ")"), read_around_call(d, at, at + ".n", k, call_first));
      w.yield_u64(leaf_expr(d + ".n"));
      w.yield_u64(leaf_expr(at + ".n"));
      break;
    }
    case 4: {
      // A field, or the whole object, that the object's method changes.
      const bool whole = w.rng().one_in(2);
      w.line("var " + c + " = Counter{c: Cell{n: " + start.text + "}}", put_value(c, {{".c.n", start}}));
      w.line("var " + d + (whole ? " Counter" : " Cell"));
      const std::string value = whole ? c : c + ".c";
      w.line(statement(d, value, "(v)<- " + c + ".bump()"), read_around_call(d, value, c + ".c.n", k, call_first));
      w.yield_u64(leaf_expr(d + (whole ? ".c.n" : ".n")));
      w.yield_u64(leaf_expr(c + ".c.n"));
      break;
    }
    case 5: {
      // A new array that holds the Cell itself until it is stored.
      w.line("var " + c + " = Cell{n: " + start.text + "}", put_value(c, {{".n", start}}));
      w.line("var " + d + " []Cell");
      const std::string listed = "[]Cell{" + c + "}";
      w.line(statement(d, listed, "(v)<- tick(c: " + c + ")"), [=](FormRun& run) {
        const Leaves before = run.take(c);
        if (!count_once(run, c + ".n", k)) return false;
        Leaves list{{"#", 1}};
        for (const auto& [rest, v] : call_first ? run.take(c) : before) list["[0]" + rest] = v;
        run.put(d, list);
        return true;
      });
      w.yield_u64(leaf_expr(d + "[0].n"));
      w.yield_u64(leaf_expr(c + ".n"));
      break;
    }
    default: {
      // An array or a map that the function changes.
      const bool array = w.rng().one_in(2);
      const FormExpr v = w.value(0);
      const std::string place = array ? c + "[0]" : c + "[\"k\"]";
      w.line(array ? "var " + c + " = []U64{" + start.text + "}"
                   : "var " + c + " = Map[String]U64{\"k\": " + start.text + "}",
             put_value(c, array ? Parts{{"[0]", start}, {"#", constant(1)}} : Parts{{"[\"k\"]", start}}));
      w.line("var " + d + (array ? " []U64" : " Map[String]U64"));
      const std::string call =
          array ? "(r)<- setFirst(xs: " + c + ", v: " + v.text + ")" : "(r)<- putKey(m: " + c + ", v: " + v.text + ")";
      w.line(statement(d, c, call), [=, eval = v.eval](FormRun& run) {
        const Leaves before = run.take(c);
        const auto x = eval(run);
        if (!x) return false;
        run.leaves[place] = *x;
        run.put(d, call_first ? run.take(c) : before);
        run.leaves[k] = *x;
        return true;
      });
      w.yield_u64(leaf_expr(array ? d + "[0]" : d + "[\"k\"]"));
      w.yield_u64(leaf_expr(place));
      break;
    }
  }
  w.yield_u64(leaf_expr(k));
}

// `at = value` for a store of one target into an element or an entry
// whose index calls tick or bump: the element is the value itself, so a
// change made to the value later shows through it, and the counter moves
// once, before the store. The value is a Cell, a level never set of a
// Counter, or the counter itself as tick counted it.
void store_at_call(FormWriter& w) {
  const std::string c = w.fresh("c");
  const std::uint64_t count = w.rng().below(3);
  w.line("var " + c + " = Counter{c: Cell{n: " + text(count) + "}}", put_value(c, {{".c.n", constant(count)}}));
  const std::string counted = c + ".c";
  const bool by_method = w.rng().one_in(3);
  const std::string index = by_method ? "(v)<- " + c + ".bump()" : "(v)<- tick(c: " + counted + ")";
  // The counter's next value names the element: an array has room for it.
  const bool element = w.rng().one_in(2);
  const std::string holder = w.fresh(element ? "xs" : "m");
  w.line(element ? "var " + holder + " = make([]Cell, " + text(count + 2) + ")" : "var " + holder + " Map[U64]Cell");
  const std::string at = holder + "[" + text(count + 1) + "]";

  std::string value;
  switch (w.rng().below(3)) {
    case 0: {
      value = w.fresh("it");
      const FormExpr start = w.value(0);
      w.line("var " + value + " = Cell{n: " + start.text + "}", put_value(value, {{".n", start}}));
      break;
    }
    case 1: {
      const std::string b = w.fresh("b");
      w.line("var " + b + " Counter");
      value = b + ".c";
      break;
    }
    default: value = counted; break;
  }
  w.line(holder + "[" + index + "] = " + value, [counted, at, value](FormRun& run) {
    const auto n = checked_add(run.leaf(counted + ".n"), 1);
    if (!n) return false;
    run.leaves[counted + ".n"] = *n;
    run.put(at, run.take(value));
    return true;
  });

  // Both paths reach one value from here on.
  const auto set_both = [at, value](FormRun& run, std::uint64_t n) {
    run.leaves[value + ".n"] = n;
    run.leaves[at + ".n"] = n;
  };
  if (w.rng().one_in(2)) {
    const FormExpr v = w.value(1);
    w.line(value + ".n = " + v.text, [set_both, eval = v.eval](FormRun& run) {
      const auto n = eval(run);
      if (n) set_both(run, *n);
      return n.has_value();
    });
  } else {
    const std::string k = w.fresh("k");
    w.line("var " + k + " = (v)<- tick(c: " + value + ")", [set_both, value, k](FormRun& run) {
      const auto n = checked_add(run.leaf(value + ".n"), 1);
      if (!n) return false;
      set_both(run, *n);
      run.leaves[k] = *n;
      return true;
    });
    w.yield_u64(leaf_expr(k));
  }
  w.yield_u64(leaf_expr(at + ".n"));
  w.yield_u64(leaf_expr(value + ".n"));
  if (value != counted) w.yield_u64(leaf_expr(counted + ".n"));
}

}  // namespace

OracleEndpoint arguments_and_self(Random& rng, const std::string& name, const FormContext&) {
  FormWriter w(rng, name);
  // First the argument changed in a block, then any.
  const int statements = rng.between(2, 3);
  bool regrown = false;
  bool changers = false;
  for (int k = 0; k < statements; ++k) {
    const std::size_t form = rng.below(k == 0 ? 1 : 7);
    if (form >= 3 && form <= 5 && !changers) {
      w.preamble(std::string(kChangers));
      changers = true;
    }
    switch (form) {
      case 0: argument_in_block(w); break;
      case 1: self_copy(w); break;
      case 2: root_and_level(w); break;
      case 3:
      case 4: value_before_call(w); break;
      case 5: store_at_call(w); break;
      default:
        if (!regrown) regrown_argument(w);
        regrown = true;
        break;
    }
  }
  return w.finish(3);
}

}  // namespace codegen::testing::forms
