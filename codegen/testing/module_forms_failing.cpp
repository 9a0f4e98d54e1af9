// The family of unused computations that fail: a value that nothing reads,
// in a routine without branches or loops whose operands are read again
// later, still decides whether the call fails, with the VM's own text, and
// a failed call saves nothing.
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "codegen/testing/module_forms_parts.h"

namespace codegen::testing::forms {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kI64Max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// The exception that a computation over two U64 operands x and y raises, as
// "class::text"; empty when it ends well.
using Check = std::function<std::string(std::uint64_t x, std::uint64_t y)>;

// A U64 expression that reads again what a computation declared, with its
// value for the operands.
struct Read {
  std::string text;
  std::function<std::uint64_t(std::uint64_t x, std::uint64_t y)> value;
};

// An unused computation over the operands named `x` and `y`: the lines
// that declare what it needs and compute it, what reads its locals again,
// and its check.
struct Risky {
  std::vector<std::string> lines;
  std::vector<Read> reads;
  Check check;
};

std::uint64_t constant_read(std::uint64_t v) { return v; }
std::uint64_t digits(std::uint64_t v) { return std::to_string(v).size(); }

std::string failure_when(bool fails, std::string_view text) { return fails ? std::string(text) : ""; }

// `fresh` names the locals, `x` and `y` the operands.
Risky risky(Random& rng, const std::function<std::string(std::string_view)>& fresh, const std::string& x,
            const std::string& y) {
  const std::string u = fresh("u");
  // Most of them fail for some operands only; those of texts and arrays
  // fail always. A conversion comes seldom: it was never dropped.
  static constexpr std::array<std::size_t, 7> kSometimes{0, 1, 2, 3, 4, 5, 7};
  const std::size_t kind = rng.one_in(4) ? 8 + rng.below(4) : rng.one_in(8) ? 6 : rng.pick(kSometimes);
  switch (kind) {
    case 0:
      return {{"var " + u + " = " + x + " - " + y}, {}, [](std::uint64_t a, std::uint64_t b) {
                return failure_when(a < b, "builtin.OverflowError::subtraction overflow");
              }};
    case 1:
      return {{"var " + u + " = " + x + " + " + y}, {}, [](std::uint64_t a, std::uint64_t b) {
                return failure_when(a > kMax - b, "builtin.OverflowError::addition overflow");
              }};
    case 2:
      return {{"var " + u + " = " + x + " * " + y}, {}, [](std::uint64_t a, std::uint64_t b) {
                return failure_when(b != 0 && a > kMax / b, "builtin.OverflowError::multiplication overflow");
              }};
    case 3:
      return {{"var " + u + " = " + x + " / " + y}, {}, [](std::uint64_t, std::uint64_t b) {
                return failure_when(b == 0, "builtin.DivideByZeroError::division by zero");
              }};
    case 4:
      return {{"var " + u + " = " + x + " % " + y}, {}, [](std::uint64_t, std::uint64_t b) {
                return failure_when(b == 0, "builtin.DivideByZeroError::modulo division by zero");
              }};
    case 5: {
      // An index past the end, of a grown or a fixed array.
      const std::string xs = fresh("l");
      const bool fixed = rng.one_in(2);
      const std::string text = fixed ? "invalid array index: out of bounds" : "invalid varray index: out of bounds";
      return {{"var " + xs + " = " + (fixed ? "[3]U64{1, 2, 3}" : "[]U64{1, 2, 3}"),
               "var " + u + " = " + xs + "[" + x + "]"},
              {{xs + "[2]", [](std::uint64_t, std::uint64_t) { return constant_read(3); }}},
              [text](std::uint64_t a, std::uint64_t) { return failure_when(a >= 3, "builtin.AccessError::" + text); }};
    }
    case 6:
      return {{"var " + u + " = " + x + ".ToI64()"}, {}, [](std::uint64_t a, std::uint64_t) {
                return failure_when(a > kI64Max, "builtin.OverflowError::conversion overflow");
              }};
    case 7: {
      // The least I64 divided by -1; its conversion fails first for a
      // large operand.
      const std::string i = fresh("i");
      const std::string m = fresh("m");
      return {{"var " + i + " I64 = (" + x + ".ToI64() - I64(9223372036854775807)) - 1", "var " + m + " I64 = -1",
               "var " + u + " = " + i + " / " + m},
              {{"(U64(" + i + " + I64(9223372036854775807)) + 1)", [](std::uint64_t a, std::uint64_t) { return a; }},
               {"U64(" + m + " * " + m + ")", [](std::uint64_t, std::uint64_t) { return constant_read(1); }}},
              [](std::uint64_t a, std::uint64_t) {
                if (a > kI64Max) return std::string("builtin.OverflowError::conversion overflow");
                return failure_when(a == 0, "builtin.OverflowError::division overflow");
              }};
    }
    case 8: {
      const std::string s = fresh("s");
      const std::string t = fresh("s");
      return {
          {"var " + s + " = f\"{" + x + "}\"", "var " + t + " = f\"{" + y + "}\"", "var " + u + " = " + s + " < " + t},
          {{"len(" + s + ")", [](std::uint64_t a, std::uint64_t) { return digits(a); }},
           {"len(" + t + ")", [](std::uint64_t, std::uint64_t b) { return digits(b); }}},
          [](std::uint64_t, std::uint64_t) {
            return std::string("builtin.NotImplementedError::string does not implement __lt__");
          }};
    }
    case 9: {
      const std::string s = fresh("s");
      return {{"var " + s + " = f\"{" + y + "}\"", "var " + u + " = " + s + " + " + s},
              {{"len(" + s + ")", [](std::uint64_t, std::uint64_t b) { return digits(b); }}},
              [](std::uint64_t, std::uint64_t) {
                return std::string("builtin.ValueError::cannot add with string registers");
              }};
    }
    case 10: {
      const std::string xs = fresh("l");
      return {{"var " + xs + " = []U64{" + x + ", " + y + "}", "var " + u + " = " + xs + " == " + xs},
              {{"len(" + xs + ")", [](std::uint64_t, std::uint64_t) { return constant_read(2); }}},
              [](std::uint64_t, std::uint64_t) {
                return std::string("builtin.NotImplementedError::[]u64 does not implement __eq__");
              }};
    }
    default: {
      const std::string xs = fresh("l");
      return {{"var " + xs + " = []U64{" + x + "}", "var " + u + " = f\"{" + xs + "}\""},
              {{"len(" + xs + ")", [](std::uint64_t, std::uint64_t) { return constant_read(1); }}},
              [](std::uint64_t, std::uint64_t) {
                return std::string("builtin.NotImplementedError::[]u64 does not implement __str__");
              }};
    }
  }
}

// What the check says of a call whose operands are `x` and `y`.
FormAction checked(Check check, bool swapped) {
  return [check = std::move(check), swapped](FormRun& run) {
    run.failure = swapped ? check(run.b, run.a) : check(run.a, run.b);
    return run.failure.empty();
  };
}

}  // namespace

OracleEndpoint unused_failures(Random& rng, const std::string& name, const FormContext& context) {
  const bool state = context.has_state && rng.one_in(2);
  FormWriter w(rng, name + (state ? "!" : ""));
  const auto fresh = [&w](std::string_view prefix) { return w.fresh(prefix); };
  const std::string field = context.module + ".State.kept";

  // A helper whose own unused computation fails.
  struct Helper {
    Check check;
    bool swapped;  // called with x: b, y: a
    std::function<std::uint64_t(std::uint64_t x, std::uint64_t y)> value;
  };
  std::vector<Helper> helper;
  if (rng.one_in(2)) {
    const Risky r = risky(rng, fresh, "x", "y");
    std::string text = "func " + name + "h(x U64, y U64) -> (h U64):\n";
    for (const std::string& l : r.lines) text += "    " + l + "\n";
    // The operands, and what the computation declared, read again.
    std::string value = "(x | y)";
    for (const Read& e : r.reads) value = "(" + value + " ^ " + e.text + ")";
    text += "    yield h " + value + "\n";
    w.preamble(text);
    const auto reads = r.reads;
    helper.push_back({r.check, rng.one_in(2), [reads](std::uint64_t x, std::uint64_t y) {
                        std::uint64_t h = x | y;
                        for (const Read& e : reads) h ^= e.value(x, y);
                        return h;
                      }});
  }

  // Counts the calls that ended well: one that fails saves nothing.
  const auto count = [&] {
    const std::string k = w.fresh("k");
    w.line("var " + k + " U64");
    w.line("observe " + k + " <- " + field, copy_value(k, field));
    w.line("mutate (" + k + " + 1) -> " + field, [k, field](FormRun& run) {
      run.leaves[field] = run.leaf(k) + 1;
      return true;
    });
    w.yield_u64(leaf_expr(k));
  };
  const bool count_first = rng.one_in(2);
  if (state && count_first) count();

  // What reads the operands and the computations' locals again, each with
  // its value for a call.
  std::vector<FormExpr> reads{{"(a ^ b)", [](const FormRun& run) { return std::optional(run.a ^ run.b); }}};
  const auto read = [&reads](const Read& e, bool swapped) {
    reads.push_back({e.text, [value = e.value, swapped](const FormRun& run) {
                       return std::optional(swapped ? value(run.b, run.a) : value(run.a, run.b));
                     }});
  };
  const int computations = rng.between(1, 2);
  for (int k = 0; k < computations; ++k) {
    const bool swapped = rng.one_in(2);
    const Risky r = risky(rng, fresh, swapped ? "b" : "a", swapped ? "a" : "b");
    for (std::size_t l = 0; l + 1 < r.lines.size(); ++l) w.line(r.lines[l]);
    w.line(r.lines.back(), checked(r.check, swapped));
    for (const Read& e : r.reads) read(e, swapped);
  }
  if (!helper.empty()) {
    const Helper& f = helper.front();
    const std::string h = w.fresh("h");
    w.line("var " + h + " = (h)<- " + name + "h(" + (f.swapped ? "x: b, y: a" : "x: a, y: b") + ")",
           checked(f.check, f.swapped));
    read({h, f.value}, f.swapped);
  }
  if (state && !count_first) count();
  for (const FormExpr& e : reads) w.yield_u64(e);
  return w.finish(5, true, state ? field : "", 2);
}

}  // namespace codegen::testing::forms
