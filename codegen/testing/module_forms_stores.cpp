// The families of stores: writes through levels never set, and values bound
// to variables, yielded, stored into fields or appended to, then changed.
// Their leaves are plain U64 texts, read back in outputs.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "codegen/testing/module_forms_parts.h"

namespace codegen::testing::forms {
namespace {

using Reads = std::vector<FormExpr>;

// Writes random programs as source text, each line that has an effect paired with an action that
// applies the same effect to a FormRun. The two entry points at the end hand groups() a table of
// functions, and groups() runs two to four picks from it, repeats allowed, on one FormWriter and
// one list of postponed reads. A picked function declares its variables under names from fresh(),
// writes its stores, and passes the leaves to observe to read(). Postponed reads are yielded once
// the last group is written. Text and action are built side by side, so a change to one needs the
// same change in the other.
constexpr std::array<std::string_view, 3> kKeys{"\"k\"", "\"j\"", "\"x\""};

// The quotes are part of the key, so one string serves both the source text and the leaf path, as
// in `m["k"].n`. Two draws may give the same key, and callers must allow for that.
std::string key(FormWriter& w) { return std::string(w.rng().pick(kKeys)); }
std::string text(int n) { return std::to_string(n); }

// `path = v` or `path += v`, a leaf that later values may read.
void write_leaf(FormWriter& w, const std::string& path, int depth = 0) {
  // The operator is drawn once and goes into both the text and the action, so the two can't
  // disagree on `=` or `+=`.
  const std::string op(w.store_op());
  const FormExpr v = w.value(1);
  w.line(
      path + " " + op + " " + v.text,
      [path, op, eval = v.eval](FormRun& run) {
        // An operand without a value ends the action with false before the store, so the leaf
        // stays as it was.
        const auto x = eval(run);
        return x && store_leaf(run, path, op, *x);
      },
      depth);
  // This comes after the operand was drawn, so a first store can't offer its own path to its own
  // operand.
  w.readable(path);
}

// A list's element count is a leaf of its own, at the path followed by `#`: the text `len(row)`
// goes with the leaf `row#`.
FormExpr length(const std::string& path) { return leaf_expr(path + "#", "len(" + path + ")"); }

// Into an output now, or at the end of the body, after everything else.
void read(FormWriter& w, Reads& later, FormExpr e) {
  if (w.rng().one_in(2)) {
    w.yield_u64(e);
  } else {
    // What is kept is the expression, not a value. groups() yields it after the last group, so it
    // shows the leaf with later stores included.
    later.push_back(std::move(e));
  }
}

// ---- stores through levels that may never have been set ---------------------

void field_of_field(FormWriter& w, Reads& later) {
  const std::string o = w.fresh("o");
  const std::string n = o + ".inner.n";
  // Three starting states: the whole Outer set at once, only its inner level set, or nothing set,
  // so that the store below has to go through a level never written.
  switch (w.rng().below(3)) {
    case 0: {
      const FormExpr x = w.value(1);
      w.line("var " + o + " = Outer{inner: Inner{n: " + x.text + "}}", put_value(o, {{".inner.n", x}}));
      break;
    }
    case 1: {
      w.line("var " + o + " Outer");
      const FormExpr x = w.value(1);
      w.line(o + ".inner = Inner{n: " + x.text + "}", put_value(o + ".inner", {{".n", x}}));
      break;
    }
    default: w.line("var " + o + " Outer"); break;
  }
  if (w.rng().one_in(3)) {
    // Through self: the method adds to self.inner.n.
    const FormExpr v = w.value(1);
    // The source names only o, while the action names the leaf that the method reaches. With n at
    // 3 and an argument of 7, the leaf becomes 10.
    w.line(o + ".put(v: " + v.text + ")", [n, eval = v.eval](FormRun& run) {
      const auto x = eval(run);
      return x && store_leaf(run, n, "+=", *x);
    });
    // write_leaf does this for its own stores; the method call goes past it, so the path is
    // registered here.
    w.readable(n);
  } else {
    write_leaf(w, n);
  }
  read(w, later, leaf_expr(n));
}

void field_of_entry(FormWriter& w, Reads& later) {
  const std::string m = w.fresh("m");
  const bool outer = w.rng().one_in(3);
  // The flag decides the map's type, the literal and this suffix together. They must agree,
  // because `.inner.n` belongs to an Outer and `.n` to an Inner.
  const std::string field = outer ? ".inner.n" : ".n";
  w.line("var " + m + (outer ? " Map[String]Outer" : " Map[String]Inner"));
  const std::string entry = m + "[" + key(w) + "]";
  if (w.rng().one_in(3)) {
    const FormExpr x = w.value(1);
    w.line(entry + " = " + (outer ? "Outer{inner: Inner{n: " + x.text + "}}" : "Inner{n: " + x.text + "}"),
           put_value(entry, {{field, x}}));
  }
  write_leaf(w, entry + field);
  read(w, later, leaf_expr(entry + field));
  if (w.rng().one_in(2)) {
    // Another key, written or not.
    const std::string other = m + "[" + key(w) + "]" + field;
    // Without this write, the read below may ask for an entry that was never set. The key may also
    // equal the first one, and then this is a second store to the same leaf.
    if (w.rng().one_in(2)) write_leaf(w, other);
    read(w, later, leaf_expr(other));
  }
}

void append_to_field(FormWriter& w, Reads& later) {
  std::string holder;
  if (w.rng().one_in(2)) {
    holder = w.fresh("o");
    w.line("var " + holder + " Outer");
    // From here on holder is the path of an Inner rather than a variable's name, so the code below
    // treats both branches alike.
    holder += ".inner";
  } else {
    holder = w.fresh("m");
    w.line("var " + holder + " Map[String]Inner");
    holder += "[" + key(w) + "]";
  }
  if (w.rng().one_in(3)) {
    const FormExpr x = w.value(1);
    const FormExpr y = w.value(1);
    // The list needs a leaf for its count as well as one for its element, since length() reads
    // only the count.
    w.line(holder + " = Inner{n: " + x.text + ", tags: []U64{" + y.text + "}}",
           put_value(holder, {{".n", x}, {".tags#", constant(1)}, {".tags[0]", y}}));
  }
  const int appends = w.rng().between(1, 2);
  for (int k = 0; k < appends; ++k) append_leaf(w, holder + ".tags");
  read(w, later, length(holder + ".tags"));
}

void grid(FormWriter& w, Reads& later) {
  const std::string g = w.fresh("g");
  const int rows = w.rng().between(2, 3);
  const int cols = w.rng().between(2, 3);
  w.line("var " + g + " [" + text(rows) + "][" + text(cols) + "]U64");
  const auto cell = [&](int i, int j) { return g + "[" + text(i) + "][" + text(j) + "]"; };
  const int row = static_cast<int>(w.rng().below(static_cast<std::size_t>(rows)));
  if (w.rng().one_in(3)) {
    std::string items;
    Parts parts;
    for (int j = 0; j < cols; ++j) {
      parts.emplace_back("[" + text(j) + "]", w.value(0));
      items += (j == 0 ? "" : ", ") + parts.back().second.text;
    }
    w.line(g + "[" + text(row) + "] = [" + text(cols) + "]U64{" + items + "}",
           put_value(g + "[" + text(row) + "]", parts));
  }
  const int writes = w.rng().between(1, 2);
  for (int k = 0; k < writes; ++k) {
    // The first write goes to the row that may just have been assigned whole, so a cell store can
    // follow a row store. The second picks its row freely and may hit the same cell, in which case
    // a postponed read of the first shows the second's result.
    const int i = k == 0 ? row : static_cast<int>(w.rng().below(static_cast<std::size_t>(rows)));
    const std::string at = cell(i, static_cast<int>(w.rng().below(static_cast<std::size_t>(cols))));
    write_leaf(w, at);
    read(w, later, leaf_expr(at));
  }
}

std::string made_of(bool outer, const std::string& n) {
  return outer ? "Outer{inner: Inner{n: " + n + "}}" : "Cell{n: " + n + "}";
}

void field_of_element(FormWriter& w, Reads& later) {
  const std::string e = w.fresh("e");
  const int size = w.rng().between(2, 3);
  const bool outer = w.rng().one_in(3);
  const std::string cls = outer ? "Outer" : "Cell";
  const std::string field = outer ? ".inner.n" : ".n";
  // All three cases leave `size` elements, so indexes 0 to size - 1 are valid below. Only the
  // appended ones start with values of their own.
  switch (w.rng().below(3)) {
    case 0: w.line("var " + e + " [" + text(size) + "]" + cls); break;
    case 1: w.line("var " + e + " = make([]" + cls + ", " + text(size) + ")"); break;
    default:
      w.line("var " + e + " []" + cls);
      for (int k = 0; k < size; ++k) {
        const FormExpr x = w.value(1);
        // The slice starts empty and grows by one each pass, so the new element's index is k.
        w.line(e + " = append(" + e + ", " + made_of(outer, x.text) + ")",
               put_value(e + "[" + text(k) + "]", {{field, x}}));
      }
      break;
  }
  const std::string at = e + "[" + text(static_cast<int>(w.rng().below(static_cast<std::size_t>(size)))) + "]";
  if (w.rng().one_in(3)) {
    const FormExpr x = w.value(1);
    w.line(at + " = " + made_of(outer, x.text), put_value(at, {{field, x}}));
  } else if (outer && w.rng().one_in(2)) {
    const FormExpr x = w.value(1);
    w.line(at + ".inner = Inner{n: " + x.text + "}", put_value(at + ".inner", {{".n", x}}));
  }
  write_leaf(w, at + field);
  read(w, later, leaf_expr(at + field));
  if (w.rng().one_in(2)) {
    // This may be the same element or a neighbour; a neighbour must not show the store made above.
    read(w, later,
         leaf_expr(e + "[" + text(static_cast<int>(w.rng().below(static_cast<std::size_t>(size)))) + "]" + field));
  }
}

// Map levels were always written back: a control beside the others.
void map_of_maps(FormWriter& w, Reads& later) {
  const std::string mm = w.fresh("mm");
  w.line("var " + mm + " Map[String]Map[String]U64");
  // The first key is drawn in a statement of its own because C++ doesn't fix the order of two
  // calls joined by `+`, and the draws decide the text.
  const std::string first = key(w);
  const std::string at = mm + "[" + first + "][" + key(w) + "]";
  write_leaf(w, at);
  read(w, later, leaf_expr(at));
}

// ---- values bound to variables, then changed --------------------------------

// `var to = from`, or `var to T` and `to = from`: `to` is a value of its own.
void bind_copy(FormWriter& w, const std::string& to, const std::string& type, const std::string& from) {
  // Only the split form needs the type. In both forms the copy action sits on the line that
  // assigns, so `from` must have its leaves by then.
  if (w.rng().one_in(3)) {
    w.line("var " + to + " " + type);
    w.line(to + " = " + from, copy_value(to, from));
  } else {
    w.line("var " + to + " = " + from, copy_value(to, from));
  }
}

// Changes the copy, its source or both, then reads both.
void change_either(FormWriter& w, Reads& later, const std::string& copy, const std::string& source) {
  // 0 changes the copy only, 1 the source only and 2 both, so at least one store is made. If both
  // hold 5 and only the copy gets `+= 3`, the reads must give 8 and 5.
  const std::size_t which = w.rng().below(3);
  if (which != 1) write_leaf(w, copy);
  if (which != 0) write_leaf(w, source);
  read(w, later, leaf_expr(copy));
  read(w, later, leaf_expr(source));
}

void copy_of_element(FormWriter& w, Reads& later) {
  const std::string xs = w.fresh("xs");
  const FormExpr x = w.value(1);
  const FormExpr y = w.value(1);
  // Array and slice take the same literal and the same leaves, so the rest of the function needn't
  // know which was chosen.
  const std::string type = w.rng().one_in(3) ? "[2]Cell" : "[]Cell";
  w.line("var " + xs + " = " + type + "{Cell{n: " + x.text + "}, Cell{n: " + y.text + "}}",
         put_value(xs, {{"[0].n", x}, {"[1].n", y}, {"#", constant(2)}}));
  const std::string at = xs + "[" + text(static_cast<int>(w.rng().below(2))) + "]";
  const std::string c = w.fresh("c");
  bind_copy(w, c, "Cell", at);
  change_either(w, later, c + ".n", at + ".n");
}

void copy_of_entry(FormWriter& w, Reads& later) {
  const std::string m = w.fresh("m");
  w.line("var " + m + " Map[String]Cell");
  const std::string at = m + "[" + key(w) + "]";
  const FormExpr x = w.value(1);
  w.line(at + " = Cell{n: " + x.text + "}", put_value(at, {{".n", x}}));
  const std::string c = w.fresh("c");
  bind_copy(w, c, "Cell", at);
  change_either(w, later, c + ".n", at + ".n");
}

void copy_of_row(FormWriter& w, Reads& later) {
  const std::string g = w.fresh("g");
  // The rows' own counts are needed as well as the outer one: after the copy, length(row) reads
  // the count that came from `[0]#` or `[1]#`.
  Parts parts{{"#", constant(2)}, {"[0]#", constant(2)}, {"[1]#", constant(2)}};
  std::string rows;
  for (int i = 0; i < 2; ++i) {
    const FormExpr first = w.value(1);
    const FormExpr second = w.value(1);
    rows += std::string(i == 0 ? "" : ", ") + "[]U64{" + first.text + ", " + second.text + "}";
    parts.emplace_back("[" + text(i) + "][0]", first);
    parts.emplace_back("[" + text(i) + "][1]", second);
  }
  w.line("var " + g + " = [][]U64{" + rows + "}", put_value(g, parts));
  const std::string from = g + "[" + text(static_cast<int>(w.rng().below(2))) + "]";
  const std::string row = w.fresh("row");
  bind_copy(w, row, "[]U64", from);
  // Here just one side grows, so the two lengths must come out as 3 and 2, in either order. The
  // elements are compared only when this branch isn't taken.
  if (w.rng().one_in(3)) {
    append_leaf(w, w.rng().one_in(2) ? row : from);
    read(w, later, length(row));
    read(w, later, length(from));
    return;
  }
  const std::string at = "[" + text(static_cast<int>(w.rng().below(2))) + "]";
  // Both paths use the same index, so they name an element and its copy.
  change_either(w, later, row + at, from + at);
}

void copy_of_field(FormWriter& w, Reads& later) {
  const std::string p = w.fresh("p");
  const FormExpr x = w.value(1);
  w.line("var " + p + " = Outer{inner: Inner{n: " + x.text + "}}", put_value(p, {{".inner.n", x}}));
  const std::string q = w.fresh("q");
  bind_copy(w, q, "Inner", p + ".inner");
  if (w.rng().one_in(3)) {
    // The literal above leaves tags out, so one list grows from nothing while the other must stay
    // without elements.
    append_leaf(w, (w.rng().one_in(2) ? q : p + ".inner") + ".tags");
    read(w, later, length(q + ".tags"));
    read(w, later, length(p + ".inner.tags"));
    return;
  }
  change_either(w, later, q + ".n", p + ".inner.n");
}

// `path = cls{n: x}`, a value made anew in an element or an entry: `path`.
std::string made_anew(FormWriter& w, const std::string& cls, const std::string& path) {
  const FormExpr x = w.value(1);
  w.line(path + " = " + cls + "{n: " + x.text + "}", put_value(path, {{".n", x}}));
  return path;
}

// A value that something else can reach: an element, an entry or a
// variable of class `cls`, holding n.
std::string held_value(FormWriter& w, const std::string& cls) {
  // Whichever case is drawn, the path returned already has a value at `.n`. Callers copy it or add
  // `.n` to it, so cls must have a field n.
  switch (w.rng().below(3)) {
    case 0: {
      const std::string xs = w.fresh("xs");
      const FormExpr x = w.value(1);
      const FormExpr y = w.value(1);
      w.line("var " + xs + " = []" + cls + "{" + cls + "{n: " + x.text + "}, " + cls + "{n: " + y.text + "}}",
             put_value(xs, {{"[0].n", x}, {"[1].n", y}, {"#", constant(2)}}));
      return xs + "[" + text(static_cast<int>(w.rng().below(2))) + "]";
    }
    case 1: {
      const std::string m = w.fresh("m");
      w.line("var " + m + " Map[String]" + cls);
      return made_anew(w, cls, m + "[" + key(w) + "]");
    }
    default: {
      const std::string v = w.fresh("v");
      const FormExpr x = w.value(1);
      w.line("var " + v + " = " + cls + "{n: " + x.text + "}", put_value(v, {{".n", x}}));
      return v;
    }
  }
}

// `yield rK from`: the output is the value as it was at the yield, whatever
// changes from afterwards.
void yielded_copy(FormWriter& w, Reads& later) {
  const std::string from = held_value(w, "Cell");
  // The text is made from the leaf when the printer runs, not here. With n at 5 it is `map[n:5]`.
  w.yield("Cell", from, [n = from + ".n"](const FormRun& run) -> std::optional<std::string> {
    return "map[n:" + std::to_string(run.leaf(n)) + "]";
  });
  // Without a store after the yield, an output that merely referred to the source would look the
  // same as a copy.
  write_leaf(w, from + ".n");
  read(w, later, leaf_expr(from + ".n"));
}

// `o.inner = from`: the field takes a copy.
void field_copy(FormWriter& w, Reads& later) {
  const std::string o = w.fresh("o");
  const std::string from = held_value(w, "Inner");
  w.line("var " + o + " Outer");
  w.line(o + ".inner = " + from, copy_value(o + ".inner", from));
  change_either(w, later, o + ".inner.n", from + ".n");
}

// `var r = append(g[i], v)`: the row appended to stays as it was.
void appended_copy(FormWriter& w, Reads& later) {
  const std::string g = w.fresh("g");
  const FormExpr x = w.value(1);
  const FormExpr y = w.value(1);
  w.line(
      "var " + g + " = [][]U64{[]U64{" + x.text + "}, []U64{" + y.text + "}}",
      put_value(g, {{"#", constant(2)}, {"[0]#", constant(1)}, {"[0][0]", x}, {"[1]#", constant(1)}, {"[1][0]", y}}));
  const std::string from = g + "[" + text(static_cast<int>(w.rng().below(2))) + "]";
  const std::string r = w.fresh("grown");
  const FormExpr v = w.value(1);
  w.line("var " + r + " = append(" + from + ", " + v.text + ")", [r, from, eval = v.eval](FormRun& run) {
    const auto x = eval(run);
    if (!x) return false;
    // The row goes in first, with its count of 1; the next two lines add index 1 and raise the
    // count to 2. In the other order, the count of 1 would be left standing. The fixed index
    // relies on both rows having exactly one element.
    run.put(r, run.take(from));
    run.leaves[r + "[1]"] = *x;
    run.leaves[r + "#"] = 2;
    return true;
  });
  change_either(w, later, r + "[0]", from + "[0]");
  read(w, later, length(r));
  read(w, later, length(from));
}

using Group = void (*)(FormWriter&, Reads&);

OracleEndpoint groups(Random& rng, const std::string& name, const Group* table, std::size_t size) {
  FormWriter w(rng, name);
  Reads later;
  const int n = rng.between(2, 4);
  for (int k = 0; k < n; ++k) table[rng.below(size)](w, later);
  // The list keeps the order in which the reads were put off, so the outputs at the end follow the
  // order of the groups.
  for (const FormExpr& e : later) w.yield_u64(e);
  return w.finish(3);
}

// The size is written out, so adding a function means raising it too. A size larger than the list
// would fill up with null pointers, which groups() could pick and call.
constexpr std::array<Group, 6> kNested{field_of_field, field_of_entry,   append_to_field,
                                       grid,           field_of_element, map_of_maps};
constexpr std::array<Group, 7> kCopies{copy_of_element, copy_of_entry, copy_of_row,  copy_of_field,
                                       yielded_copy,    field_copy,    appended_copy};

}  // namespace

OracleEndpoint nested_stores(Random& rng, const std::string& name, const FormContext&) {
  return groups(rng, name, kNested.data(), kNested.size());
}

OracleEndpoint bound_copies(Random& rng, const std::string& name, const FormContext&) {
  return groups(rng, name, kCopies.data(), kCopies.size());
}

}  // namespace codegen::testing::forms
