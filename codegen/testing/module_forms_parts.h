#pragma once
// The inner parts of the form endpoints, shared by their source files: a
// call's values as the oracle keeps them, and the writer of one endpoint,
// which puts beside each line what the line does. The families of
// statements are written in module_forms_stores.cpp (stores and copies),
// module_forms_moves.cpp (assignments of several values, the state board),
// module_forms_values.cpp (`~` and slices), module_forms_calls.cpp (method
// outputs, calls on levels never set), module_forms_orders.cpp (indexes
// that call, the order of a multiple assignment) and
// module_forms_failing.cpp (unused computations that fail),
// module_forms_shared.cpp (levels handed on as their holders hold them),
// module_forms_args.cpp (arguments set in blocks, self-assignment); the
// literals that take their place's type, in module_forms_literals.cpp.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codegen/testing/module_forms.h"
#include "codegen/testing/seeded_random.h"

namespace codegen::testing::forms {

using Random = SeededRandom;

// A value made of U64 leaves, each keyed by the text that reads it below the
// value ("" for the value itself, ".inner.n", "[1]"); "#" after a text holds
// the length of the array it reads.
using Leaves = std::map<std::string, std::uint64_t>;

// One call of a form endpoint as the oracle runs it: the arguments, every
// leaf the body wrote, by the text that reads it ("o2.inner.n", "g1[0][2]",
// "m3[\"k\"].n", "xs4#"), and the outputs as the lab prints them, by name.
// A leaf never written reads as zero, as a level never set does in the lab.
// A call that fails with one known exception says which ("class::text").
struct FormRun {
  std::uint64_t a = 0, b = 0;
  Leaves leaves;
  std::map<std::string, std::string> outputs;
  std::string failure;

  std::uint64_t leaf(const std::string& path) const;
  // The value that `path` reads.
  Leaves take(const std::string& path) const;
  // Makes `value`, taken before, the value at `path`: nothing the value
  // at `path` held before stays.
  void put(const std::string& path, const Leaves& value);
};

// A U64 expression: its text and its value in a call, nothing when it
// overflows.
struct FormExpr {
  std::string text;
  std::function<std::optional<std::uint64_t>(const FormRun&)> eval;
};

// What a line does to a call; false when the call fails there.
using FormAction = std::function<bool(FormRun&)>;
// An output's value as the lab prints it; nothing when the call fails.
using FormPrinter = std::function<std::optional<std::string>(const FormRun&)>;

std::optional<std::uint64_t> checked_add(std::uint64_t l, std::uint64_t r);
std::optional<std::uint64_t> checked_mul(std::uint64_t l, std::uint64_t r);
// A leaf written with `=` or `+=` (op "=" or "+=").
bool store_leaf(FormRun& run, const std::string& path, std::string_view op, std::uint64_t value);
// Reads the leaf `path` (its text, unless the text is given).
FormExpr leaf_expr(const std::string& path, const std::string& text = "");
FormExpr constant(std::uint64_t v);
// The array at `path` as the lab prints it ("[1 2]"), its length at "#".
std::string list_text(const FormRun& run, const std::string& path);
// The map with text keys at `path` as the lab prints it ("map[a:4 b:0]"):
// its entries are the leaves `path["key"]`, in the order of their keys.
std::string map_text(const FormRun& run, const std::string& path);
// A U64 printed.
FormPrinter print_leaf(const std::string& path);

// The leaves of a value, each below the value ("[0].n") with its value.
using Parts = std::vector<std::pair<std::string, FormExpr>>;
// A value made at `path` (a construction): nothing it held before stays.
FormAction put_value(std::string path, Parts parts);
// `to` takes a copy of the value at `from` (a binding, a state read or
// write-back).
FormAction copy_value(std::string to, std::string from);

// One endpoint `name(a U64, b U64) -> (r0 T0, r1 T1, ...)`: its body's
// lines, each with what it does, in order.
class FormWriter {
 public:
  FormWriter(Random& rng, std::string name) : rng_(rng), name_(std::move(name)) {}

  Random& rng() { return rng_; }
  std::string fresh(std::string_view prefix) { return std::string(prefix) + std::to_string(++counter_); }

  // Text before the endpoint (a class or a function it calls), ending in a
  // line feed and followed by an empty line.
  void preamble(const std::string& text) { preamble_ += text + "\n"; }
  // A line of the body, one level deeper per `depth`.
  void line(const std::string& text, FormAction action = {}, int depth = 0);
  // What the body does at this point without a line of its own (the end of
  // a block).
  void effect(FormAction action) { actions_.push_back(std::move(action)); }
  // `yield rK text` into a new output of type `type`.
  void yield(const std::string& type, const std::string& text, FormPrinter printed, int depth = 0);
  void yield_u64(const FormExpr& value, int depth = 0);
  // A leaf that the values drawn later may read.
  void readable(const std::string& path) { readable_.push_back(path); }

  // A U64 value over the arguments, small literals and the readable leaves;
  // none overflows for the arguments the calls pass.
  FormExpr value(int depth);
  // One of "=" and "+=".
  std::string_view store_op() { return rng_.one_in(2) ? "=" : "+="; }

  // The endpoint with `calls` calls. The arguments are small numbers, with
  // 2^64-1 among them when `edges`. A call that ends well hands the leaves
  // below `state` on to the next one, as the state is kept. With
  // `failures`, the arguments are drawn until that many calls fail and the
  // others end well, as far as some tries allow.
  OracleEndpoint finish(std::size_t calls, bool edges = false, const std::string& state = "",
                        std::optional<std::size_t> failures = std::nullopt);

 private:
  Random& rng_;
  std::string name_;
  std::string preamble_;
  int counter_ = 0;
  std::vector<std::pair<std::string, std::string>> outputs_;  // name, type
  std::string body_;
  std::vector<FormAction> actions_;
  std::vector<std::string> readable_;
};

// `path = append(path, v)` for a value v of the writer: the list of U64 at
// path grows by that leaf.
void append_leaf(FormWriter& w, const std::string& path);

// The classes that the families below declare values of: Cell alone for the
// assignments of several values, the indexes and the targets, Inner, Outer
// and Cell for the stores and copies, Leaf and Mid (with the function their
// method calls) for the calls on levels.
inline constexpr std::string_view kCellClass =
    "class Cell:\n"
    "    field n U64\n";
inline constexpr std::string_view kFormClasses =
    "class Inner:\n"
    "    field n U64\n"
    "    field tags []U64\n"
    "\n"
    "class Outer:\n"
    "    field inner Inner\n"
    "    method put(self, v U64):\n"
    "        self.inner.n += v\n"
    "\n"
    "class Cell:\n"
    "    field n U64\n";
inline constexpr std::string_view kLevelClasses =
    "class Leaf:\n"
    "    field n U64\n"
    "    method bump(self):\n"
    "        self.n += 1\n"
    "    method add(self, v U64) -> (old U64):\n"
    "        yield old self.n\n"
    "        self.n += v\n"
    "\n"
    "class Mid:\n"
    "    field leaf Leaf\n"
    "    method bumpLeaf(self):\n"
    "        self.leaf.bump()\n"
    "    method feed(self, v U64):\n"
    "        addTo(it: self.leaf, v: v)\n"
    "\n"
    "func addTo(it Leaf, v U64):\n"
    "    it.n += v\n";

// The classes of the held levels: a Cell whose methods change it through
// its object and an argument, inside a Mid inside a Top, which holds an
// array its method replaces.
inline constexpr std::string_view kHeldClasses =
    "class Cell:\n"
    "    field n U64\n"
    "    field m U64\n"
    "    method set(self, d U64) -> (o U64):\n"
    "        self.n = d\n"
    "        yield o d\n"
    "    method keep(self, d U64):\n"
    "        self.m += d\n"
    "    method both(self, q Cell, v U64):\n"
    "        self.n += v\n"
    "        q.m += v\n"
    "\n"
    "class Mid:\n"
    "    field c Cell\n"
    "\n"
    "class Top:\n"
    "    field mid Mid\n"
    "    field xs []U64\n"
    "    method swap(self, p []U64, v U64):\n"
    "        self.xs = []U64{v}\n";

// The class whose U256 field the literals' multiple assignment names.
inline constexpr std::string_view kLiteralClasses =
    "class LitBox:\n"
    "    field w U256\n";

// What a family needs to know of its module.
struct FormContext {
  std::string module;
  FormSet forms = kNoForms;
  bool has_state = false;
};

// The families: each writes its endpoint, named `name` (with a `!` after
// it when the endpoint writes the state).
OracleEndpoint nested_stores(Random& rng, const std::string& name, const FormContext& context);
OracleEndpoint bound_copies(Random& rng, const std::string& name, const FormContext& context);
OracleEndpoint multiple_assignments(Random& rng, const std::string& name, const FormContext& context);
OracleEndpoint complements(Random& rng, const std::string& name, const FormContext& context);
OracleEndpoint fixed_slices(Random& rng, const std::string& name, const FormContext& context);
OracleEndpoint state_board(Random& rng, const std::string& name, const FormContext& context);
OracleEndpoint method_outputs(Random& rng, const std::string& name, const FormContext& context);
OracleEndpoint calls_on_levels(Random& rng, const std::string& name, const FormContext& context);
OracleEndpoint indexed_stores(Random& rng, const std::string& name, const FormContext& context);
OracleEndpoint target_order(Random& rng, const std::string& name, const FormContext& context);
OracleEndpoint unused_failures(Random& rng, const std::string& name, const FormContext& context);
OracleEndpoint held_levels(Random& rng, const std::string& name, const FormContext& context);
// In module_forms_literals.cpp; with a state it writes the fields `si` and
// `sc` (and is named with a `!`).
OracleEndpoint literals_in_place(Random& rng, const std::string& name, const FormContext& context);
OracleEndpoint arguments_and_self(Random& rng, const std::string& name, const FormContext& context);

}  // namespace codegen::testing::forms
