// The families of calls: arrays and maps that a method yields, taken by the
// caller and changed, and method calls and call arguments on values read
// through fields, elements and entries that may never have been set.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "codegen/testing/module_forms_parts.h"

namespace codegen::testing::forms {
namespace {

std::string text(std::uint64_t n) { return std::to_string(n); }

// ---- arrays and maps that a method yields ------------------------------------

// The kinds of composite output: []U64, [2]U64, Map[String]U64.
enum class Shape { List, Fixed, Map };

struct Output {
  std::string name;
  std::string type;
};

// A method of class Bag (fields tags []U64 and n U64) with a parameter v:
// what it does to a call, given the path of the object and v, writing its
// k-th output at `to[k]`; false when the call fails.
using MethodRun =
    std::function<bool(FormRun&, const std::string& self, std::uint64_t v, const std::vector<std::string>& to)>;

struct Method {
  std::string name;
  Shape shape = Shape::List;
  std::vector<Output> outputs;  // the composite first, then k if any
  MethodRun run;
};

// One way to give the composite output its value: the lines of the method
// body and what they do, given the object's path, v and the output's path.
struct Producer {
  std::vector<std::string> lines;
  std::function<bool(FormRun&, const std::string& self, std::uint64_t v, const std::string& to)> run;
};

Producer list_producer(FormWriter& w, const std::string& out) {
  const std::uint64_t c = w.rng().between(1, 9);
  switch (w.rng().below(5)) {
    case 0:
      return {{"yield " + out + " self.tags"},
              [](FormRun& run, const std::string& self, std::uint64_t, const std::string& to) {
                run.put(to, run.take(self + ".tags"));
                return true;
              }};
    case 1:
      return {{"yield " + out + " []U64{v, " + text(c) + "}"},
              [c](FormRun& run, const std::string&, std::uint64_t v, const std::string& to) {
                run.put(to, {{"#", 2}, {"[0]", v}, {"[1]", c}});
                return true;
              }};
    case 2: {
      const std::string t = w.fresh("t");
      return {{"var " + t + " = make([]U64, 2)", t + "[1] = v", "yield " + out + " " + t},
              [](FormRun& run, const std::string&, std::uint64_t v, const std::string& to) {
                run.put(to, {{"#", 2}, {"[1]", v}});
                return true;
              }};
    }
    case 3: {
      const std::string t = w.fresh("t");
      return {{"var " + t + " = self.tags", t + " = append(" + t + ", v)", "yield " + out + " " + t},
              [](FormRun& run, const std::string& self, std::uint64_t v, const std::string& to) {
                Leaves grown = run.take(self + ".tags");
                const std::uint64_t size = grown["#"];
                grown["[" + text(size) + "]"] = v;
                grown["#"] = size + 1;
                run.put(to, grown);
                return true;
              }};
    }
    default:
      // The output is the array as it was at the yield.
      return {{"yield " + out + " self.tags", "self.tags = append(self.tags, v)"},
              [](FormRun& run, const std::string& self, std::uint64_t v, const std::string& to) {
                run.put(to, run.take(self + ".tags"));
                const std::uint64_t size = run.leaf(self + ".tags#");
                run.leaves[self + ".tags[" + text(size) + "]"] = v;
                run.leaves[self + ".tags#"] = size + 1;
                return true;
              }};
  }
}

Producer fixed_producer(FormWriter& w, const std::string& out) {
  const std::uint64_t c = w.rng().between(1, 9);
  if (w.rng().one_in(2)) {
    return {{"yield " + out + " [2]U64{" + text(c) + ", v}"},
            [c](FormRun& run, const std::string&, std::uint64_t v, const std::string& to) {
              run.put(to, {{"#", 2}, {"[0]", c}, {"[1]", v}});
              return true;
            }};
  }
  const std::string t = w.fresh("t");
  return {{"var " + t + " [2]U64", t + "[0] = v", "yield " + out + " " + t},
          [](FormRun& run, const std::string&, std::uint64_t v, const std::string& to) {
            run.put(to, {{"#", 2}, {"[0]", v}});
            return true;
          }};
}

Producer map_producer(FormWriter& w, const std::string& out) {
  const std::string t = w.fresh("t");
  const bool with_n = w.rng().one_in(2);
  std::vector<std::string> lines{"var " + t + " Map[String]U64", t + "[\"a\"] = v"};
  if (with_n) lines.push_back(t + "[\"b\"] = self.n");
  lines.push_back("yield " + out + " " + t);
  return {lines, [with_n](FormRun& run, const std::string& self, std::uint64_t v, const std::string& to) {
            Leaves value{{"[\"a\"]", v}};
            if (with_n) value["[\"b\"]"] = run.leaf(self + ".n");
            run.put(to, value);
            return true;
          }};
}

Producer producer(FormWriter& w, Shape shape, const std::string& out) {
  switch (shape) {
    case Shape::List: return list_producer(w, out);
    case Shape::Fixed: return fixed_producer(w, out);
    default: return map_producer(w, out);
  }
}

// Writes the method into `klass` and gives its model. Its body sets the
// composite output at its end, beside a second output k, or before a
// `return` that does not list it.
Method bag_method(FormWriter& w, std::string& klass) {
  Method m;
  m.name = w.fresh("o");
  m.shape = static_cast<Shape>(w.rng().below(3));
  static constexpr std::array<std::string_view, 3> kNames{"ts", "fs", "ms"};
  static constexpr std::array<std::string_view, 3> kTypes{"[]U64", "[2]U64", "Map[String]U64"};
  const auto shape = static_cast<std::size_t>(m.shape);
  m.outputs.push_back({std::string(kNames[shape]), std::string(kTypes[shape])});
  const bool second = w.rng().one_in(2);
  if (second) m.outputs.push_back({"k", "U64"});
  std::string results;
  for (const Output& o : m.outputs) results += (results.empty() ? "" : ", ") + o.name + " " + o.type;
  klass += "    method " + m.name + "(self, v U64) -> (" + results + "):\n";
  const auto body = [&klass](const std::vector<std::string>& lines, int depth) {
    for (const std::string& l : lines) klass += std::string(static_cast<std::size_t>(8 + 4 * depth), ' ') + l + "\n";
  };

  const std::string out = m.outputs[0].name;
  const Producer first = producer(w, m.shape, out);
  const std::uint64_t c = w.rng().between(1, 9);
  switch (second ? w.rng().below(3) : 3 + w.rng().below(2)) {
    case 0:
    case 1: {
      // k set before or after the composite.
      const bool k_first = w.rng().one_in(2);
      const std::string k = "yield k (v + " + text(c) + ")";
      if (k_first) body({k}, 0);
      body(first.lines, 0);
      if (!k_first) body({k}, 0);
      m.run = [first, c](FormRun& run, const std::string& self, std::uint64_t v, const std::vector<std::string>& to) {
        const auto k = checked_add(v, c);
        if (!k || !first.run(run, self, v, to[0])) return false;
        run.leaves[to[1]] = *k;
        return true;
      };
      break;
    }
    case 2: {
      // A return that lists k alone, or none, after the composite.
      body(first.lines, 0);
      body({"if v > " + text(c) + ":"}, 0);
      const bool lists = w.rng().one_in(2);
      body({lists ? "return (k: v)" : "return"}, 1);
      body({"yield k " + text(c)}, 0);
      m.run = [first, c, lists](FormRun& run, const std::string& self, std::uint64_t v,
                                const std::vector<std::string>& to) {
        if (!first.run(run, self, v, to[0])) return false;
        run.leaves[to[1]] = v > c ? (lists ? v : 0) : c;
        return true;
      };
      break;
    }
    case 3:
      body(first.lines, 0);
      m.run = [first](FormRun& run, const std::string& self, std::uint64_t v, const std::vector<std::string>& to) {
        return first.run(run, self, v, to[0]);
      };
      break;
    default: {
      // Set, then set again unless a bare return leaves first.
      const Producer then = producer(w, m.shape, out);
      body(first.lines, 0);
      body({"if v > " + text(c) + ":"}, 0);
      body({"return"}, 1);
      body(then.lines, 0);
      m.run = [first, then, c](FormRun& run, const std::string& self, std::uint64_t v,
                               const std::vector<std::string>& to) {
        if (!first.run(run, self, v, to[0])) return false;
        return v > c || then.run(run, self, v, to[0]);
      };
      break;
    }
  }
  return m;
}

FormPrinter print_composite(Shape shape, const std::string& path) {
  if (shape == Shape::Map) return [path](const FormRun& run) { return std::optional(map_text(run, path)); };
  return [path](const FormRun& run) { return std::optional(list_text(run, path)); };
}

// A change of the value the caller got: it is the caller's own.
void change_output(FormWriter& w, Shape shape, const std::string& t) {
  const FormExpr v = w.value(1);
  switch (shape) {
    case Shape::List:
      if (w.rng().one_in(2)) {
        append_leaf(w, t);
        return;
      }
      [[fallthrough]];
    case Shape::Fixed: {
      const std::string at = shape == Shape::List ? "[0]" : "[1]";
      w.line(t + at + " = " + v.text, [path = t + at, eval = v.eval](FormRun& run) {
        const auto x = eval(run);
        return x && store_leaf(run, path, "=", *x);
      });
      return;
    }
    case Shape::Map:
      w.line(t + "[\"c\"] = " + v.text, [path = t + "[\"c\"]", eval = v.eval](FormRun& run) {
        const auto x = eval(run);
        return x && store_leaf(run, path, "=", *x);
      });
      return;
  }
}

// Calls the method on `bag` and reads what it gave.
void call_method(FormWriter& w, const Method& m) {
  const FormExpr v = w.value(1);
  std::string outs;
  for (const Output& o : m.outputs) outs += (outs.empty() ? "" : ", ") + o.name;
  const std::string call = "(" + outs + ")<- bag." + m.name + "(v: " + v.text + ")";
  std::vector<std::string> to;
  for (std::size_t k = 0; k < m.outputs.size(); ++k) to.push_back(w.fresh("t"));
  const FormAction action = [run = m.run, eval = v.eval, to](FormRun& r) {
    const auto x = eval(r);
    return x && run(r, "bag", *x, to);
  };
  const std::string& type = m.outputs[0].type;
  if (m.outputs.size() == 1 && w.rng().one_in(4)) {
    // Straight into an output.
    w.effect(action);
    w.yield(type, call, print_composite(m.shape, to[0]));
    return;
  }
  std::string names;
  for (const std::string& t : to) names += (names.empty() ? "" : ", ") + t;
  if (w.rng().one_in(3)) {
    // Into variables declared before.
    for (std::size_t k = 0; k < to.size(); ++k) w.line("var " + to[k] + " " + m.outputs[k].type);
    w.line(names + " = " + call, action);
  } else {
    w.line("var " + names + " = " + call, action);
  }
  if (w.rng().below(3) != 0) change_output(w, m.shape, to[0]);
  w.yield(type, to[0], print_composite(m.shape, to[0]));
  if (to.size() > 1) w.yield("U64", to[1], print_leaf(to[1]));
}

// ---- method calls and call arguments on levels never set --------------------

constexpr std::array<std::string_view, 2> kKeys{"\"k\"", "\"j\""};

// A call that changes the Leaf at `leaf` (a text that reads it), later read
// back.
void call_on_leaf(FormWriter& w, const std::string& leaf, int depth) {
  const std::string n = leaf + ".n";
  const auto add = [n](const FormExpr& v) {
    return [n, eval = v.eval](FormRun& run) {
      const auto x = eval(run);
      return x && store_leaf(run, n, "+=", *x);
    };
  };
  switch (w.rng().below(4)) {
    case 0: w.line(leaf + ".bump()", add(constant(1)), depth); break;
    case 1: {
      const FormExpr v = w.value(1);
      w.line("addTo(it: " + leaf + ", v: " + v.text + ")", add(v), depth);
      break;
    }
    case 2: {
      const FormExpr v = w.value(1);
      w.line("(old)<- " + leaf + ".add(v: " + v.text + ")", add(v), depth);
      break;
    }
    default: {
      // The output is the value before the change.
      const FormExpr v = w.value(1);
      const std::string old = w.fresh("old");
      w.line(
          "var " + old + " = (old)<- " + leaf + ".add(v: " + v.text + ")",
          [n, old, eval = v.eval](FormRun& run) {
            const auto x = eval(run);
            if (!x) return false;
            run.leaves[old] = run.leaf(n);
            return store_leaf(run, n, "+=", *x);
          },
          depth);
      w.yield_u64(leaf_expr(old), depth);
      break;
    }
  }
}

// A call on the Mid at `mid`: through its own method, which calls on
// self.leaf, or on its leaf.
void call_on_mid(FormWriter& w, const std::string& mid, int depth) {
  const std::string n = mid + ".leaf.n";
  switch (w.rng().below(3)) {
    case 0:
      w.line(
          mid + ".bumpLeaf()", [n](FormRun& run) { return store_leaf(run, n, "+=", 1); }, depth);
      break;
    case 1: {
      const FormExpr v = w.value(1);
      w.line(
          mid + ".feed(v: " + v.text + ")",
          [n, eval = v.eval](FormRun& run) {
            const auto x = eval(run);
            return x && store_leaf(run, n, "+=", *x);
          },
          depth);
      break;
    }
    default: call_on_leaf(w, mid + ".leaf", depth); break;
  }
}

// `Leaf{n: x}`, its leaf added to `parts` below `below`.
std::string made_leaf(FormWriter& w, Parts& parts, const std::string& below = "") {
  const FormExpr x = w.value(1);
  parts.emplace_back(below + ".n", x);
  return "Leaf{n: " + x.text + "}";
}

// A holder of Leaf or Mid values, set or never set, its calls and reads.
void holder(FormWriter& w) {
  const std::size_t size = w.rng().between(2, 3);
  const auto index = [&] { return "[" + text(w.rng().below(size)) + "]"; };
  std::vector<std::string> reads;
  switch (w.rng().below(5)) {
    case 0: {
      const std::string m = w.fresh("m");
      if (w.rng().one_in(3)) {
        Parts parts;
        const std::string leaf = made_leaf(w, parts, ".leaf");
        w.line("var " + m + " = Mid{leaf: " + leaf + "}", put_value(m, parts));
      } else {
        w.line("var " + m + " Mid");
      }
      call_on_mid(w, m, 0);
      if (w.rng().one_in(2)) call_on_mid(w, m, 0);
      reads.push_back(m + ".leaf.n");
      break;
    }
    case 1: {
      const std::string xs = w.fresh("xs");
      switch (w.rng().below(3)) {
        case 0: w.line("var " + xs + " = make([]Leaf, " + text(size) + ")"); break;
        case 1: w.line("var " + xs + " [" + text(size) + "]Leaf"); break;
        default: {
          Parts parts;
          std::string items;
          for (std::size_t k = 0; k < size; ++k)
            items += (k == 0 ? "" : ", ") + made_leaf(w, parts, "[" + text(k) + "]");
          w.line("var " + xs + " = []Leaf{" + items + "}", put_value(xs, parts));
          break;
        }
      }
      const std::string at = xs + index();
      call_on_leaf(w, at, 0);
      const std::string other = xs + index();
      if (w.rng().one_in(2)) call_on_leaf(w, other, 0);
      reads.push_back(at + ".n");
      reads.push_back(other + ".n");
      break;
    }
    case 2: {
      const std::string g = w.fresh("g");
      w.line(w.rng().one_in(2) ? "var " + g + " [" + text(size) + "]Mid"
                               : "var " + g + " = make([]Mid, " + text(size) + ")");
      const std::string at = g + index();
      call_on_mid(w, at, 0);
      if (w.rng().one_in(2)) call_on_mid(w, at, 0);
      reads.push_back(at + ".leaf.n");
      break;
    }
    case 3: {
      const std::string ms = w.fresh("ms");
      w.line("var " + ms + " Map[String]Leaf");
      const std::string at = ms + "[" + std::string(w.rng().pick(kKeys)) + "]";
      if (w.rng().one_in(3)) {
        Parts parts;
        const std::string leaf = made_leaf(w, parts);
        w.line(at + " = " + leaf, put_value(at, parts));
      }
      call_on_leaf(w, at, 0);
      reads.push_back(at + ".n");
      reads.push_back(ms + "[" + std::string(w.rng().pick(kKeys)) + "].n");
      break;
    }
    default: {
      const std::string mm = w.fresh("mm");
      w.line("var " + mm + " Map[String]Mid");
      const std::string at = mm + "[" + std::string(w.rng().pick(kKeys)) + "]";
      call_on_mid(w, at, 0);
      reads.push_back(at + ".leaf.n");
      break;
    }
  }
  for (const std::string& r : reads) w.yield_u64(leaf_expr(r));
}

// In a mutate block over a map of Leaf values in the state: the change is
// saved when the block ends, and the next call sees it.
void state_entries(FormWriter& w, const std::string& state) {
  const std::string bk = w.fresh("bk");
  w.line("mutate " + bk + " <- " + state + ":", copy_value(bk, state));
  const std::string at = bk + "[" + std::string(w.rng().pick(kKeys)) + "]";
  call_on_leaf(w, at, 1);
  w.yield_u64(leaf_expr(at + ".n"), 1);
  // The block writes its variable back when it ends.
  w.effect([state, bk](FormRun& run) {
    run.put(state, run.take(bk));
    return true;
  });
}

}  // namespace

OracleEndpoint method_outputs(Random& rng, const std::string& name, const FormContext&) {
  FormWriter w(rng, name);
  std::string klass = "class Bag:\n    field tags []U64\n    field n U64\n";
  std::vector<Method> methods;
  const int count = rng.between(2, 3);
  for (int k = 0; k < count; ++k) methods.push_back(bag_method(w, klass));
  w.preamble(klass);

  const FormExpr x = w.value(1);
  Parts parts{{".tags#", constant(1)}, {".tags[0]", x}};
  std::string tags = x.text;
  if (rng.one_in(2)) {
    const FormExpr y = w.value(1);
    parts = {{".tags#", constant(2)}, {".tags[0]", x}, {".tags[1]", y}};
    tags += ", " + y.text;
  }
  const FormExpr n = w.value(1);
  parts.emplace_back(".n", n);
  w.line("var bag = Bag{tags: []U64{" + tags + "}, n: " + n.text + "}", put_value("bag", parts));
  const int calls = rng.between(2, 4);
  for (int k = 0; k < calls; ++k) call_method(w, methods[rng.below(methods.size())]);
  // The object keeps its own array whatever the caller did to its outputs.
  w.yield("[]U64", "bag.tags", [](const FormRun& run) { return std::optional(list_text(run, "bag.tags")); });
  return w.finish(3);
}

OracleEndpoint calls_on_levels(Random& rng, const std::string& name, const FormContext& context) {
  const bool state = context.has_state && rng.one_in(2);
  FormWriter w(rng, name + (state ? "!" : ""));
  const int holders = rng.between(1, 3);
  for (int k = 0; k < holders; ++k) holder(w);
  if (!state) return w.finish(3);
  const std::string field = context.module + ".State.byKey";
  state_entries(w, field);
  // Fails for the largest argument, after the block: nothing is saved.
  const FormExpr added = w.value(0);
  w.yield_u64({"(a + " + added.text + ")", [eval = added.eval](const FormRun& run) -> std::optional<std::uint64_t> {
                 const auto v = eval(run);
                 return v ? checked_add(run.a, *v) : std::nullopt;
               }});
  return w.finish(5, true, field);
}

}  // namespace codegen::testing::forms
