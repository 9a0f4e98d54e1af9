/*
 * Writes test endpoints together with the results that calling them must give. A writer collects
 * body text and a list of actions side by side, and finish replays the actions on drawn arguments
 * to get the expected outputs. A run models a value as flat leaves keyed by path: an element under
 * p[0], a list's length under p#. An action that returns false, as on overflow, ends the call as
 * failed. The seed and the form set pick at most one family per module.
 */
#include "codegen/testing/module_forms.h"

#include <array>
#include <cstddef>
#include <iterator>
#include <limits>

#include "codegen/testing/module_forms_parts.h"

namespace codegen::testing {
namespace forms {
namespace {

// A row ties a family's name and bit to the function that writes its endpoint and to the
// declarations that go with it. state_fields holds whole lines, indent and newline included.
struct Family {
  std::string_view name;
  FormSet bit;
  std::string_view endpoint;
  std::string_view classes;  // declared for the endpoint
  bool needs_state;          // only in a module with a state
  OracleEndpoint (*write)(Random&, const std::string&, const FormContext&);
  std::string_view state_fields;  // declared in a module with a state
};

// Each family draws from a generator of its own: a seed gives a family's
// endpoint whichever others are on (but for the board's row bound to a
// variable, which comes with the copies).
constexpr std::array<Family, 14> kFamilies{{
    {"nested", kNestedStores, "KN", kFormClasses, false, nested_stores, ""},
    {"copies", kBoundCopies, "KC", kFormClasses, false, bound_copies, ""},
    {"swaps", kMultipleAssignments, "KW", kCellClass, false, multiple_assignments, ""},
    {"complement", kComplements, "KT", "", false, complements, ""},
    {"slices", kFixedSlices, "KL", "", false, fixed_slices, ""},
    {"board", kStateBoard, "KB!", "", true, state_board, ""},
    {"outputs", kMethodOutputs, "KO", "", false, method_outputs, ""},
    {"calls", kCallsOnLevels, "KM", kLevelClasses, false, calls_on_levels, "    byKey Map[String]Leaf\n"},
    {"indexes", kIndexedStores, "KI", kCellClass, false, indexed_stores, ""},
    {"targets", kTargetOrder, "KA", kCellClass, false, target_order, ""},
    {"failing", kUnusedFailures, "KF", "", false, unused_failures, "    kept U64\n"},
    {"held", kHeldLevels, "KH", kHeldClasses, false, held_levels, "    held Map[String]Cell\n"},
    {"literals", kLiteralPlaces, "KX", kLiteralClasses, false, literals_in_place, "    si I64\n    sc U64\n"},
    {"arguments", kArgumentsAndSelf, "KG", kCellClass, false, arguments_and_self, ""},
}};

// The family that a module of `seed` holds, if any: consecutive seeds take
// them in turn, and one that needs a state the module lacks passes its turn
// to the next.
const Family* held_family(std::uint64_t seed, FormSet forms, bool has_state) {
  std::vector<const Family*> families;
  for (const Family& f : kFamilies) {
    if ((forms & f.bit) != 0) families.push_back(&f);
  }
  // Starts at seed modulo the count and moves on past families that need a missing state. With
  // nested and board on, seed 1 and no state, board is tried first and nested is returned. An
  // empty list skips the loop, so the modulo never divides by zero.
  for (std::size_t k = 0; k < families.size(); ++k) {
    const Family* f = families[(seed + k) % families.size()];
    if (has_state || !f->needs_state) return f;
  }
  return nullptr;
}

constexpr std::array<std::uint64_t, 9> kSmall{0, 1, 2, 3, 5, 7, 42, 255, 1000};
constexpr std::array<std::uint64_t, 6> kEdges{0, 1, 2, 7, 1000, std::numeric_limits<std::uint64_t>::max()};
constexpr std::array<std::string_view, 7> kLiterals{"0", "1", "2", "3", "7", "10", "100"};

// Whether `key` lies below the value that `path` reads.
bool below(const std::string& key, const std::string& path) {
  // A shared prefix is not enough: m2 starts with m but is another variable, while m itself, m.x,
  // m[0] and m# belong to m.
  if (!key.starts_with(path)) return false;
  if (key.size() == path.size()) return true;
  const char next = key[path.size()];
  return next == '.' || next == '[' || next == '#';
}

}  // namespace

std::uint64_t FormRun::leaf(const std::string& path) const {
  const auto it = leaves.find(path);
  return it == leaves.end() ? 0 : it->second;
}

// Copies a value out with its path cut off: taking m turns m[0] into [0], and the leaf m itself
// into the empty key. The result can then be put under another path.
Leaves FormRun::take(const std::string& path) const {
  Leaves out;
  // In key order m2 stands between m.x and m[0], so the walk covers the whole prefix range and
  // filters; stopping at the first stranger would lose leaves.
  for (auto it = leaves.lower_bound(path); it != leaves.end() && it->first.starts_with(path); ++it) {
    if (below(it->first, path)) out.emplace(it->first.substr(path.size()), it->second);
  }
  return out;
}

// Old leaves go first, or a shorter list would keep elements of the longer one it replaces.
void FormRun::put(const std::string& path, const Leaves& value) {
  for (auto it = leaves.lower_bound(path); it != leaves.end() && it->first.starts_with(path);) {
    it = below(it->first, path) ? leaves.erase(it) : std::next(it);
  }
  for (const auto& [rest, v] : value) leaves[path + rest] = v;
}

std::optional<std::uint64_t> checked_add(std::uint64_t l, std::uint64_t r) {
  std::uint64_t out = 0;
  return __builtin_add_overflow(l, r, &out) ? std::nullopt : std::optional(out);
}

std::optional<std::uint64_t> checked_mul(std::uint64_t l, std::uint64_t r) {
  std::uint64_t out = 0;
  return __builtin_mul_overflow(l, r, &out) ? std::nullopt : std::optional(out);
}

// An op other than = adds to the present value, 0 if there is none. On overflow the leaf stays as
// it was and false ends the call.
bool store_leaf(FormRun& run, const std::string& path, std::string_view op, std::uint64_t value) {
  const auto v = op == "=" ? std::optional(value) : checked_add(run.leaf(path), value);
  if (!v) return false;
  run.leaves[path] = *v;
  return true;
}

FormExpr leaf_expr(const std::string& path, const std::string& text) {
  return {text.empty() ? path : text, [path](const FormRun& run) { return std::optional(run.leaf(path)); }};
}

FormExpr constant(std::uint64_t v) {
  return {std::to_string(v), [v](const FormRun&) { return std::optional(v); }};
}

std::string list_text(const FormRun& run, const std::string& path) {
  std::string out = "[";
  const std::uint64_t size = run.leaf(path + "#");
  for (std::uint64_t k = 0; k < size; ++k) {
    out += (k == 0 ? "" : " ") + std::to_string(run.leaf(path + "[" + std::to_string(k) + "]"));
  }
  return out + "]";
}

std::string map_text(const FormRun& run, const std::string& path) {
  std::string out = "map[";
  bool first = true;
  for (const auto& [rest, v] : run.take(path)) {
    if (!rest.starts_with("[\"")) continue;
    // The rest reads ["k"], so dropping two characters at each end leaves k. This holds only for
    // maps whose entries are single leaves.
    out += (first ? "" : " ") + rest.substr(2, rest.size() - 4) + ":" + std::to_string(v);
    first = false;
  }
  return out + "]";
}

FormPrinter print_leaf(const std::string& path) {
  return [path](const FormRun& run) { return std::optional(std::to_string(run.leaf(path))); };
}

// The parts are all evaluated before the put, so they may read the value being replaced, and a
// failing part leaves it whole.
FormAction put_value(std::string path, Parts parts) {
  return [path = std::move(path), parts = std::move(parts)](FormRun& run) {
    Leaves value;
    for (const auto& [rest, e] : parts) {
      const auto v = e.eval(run);
      if (!v) return false;
      value[rest] = *v;
    }
    run.put(path, value);
    return true;
  };
}

// take returns a separate copy, so the two paths may overlap.
FormAction copy_value(std::string to, std::string from) {
  return [to = std::move(to), from = std::move(from)](FormRun& run) {
    run.put(to, run.take(from));
    return true;
  };
}

void FormWriter::line(const std::string& text, FormAction action, int depth) {
  body_.append(static_cast<std::size_t>(4 * (depth + 1)), ' ');
  body_ += text;
  body_ += '\n';
  if (action) actions_.push_back(std::move(action));
}

// Outputs are named by count, r0, r1 and so on; the name ties the declared result, the yield line
// and the printed value together.
void FormWriter::yield(const std::string& type, const std::string& text, FormPrinter printed, int depth) {
  std::string name = "r" + std::to_string(outputs_.size());
  outputs_.emplace_back(name, type);
  line(
      "yield " + name + " " + text,
      [name, printed = std::move(printed)](FormRun& run) {
        const auto v = printed(run);
        if (v) run.outputs[name] = *v;
        return v.has_value();
      },
      depth);
}

void FormWriter::yield_u64(const FormExpr& value, int depth) {
  yield(
      "U64", value.text,
      [eval = value.eval](const FormRun& run) -> std::optional<std::string> {
        const auto v = eval(run);
        if (!v) return std::nullopt;
        return std::to_string(*v);
      },
      depth);
}

// Draws a leaf at depth 0 and, above it, an operation in two cases of six. The left operand is a
// leaf and the right one loses at least a level, so the recursion ends.
FormExpr FormWriter::value(int depth) {
  switch (rng_.below(depth > 0 ? 6 : 4)) {
    case 0: {
      const std::string text(rng_.pick(kLiterals));
      const std::uint64_t v = std::stoull(text);
      return {text, [v](const FormRun&) { return std::optional(v); }};
    }
    case 1: return {"a", [](const FormRun& run) { return std::optional(run.a); }};
    case 2: return {"b", [](const FormRun& run) { return std::optional(run.b); }};
    case 3:
      if (readable_.empty()) return {"b", [](const FormRun& run) { return std::optional(run.b); }};
      return leaf_expr(readable_[rng_.below(readable_.size())]);
    default: break;
  }
  // One product at most, so no sum of the small arguments overflows.
  const std::size_t op = rng_.below(4);
  // The operands are drawn in separate statements because both use the same generator: as
  // arguments of one call their order could vary, and with it the text for a seed.
  FormExpr left = value(0);
  FormExpr right = value(op == 1 ? 0 : depth - 1);
  static constexpr std::array<std::string_view, 4> kOps{"+", "*", "^", "|"};
  return {"(" + left.text + " " + std::string(kOps[op]) + " " + right.text + ")",
          [op, l = left.eval, r = right.eval](const FormRun& run) -> std::optional<std::uint64_t> {
            const auto x = l(run);
            const auto y = x ? r(run) : std::nullopt;
            if (!y) return std::nullopt;
            switch (op) {
              case 0: return checked_add(*x, *y);
              case 1: return checked_mul(*x, *y);
              case 2: return *x ^ *y;
              default: return *x | *y;
            }
          }};
}

// The value is evaluated before the list is touched, so a failure leaves it as it was. With length
// 2 it writes element [2] and sets the length to 3.
void append_leaf(FormWriter& w, const std::string& path) {
  const FormExpr v = w.value(1);
  w.line(path + " = append(" + path + ", " + v.text + ")", [path, eval = v.eval](FormRun& run) {
    const auto x = eval(run);
    if (!x) return false;
    const std::uint64_t size = run.leaf(path + "#");
    run.leaves[path + "[" + std::to_string(size) + "]"] = *x;
    run.leaves[path + "#"] = size + 1;
    return true;
  });
}

// Each call starts from a fresh run plus the state left by the last successful call that was
// recorded. With failures given, quotas apply: calls 4 and failures 1 keep three good runs and one
// failed run, within 64 tries, so fewer calls may come back.
OracleEndpoint FormWriter::finish(std::size_t calls, bool edges, const std::string& state,
                                  std::optional<std::size_t> failures) {
  OracleEndpoint out;
  out.name = name_;
  std::string results;
  for (const auto& [name, type] : outputs_) results += (results.empty() ? "" : ", ") + name + " " + type;
  out.source = preamble_ + "endpoint invokable " + name_ + "(a U64, b U64)" +
               (results.empty() ? "" : " -> (" + results + ")") + ":\n" + body_;
  Leaves kept;
  std::size_t ended_well = 0, failed = 0;
  for (std::size_t tries = 0; out.calls.size() < calls && tries < (failures ? 16 * calls : calls); ++tries) {
    FormRun run;
    run.a = edges ? rng_.pick(kEdges) : rng_.pick(kSmall);
    run.b = edges ? rng_.pick(kEdges) : rng_.pick(kSmall);
    // The body may give the arguments new values.
    std::string arguments = "a: " + std::to_string(run.a) + ", b: " + std::to_string(run.b);
    if (!state.empty()) run.put(state, kept);
    bool ok = true;
    for (const FormAction& action : actions_) {
      if (ok = action(run); !ok) break;
    }
    // A run whose quota is full is dropped here, before kept is updated, so it leaves no trace in
    // later calls.
    if (failures && (ok ? ended_well == calls - *failures : failed == *failures)) continue;
    ++(ok ? ended_well : failed);
    std::optional<std::string> printed;
    if (ok) {
      printed = "";
      for (const auto& [name, v] : run.outputs) *printed += (printed->empty() ? "" : " ") + name + ": " + v;
      if (!state.empty()) kept = run.take(state);
    }
    out.calls.push_back({std::move(arguments), std::move(printed), ok ? "" : run.failure});
  }
  return out;
}

}  // namespace forms

// Takes all, none or a comma-separated list. Inside a list, all and none are unknown names, and
// one unknown name rejects the whole text.
std::optional<FormSet> forms_from_names(std::string_view names) {
  if (names == "all") return kAllForms;
  if (names == "none" || names.empty()) return kNoForms;
  FormSet out = kNoForms;
  while (!names.empty()) {
    const std::size_t comma = names.find(',');
    const std::string_view name = names.substr(0, comma);
    bool known = false;
    for (const forms::Family& f : forms::kFamilies) {
      if (f.name == name) out |= f.bit;
      known = known || f.name == name;
    }
    if (!known) return std::nullopt;
    names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
  }
  return out;
}

FormOracles generate_form_oracles(std::uint64_t seed, FormSet forms, const std::string& module, bool has_state) {
  // One of them, so that compiling and loading the module takes about as
  // long as without.
  const forms::Family* f = forms::held_family(seed, forms, has_state);
  if (f == nullptr) return {};
  FormOracles out;
  out.classes = f->classes;
  forms::Random rng(seed ^ (0x666f726d73ULL * f->bit));
  out.endpoints.push_back(f->write(rng, std::string(f->endpoint), forms::FormContext{module, forms, has_state}));
  return out;
}

// Takes the state as present, so it fits only modules that have one. It must get the same seed and
// forms as generate_form_oracles, or the fields may belong to another family than the endpoint.
std::string form_state_fields(std::uint64_t seed, FormSet forms) {
  const forms::Family* f = forms::held_family(seed, forms, true);
  return f == nullptr ? "" : std::string(f->state_fields);
}

}  // namespace codegen::testing
