// The families of order: indexes and keys that call a function in
// augmented and field stores, evaluated once, and assignments of several
// values that read every value before they store any and store their
// targets left to right.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "codegen/testing/module_forms_parts.h"

namespace codegen::testing::forms {
namespace {

std::string text(std::uint64_t n) { return std::to_string(n); }

// ---- indexes and keys that call ----------------------------------------------

// tick adds one to its argument's n and yields it: the argument is shared,
// so each call moves the counter `cl`.
constexpr std::string_view kTick =
    "func tick(c Cell) -> (v U64):\n"
    "    c.n += 1\n"
    "    yield v c.n\n";
constexpr std::string_view kTickCall = "(v)<- tick(c: cl)";
// Every collection has room for the counter's last value.
constexpr std::uint64_t kRoom = 8;

std::uint64_t tick(FormRun& run) { return ++run.leaves["cl.n"]; }

// `to op= v` on a leaf already read (`old`), or `to = v`.
bool combine(FormRun& run, const std::string& to, std::string_view op, std::uint64_t old, std::uint64_t v) {
  const auto out = op == "=" ? std::optional(v) : op == "+=" ? checked_add(old, v) : checked_mul(old, v);
  if (out) run.leaves[to] = *out;
  return out.has_value();
}

// `to op= v` with v still to compute: the element is read first, as an
// augmented assignment reads it before its value.
bool augment(FormRun& run, const std::string& to, std::string_view op, const decltype(FormExpr::eval)& eval) {
  const std::uint64_t old = run.leaf(to);
  const auto x = eval(run);
  return x && combine(run, to, op, old, *x);
}

// The U64 map at `path` as the lab prints it: its entries are the leaves
// `path[key]`, keys of one digit.
std::string number_map_text(const FormRun& run, const std::string& path) {
  std::string out = "map[";
  bool first = true;
  for (const auto& [rest, v] : run.take(path)) {
    if (!rest.starts_with("[") || rest.find(']') != rest.size() - 1) continue;
    out += (first ? "" : " ") + rest.substr(1, rest.size() - 2) + ":" + text(v);
    first = false;
  }
  return out + "]";
}

class IndexWriter {
 public:
  IndexWriter(FormWriter& w, std::uint64_t start) : w_(w), next_(start + 1) {}

  // Ticks left for the statements still to come.
  int budget() const { return static_cast<int>(kRoom) - static_cast<int>(next_); }

  // `xs[tick] op= v` on an array of U64; or the value ticks, the index
  // reading the counter: `xs[cl.n] op= tick` reads and writes the element
  // the counter named before, `xs[cl.n] = tick` the one it names after.
  void element() {
    const bool value_ticks = w_.rng().one_in(3);
    const std::string op = op_of(!value_ticks);
    // A value in the element the statement names, so that a product shows.
    const std::string xs = array_of("U64", value_ticks && op != "=" ? next_ - 1 : next_);
    if (value_ticks) {
      w_.line(xs + "[cl.n] " + op + " " + std::string(kTickCall), [xs, op](FormRun& run) {
        if (op == "=") {
          const std::uint64_t v = tick(run);
          return combine(run, xs + "[" + text(run.leaf("cl.n")) + "]", op, 0, v);
        }
        const std::string at = xs + "[" + text(run.leaf("cl.n")) + "]";
        const std::uint64_t old = run.leaf(at);
        return combine(run, at, op, old, tick(run));
      });
    } else {
      const FormExpr v = w_.value(1);
      w_.line(xs + "[" + std::string(kTickCall) + "] " + op + " " + v.text, [xs, op, eval = v.eval](FormRun& run) {
        return augment(run, xs + "[" + text(tick(run)) + "]", op, eval);
      });
    }
    ++next_;
    w_.yield(type_, xs, [xs](const FormRun& run) { return std::optional(list_text(run, xs)); });
  }

  // `m[tick] op= v` on a Map[U64]U64.
  void entry() {
    const std::string m = w_.fresh("m");
    w_.line("var " + m + " Map[U64]U64");
    if (w_.rng().one_in(2)) preset(m + "[" + text(next_) + "]");
    const std::string op = op_of(true);
    const FormExpr v = w_.value(1);
    w_.line(m + "[" + std::string(kTickCall) + "] " + op + " " + v.text, [m, op, eval = v.eval](FormRun& run) {
      return augment(run, m + "[" + text(tick(run)) + "]", op, eval);
    });
    ++next_;
    w_.yield("Map[U64]U64", m, [m](const FormRun& run) { return std::optional(number_map_text(run, m)); });
  }

  // `cs[tick].n = v` or `op= v`, on an array or a map of Cell values.
  void field() {
    std::string cs;
    if (w_.rng().one_in(3)) {
      cs = w_.fresh("mc");
      w_.line("var " + cs + " Map[U64]Cell");
    } else {
      cs = array_of("Cell");
    }
    const std::uint64_t at = next_;
    const bool value_ticks = w_.rng().one_in(4);
    if (value_ticks) {
      w_.line(cs + "[cl.n].n += " + std::string(kTickCall), [cs](FormRun& run) {
        const std::string n = cs + "[" + text(run.leaf("cl.n")) + "].n";
        const std::uint64_t old = run.leaf(n);
        return combine(run, n, "+=", old, tick(run));
      });
    } else {
      const std::string op = op_of(true);
      const FormExpr v = w_.value(1);
      w_.line(cs + "[" + std::string(kTickCall) + "].n " + op + " " + v.text, [cs, op, eval = v.eval](FormRun& run) {
        return augment(run, cs + "[" + text(tick(run)) + "].n", op, eval);
      });
    }
    ++next_;
    // The element it names, and those the counter named before and after.
    for (const std::uint64_t k : {at - 1, at, at + 1}) {
      if (k < kRoom) w_.yield_u64(leaf_expr(cs + "[" + text(k) + "].n"));
    }
  }

  // `g[tick][tick - 1] op= v`: the outer index first, so both name one row
  // and column.
  void grid() {
    const std::string g = w_.fresh("g");
    w_.line("var " + g + " [" + text(kRoom) + "][" + text(kRoom) + "]U64");
    const std::uint64_t at = next_;
    const std::string cell = g + "[" + text(at) + "][" + text(at) + "]";
    if (w_.rng().one_in(2)) preset(cell);
    const std::string op = op_of(true);
    const FormExpr v = w_.value(1);
    w_.line(g + "[" + std::string(kTickCall) + "][" + std::string(kTickCall) + " - 1] " + op + " " + v.text,
            [g, op, eval = v.eval](FormRun& run) {
              const std::uint64_t i = tick(run);
              const std::uint64_t j = tick(run) - 1;
              return augment(run, g + "[" + text(i) + "][" + text(j) + "]", op, eval);
            });
    next_ += 2;
    w_.yield_u64(leaf_expr(cell));
    if (at + 1 < kRoom) w_.yield_u64(leaf_expr(g + "[" + text(at + 1) + "][" + text(at - 1) + "]"));
  }

 private:
  // A new array of kRoom values of `element`, made or fixed; its type is
  // kept for the yield. An array of U64 may start with a value at `at`.
  std::string array_of(const std::string& element, std::uint64_t at = 0) {
    const std::string xs = w_.fresh("xs");
    const bool fixed = w_.rng().one_in(2);
    type_ = fixed ? "[" + text(kRoom) + "]" + element : "[]" + element;
    w_.line(fixed ? "var " + xs + " " + type_ : "var " + xs + " = make(" + type_ + ", " + text(kRoom) + ")",
            [xs](FormRun& run) {
              run.leaves[xs + "#"] = kRoom;
              return true;
            });
    if (element == "U64" && w_.rng().one_in(2)) preset(xs + "[" + text(at) + "]");
    return xs;
  }

  // A value at `at` (an element, an entry or a cell the next store names),
  // so that a product or a store elsewhere shows.
  void preset(const std::string& at) {
    const FormExpr v = w_.value(0);
    w_.line(at + " = " + v.text, [at, eval = v.eval](FormRun& run) {
      const auto x = eval(run);
      return x && combine(run, at, "=", 0, *x);
    });
  }

  // Mostly `+=`; `=` only where `plain_too`.
  std::string op_of(bool plain_too) {
    static constexpr std::array<std::string_view, 4> kOps{"+=", "+=", "*=", "="};
    return std::string(kOps[w_.rng().below(plain_too ? 4 : 3)]);
  }

  FormWriter& w_;
  std::uint64_t next_;  // the value of the next tick
  std::string type_;
};

// ---- assignments of several values ------------------------------------------

constexpr std::string_view kSplit =
    "func split(n U64) -> (half U64, rest U64):\n"
    "    return (half: n / 2, rest: n % 2)\n";

// A place that takes a U64: a field (always with `field`), a variable, an
// element or an entry, declared with `value`; its path.
std::string u64_place(FormWriter& w, const FormExpr& value, bool field = false) {
  switch (field ? 0 : w.rng().below(4)) {
    case 0: {
      const std::string p = w.fresh("p");
      w.line("var " + p + " = Cell{n: " + value.text + "}", put_value(p, {{".n", value}}));
      return p + ".n";
    }
    case 1: {
      const std::string ys = w.fresh("ys");
      w.line("var " + ys + " = []U64{" + value.text + ", " + value.text + "}",
             put_value(ys, {{"#", constant(2)}, {"[0]", value}, {"[1]", value}}));
      return ys + "[" + text(w.rng().below(2)) + "]";
    }
    case 2: {
      const std::string m = w.fresh("m");
      w.line("var " + m + " Map[String]U64");
      const std::string at = m + "[\"k\"]";
      w.line(at + " = " + value.text, put_value(at, {{"", value}}));
      return at;
    }
    default: {
      const std::string q = w.fresh("q");
      w.line("var " + q + " U64 = " + value.text, put_value(q, {{"", value}}));
      return q;
    }
  }
}

// Stores `values` (taken before any store) into `targets`, left to right.
bool store_all(FormRun& run, const std::vector<std::string>& targets, const std::vector<std::uint64_t>& values) {
  for (std::size_t k = 0; k < targets.size(); ++k) run.leaves[targets[k]] = values[k];
  return true;
}

// `h, r, T = (half, rest)<- split(n: e), r + K`: the last value reads r as
// it was before the statement. Or the place first, `T, h, r = r + K, ...`.
// `once_wrong` takes the shape that once stored the old value: a field
// last, given the second output's variable plus one.
void outputs_then_value(FormWriter& w, bool once_wrong) {
  const std::string h = w.fresh("h");
  const std::string r = w.fresh("rs");
  const FormExpr hv = w.value(0);
  const FormExpr rv = w.value(0);
  w.line("var " + h + " U64 = " + hv.text, put_value(h, {{"", hv}}));
  w.line("var " + r + " U64 = " + rv.text, put_value(r, {{"", rv}}));
  const std::string place = u64_place(w, w.value(0), once_wrong);
  const std::string source = !once_wrong && w.rng().one_in(3) ? h : r;
  const std::uint64_t added = !once_wrong && w.rng().one_in(2) ? w.rng().between(2, 5) : 1;
  const FormExpr n = w.value(1);
  const std::string call = "(half, rest)<- split(n: " + n.text + ")";
  const std::string value = source + " + " + text(added);
  const bool place_last = once_wrong || !w.rng().one_in(3);
  w.line(place_last ? h + ", " + r + ", " + place + " = " + call + ", " + value
                    : place + ", " + h + ", " + r + " = " + value + ", " + call,
         [h, r, place, source, added, place_last, eval = n.eval](FormRun& run) {
           const auto x = eval(run);
           const auto sum = checked_add(run.leaf(source), added);
           if (!x || !sum) return false;
           if (place_last) return store_all(run, {h, r, place}, {*x / 2, *x % 2, *sum});
           return store_all(run, {place, h, r}, {*sum, *x / 2, *x % 2});
         });
  for (const std::string& p : {h, r, place}) w.yield_u64(leaf_expr(p));
}

// A Cell stored into an element or an entry is the element itself; a
// statement that changes it through one name and reads it through the
// other reads it as it was: `it.n, w = 9, xs[0]` gives w the old n.
// `once_wrong` stores the change first, as the form that once read it.
void shared_value(FormWriter& w, bool once_wrong) {
  const std::string it = w.fresh("it");
  const FormExpr x = w.value(0);
  w.line("var " + it + " = Cell{n: " + x.text + "}", put_value(it, {{".n", x}}));
  const std::string xs = w.fresh("xs");
  std::string at;
  if (w.rng().one_in(2)) {
    w.line("var " + xs + " = make([]Cell, 2)");
    at = xs + "[" + text(w.rng().below(2)) + "]";
  } else {
    w.line("var " + xs + " Map[String]Cell");
    at = xs + "[\"k\"]";
  }
  // From here on a change through either name shows through both.
  w.line(at + " = " + it, copy_value(at, it));
  const std::string c = w.fresh("w");
  if (w.rng().one_in(2)) {
    w.line("var " + c + " Cell");
  } else {
    w.line("var " + c + " = Cell{n: 1000}", put_value(c, {{".n", constant(1000)}}));
  }
  const FormExpr v = w.value(1);
  // Which name the statement writes through and which it reads through.
  const bool write_it = w.rng().one_in(2);
  const std::string written = (write_it ? it : at) + ".n";
  const std::string read = write_it ? at : it;
  const bool copy_first = !once_wrong && w.rng().one_in(2);
  w.line(copy_first ? c + ", " + written + " = " + read + ", " + v.text
                    : written + ", " + c + " = " + v.text + ", " + read,
         [it, at, c, read, eval = v.eval](FormRun& run) {
           const auto value = eval(run);
           if (!value) return false;
           const Leaves old = run.take(read);
           run.put(c, old);
           run.leaves[it + ".n"] = *value;
           run.leaves[at + ".n"] = *value;
           return true;
         });
  if (w.rng().one_in(2)) {
    // The target took a copy: changing it changes neither name.
    w.line(c + ".n += 1", [c](FormRun& run) { return store_leaf(run, c + ".n", "+=", 1); });
  }
  for (const std::string& p : {c + ".n", it + ".n", at + ".n"}) w.yield_u64(leaf_expr(p));
}

// `k, ys[k] = i, v` stores into ys[i]: a target's index reads the
// variables as the stores before it left them. `ys[k], k = v, i` stores
// into the element k named before.
void index_after_store(FormWriter& w) {
  const std::uint64_t size = 4;
  const std::uint64_t before = w.rng().below(size);
  const std::uint64_t after = (before + 1 + w.rng().below(size - 1)) % size;
  std::string k;
  std::string declaration;
  if (w.rng().one_in(3)) {
    k = w.fresh("c");
    w.line("var " + k + " = Cell{n: " + text(before) + "}", put_value(k, {{".n", constant(before)}}));
    k += ".n";
  } else {
    k = w.fresh("k");
    w.line("var " + k + " U64 = " + text(before), put_value(k, {{"", constant(before)}}));
  }
  const std::string ys = w.fresh("ys");
  const bool map = w.rng().one_in(3);
  w.line(map ? "var " + ys + " Map[U64]U64" : "var " + ys + " = make([]U64, " + text(size) + ")",
         [ys, map](FormRun& run) {
           if (!map) run.leaves[ys + "#"] = size;
           return true;
         });
  const FormExpr v = w.value(1);
  const std::string at = ys + "[" + k + "]";
  const bool index_last = !w.rng().one_in(3);
  w.line(index_last ? k + ", " + at + " = " + text(after) + ", " + v.text
                    : at + ", " + k + " = " + v.text + ", " + text(after),
         [k, ys, after, index_last, eval = v.eval](FormRun& run) {
           const auto x = eval(run);
           if (!x) return false;
           if (index_last) run.leaves[k] = after;
           run.leaves[ys + "[" + text(run.leaf(k)) + "]"] = *x;
           if (!index_last) run.leaves[k] = after;
           return true;
         });
  w.yield_u64(leaf_expr(k));
  for (std::uint64_t i = 0; i < size; ++i) w.yield_u64(leaf_expr(ys + "[" + text(i) + "]"));
}

// `p.n, q = q + 1, p.n + 1`: each value reads the other's old value, also
// where the value is the place plus one.
void crossed_increments(FormWriter& w) {
  const std::string first = u64_place(w, w.value(0));
  const std::string second = u64_place(w, w.value(0));
  w.line(first + ", " + second + " = " + second + " + 1, " + first + " + 1", [first, second](FormRun& run) {
    const auto x = checked_add(run.leaf(second), 1);
    const auto y = checked_add(run.leaf(first), 1);
    return x && y && store_all(run, {first, second}, {*x, *y});
  });
  w.yield_u64(leaf_expr(first));
  w.yield_u64(leaf_expr(second));
}

}  // namespace

OracleEndpoint indexed_stores(Random& rng, const std::string& name, const FormContext&) {
  FormWriter w(rng, name);
  w.preamble(std::string(kTick));
  const std::uint64_t start = rng.below(2);
  w.line("var cl = Cell{n: " + text(start) + "}", put_value("cl", {{".n", constant(start)}}));
  IndexWriter index(w, start);
  const int statements = rng.between(2, 4);
  for (int k = 0; k < statements && index.budget() > 0; ++k) {
    switch (rng.below(index.budget() >= 2 ? 4 : 3)) {
      case 0: index.element(); break;
      case 1: index.entry(); break;
      case 2: index.field(); break;
      default: index.grid(); break;
    }
  }
  // Each call of tick ran once.
  w.yield_u64(leaf_expr("cl.n"));
  return w.finish(3);
}

OracleEndpoint target_order(Random& rng, const std::string& name, const FormContext&) {
  FormWriter w(rng, name);
  w.preamble(std::string(kSplit));
  // First one of the forms that once went wrong, then any.
  const int statements = rng.between(2, 3);
  for (int k = 0; k < statements; ++k) {
    switch (rng.below(k == 0 ? 2 : 4)) {
      case 0: outputs_then_value(w, k == 0); break;
      case 1: shared_value(w, k == 0); break;
      case 2: index_after_store(w); break;
      default: crossed_increments(w); break;
    }
  }
  return w.finish(3);
}

}  // namespace codegen::testing::forms
