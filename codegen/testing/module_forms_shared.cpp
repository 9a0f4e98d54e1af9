// The family of held levels: a Cell, an array or a map read through
// fields, elements and entries, set or never set, handed to a call as its
// object or an argument, given twice, replaced by the callee through
// another path, or stored into an element, an entry or a new value, is the
// value its holder holds. The oracle keeps one leaf per path, so a value
// that several paths reach (an alias) has each change written through all
// of them.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "codegen/testing/module_forms_parts.h"

namespace codegen::testing::forms {
namespace {

std::string text(std::uint64_t n) { return std::to_string(n); }

constexpr std::string_view kHeldFunctions =
    "func two(p Cell, q Cell, v U64):\n"
    "    p.n += v\n"
    "    q.m += v\n"
    "\n"
    "func keepArg(c Cell, d U64):\n"
    "    c.m += d\n"
    "\n"
    "func setN(b Mid, v U64):\n"
    "    b.c.n = v\n"
    "\n"
    "func replace(t Top, p []U64, v U64):\n"
    "    t.xs = []U64{v}\n"
    "\n"
    "func renew(m Map[String]Cell, c Cell, v U64):\n"
    "    m[\"k\"] = Cell{n: v}\n"
    "\n"
    "func renewAt(xs []Cell, c Cell, v U64):\n"
    "    xs[0] = Cell{n: v}\n";

// Every path of `paths` reaches one Cell: `field op= v` through each.
bool store_all(FormRun& run, const std::vector<std::string>& paths, const std::string& field, std::string_view op,
               std::uint64_t v) {
  for (const std::string& p : paths) {
    if (!store_leaf(run, p + field, op, v)) return false;
  }
  return true;
}

// A Cell level, set or never set, in a holder declared here: its path.
// `entry` receives the `m["k"]?` test of a map level, which reads true
// once the level was handed on.
std::string cell_level(FormWriter& w, std::string* entry = nullptr) {
  const std::size_t i = w.rng().below(2);
  switch (w.rng().below(8)) {
    case 0: {
      const std::string t = w.fresh("t");
      w.line("var " + t + " Top");
      return t + ".mid.c";
    }
    case 1: {
      const std::string b = w.fresh("b");
      w.line("var " + b + " Mid");
      return b + ".c";
    }
    case 2: {
      const std::string xs = w.fresh("xs");
      w.line("var " + xs + " = make([]Cell, 2)");
      return xs + "[" + text(i) + "]";
    }
    case 3: {
      const std::string g = w.fresh("g");
      w.line("var " + g + " [2]Cell");
      return g + "[" + text(i) + "]";
    }
    case 4: {
      const std::string m = w.fresh("m");
      w.line("var " + m + " Map[String]Cell");
      if (entry != nullptr) *entry = m + "[\"k\"]?";
      return m + "[\"k\"]";
    }
    case 5: {
      const std::string ts = w.fresh("ts");
      w.line("var " + ts + " = make([]Top, 2)");
      return ts + "[" + text(i) + "].mid.c";
    }
    case 6: {
      const std::string xs = w.fresh("xs");
      const FormExpr x = w.value(1);
      const FormExpr y = w.value(1);
      w.line("var " + xs + " = []Cell{Cell{n: " + x.text + "}, Cell{m: " + y.text + "}}",
             put_value(xs, {{"[0].n", x}, {"[1].m", y}, {"#", constant(2)}}));
      return xs + "[" + text(i) + "]";
    }
    default: {
      const std::string mm = w.fresh("mm");
      w.line("var " + mm + " Map[String]Mid");
      if (entry != nullptr) *entry = mm + "[\"k\"]?";
      return mm + "[\"k\"].c";
    }
  }
}

// A change of the Cell that every path of `paths` reaches, written through
// one or two of them: an argument given twice, the object and an argument,
// an argument that calls a method on the same level.
void change_cell(FormWriter& w, const std::vector<std::string>& paths, int depth = 0) {
  const std::string p = paths[w.rng().below(paths.size())];
  const std::string q = paths[w.rng().below(paths.size())];
  const FormExpr v = w.value(1);
  const auto both = [paths, eval = v.eval](FormRun& run) {
    const auto x = eval(run);
    return x && store_all(run, paths, ".n", "+=", *x) && store_all(run, paths, ".m", "+=", *x);
  };
  switch (w.rng().below(5)) {
    case 0: w.line("two(p: " + p + ", q: " + q + ", v: " + v.text + ")", both, depth); break;
    case 1: w.line(p + ".both(q: " + q + ", v: " + v.text + ")", both, depth); break;
    case 2:
      w.line(
          p + ".keep(d: (o)<- " + q + ".set(d: " + v.text + "))",
          [paths, eval = v.eval](FormRun& run) {
            const auto x = eval(run);
            return x && store_all(run, paths, ".n", "=", *x) && store_all(run, paths, ".m", "+=", *x);
          },
          depth);
      break;
    case 3:
      w.line(
          "keepArg(c: " + p + ", d: (o)<- " + q + ".set(d: " + v.text + "))",
          [paths, eval = v.eval](FormRun& run) {
            const auto x = eval(run);
            return x && store_all(run, paths, ".n", "=", *x) && store_all(run, paths, ".m", "+=", *x);
          },
          depth);
      break;
    default:
      w.line(
          p + ".n += " + v.text,
          [paths, eval = v.eval](FormRun& run) {
            const auto x = eval(run);
            return x && store_all(run, paths, ".n", "+=", *x);
          },
          depth);
      break;
  }
}

void read_cell(FormWriter& w, const std::string& path, int depth = 0) {
  w.yield_u64(leaf_expr(path + ".n"), depth);
  w.yield_u64(leaf_expr(path + ".m"), depth);
}

void read_entry(FormWriter& w, const std::string& entry) {
  if (entry.empty()) return;
  w.yield("Bool", entry, [](const FormRun&) { return std::optional<std::string>("true"); });
}

// One level given twice to a call, or handed on by an inner call.
void given_twice(FormWriter& w) {
  std::string entry;
  const std::string at = cell_level(w, &entry);
  change_cell(w, {at});
  if (w.rng().one_in(2)) change_cell(w, {at});
  read_cell(w, at);
  read_entry(w, entry);
}

// The callee replaces a level that it was also given as another argument:
// the replacement stays.
void replaced(FormWriter& w) {
  const FormExpr v = w.value(1);
  switch (w.rng().below(3)) {
    case 0: {
      std::string t;
      switch (w.rng().below(3)) {
        case 0:
          t = w.fresh("t");
          w.line("var " + t + " Top");
          break;
        case 1:
          t = w.fresh("ts");
          w.line("var " + t + " = make([]Top, 2)");
          t += "[1]";
          break;
        default:
          t = w.fresh("tm");
          w.line("var " + t + " Map[String]Top");
          t += "[\"k\"]";
          break;
      }
      if (w.rng().one_in(2)) {
        const FormExpr x = w.value(1);
        w.line(t + ".xs = []U64{" + x.text + ", 0}", put_value(t + ".xs", {{"#", constant(2)}, {"[0]", x}}));
      }
      const std::string call = w.rng().one_in(2) ? "replace(t: " + t + ", p: " + t + ".xs, v: " + v.text + ")"
                                                 : t + ".swap(p: " + t + ".xs, v: " + v.text + ")";
      w.line(call, [xs = t + ".xs", eval = v.eval](FormRun& run) {
        const auto x = eval(run);
        if (!x) return false;
        run.put(xs, {{"#", 1}, {"[0]", *x}});
        return true;
      });
      w.yield("[]U64", t + ".xs", [xs = t + ".xs"](const FormRun& run) { return std::optional(list_text(run, xs)); });
      return;
    }
    case 1: {
      const std::string m = w.fresh("m");
      w.line("var " + m + " Map[String]Cell");
      if (w.rng().one_in(2)) w.line(m + "[\"k\"] = Cell{m: 1}", put_value(m + "[\"k\"]", {{".m", constant(1)}}));
      const std::string at = m + "[\"k\"]";
      w.line("renew(m: " + m + ", c: " + at + ", v: " + v.text + ")", [at, eval = v.eval](FormRun& run) {
        const auto x = eval(run);
        if (!x) return false;
        run.put(at, {{".n", *x}});
        return true;
      });
      read_cell(w, at);
      return;
    }
    default: {
      const std::string xs = w.fresh("xs");
      w.line("var " + xs + " = make([]Cell, 2)");
      const std::string at = xs + "[0]";
      w.line("renewAt(xs: " + xs + ", c: " + at + ", v: " + v.text + ")", [at, eval = v.eval](FormRun& run) {
        const auto x = eval(run);
        if (!x) return false;
        run.put(at, {{".n", *x}});
        return true;
      });
      read_cell(w, at);
      return;
    }
  }
}

// A level stored into an element, an entry or a new value is that level:
// a change through either path is seen through the other.
void stored(FormWriter& w) {
  std::string entry;
  const std::string from = cell_level(w, &entry);
  std::string to;
  switch (w.rng().below(5)) {
    case 0: {
      const std::string ds = w.fresh("ds");
      w.line("var " + ds + " = make([]Cell, 2)");
      to = ds + "[1]";
      w.line(to + " = " + from, copy_value(to, from));
      break;
    }
    case 1: {
      const std::string dm = w.fresh("dm");
      w.line("var " + dm + " Map[String]Cell");
      to = dm + "[\"j\"]";
      w.line(to + " = " + from, copy_value(to, from));
      break;
    }
    case 2: {
      const std::string bm = w.fresh("bm");
      w.line("var " + bm + " Map[String]Mid");
      to = bm + "[\"j\"].c";
      w.line(bm + "[\"j\"] = Mid{c: " + from + "}", copy_value(to, from));
      break;
    }
    case 3: {
      const std::string lm = w.fresh("lm");
      const std::string none = w.fresh("none");
      w.line("var " + lm + " Map[String][]Cell");
      w.line("var " + none + " []Cell");
      to = lm + "[\"j\"][0]";
      w.line(lm + "[\"j\"] = append(" + none + ", " + from + ")", copy_value(to, from));
      break;
    }
    default: {
      // Into a new value given to a call: the call's change lands in the
      // level.
      const FormExpr v = w.value(1);
      w.line("setN(b: Mid{c: " + from + "}, v: " + v.text + ")", [from, eval = v.eval](FormRun& run) {
        const auto x = eval(run);
        return x && store_leaf(run, from + ".n", "=", *x);
      });
      read_cell(w, from);
      read_entry(w, entry);
      return;
    }
  }
  const int changes = w.rng().between(1, 2);
  for (int k = 0; k < changes; ++k) change_cell(w, {from, to});
  read_cell(w, from);
  read_cell(w, to);
  read_entry(w, entry);
}

// In a mutate block over a map of Cell values in the state: the changes
// through every path are saved when the block ends.
void saved(FormWriter& w, const std::string& state) {
  const std::string hk = w.fresh("hk");
  w.line("mutate " + hk + " <- " + state + ":", copy_value(hk, state));
  const std::string at = hk + "[\"k\"]";
  change_cell(w, {at}, 1);
  read_cell(w, at, 1);
  w.effect([state, hk](FormRun& run) {
    run.put(state, run.take(hk));
    return true;
  });
}

using Group = void (*)(FormWriter&);
constexpr std::array<Group, 3> kGroups{given_twice, replaced, stored};

}  // namespace

OracleEndpoint held_levels(Random& rng, const std::string& name, const FormContext& context) {
  const bool state = context.has_state && rng.one_in(2);
  FormWriter w(rng, name + (state ? "!" : ""));
  w.preamble(std::string(kHeldFunctions));
  const int groups = rng.between(2, 3);
  for (int k = 0; k < groups; ++k) kGroups[rng.below(kGroups.size())](w);
  if (!state) return w.finish(3);
  const std::string field = context.module + ".State.held";
  saved(w, field);
  return w.finish(4, false, field);
}

}  // namespace codegen::testing::forms
