// The family of literals that take the type of their place: beside an I64,
// U256 or I256 operand on either side of an operator or a comparison, in
// an f-string part and a conversion's argument, in the targets of a
// multiple assignment and of a one-line `mutate` of two state fields, and
// as the elements of array literals of those types.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "codegen/testing/module_forms_parts.h"

namespace codegen::testing::forms {
namespace {

// Small values keep every result of the operators far from the types' edges.
constexpr std::array<std::int64_t, 7> kLiterals{0, 1, 2, 3, 7, 10, 100};
constexpr std::array<std::int64_t, 4> kOffsets{0, 1, 7, 300};

std::string hex_big(bool negative, std::uint64_t magnitude) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (int byte = 7; byte >= 0; --byte) {
    const auto v = static_cast<unsigned>((magnitude >> (8 * byte)) & 0xff);
    if (hex.empty() && v == 0) continue;
    hex += kHex[v >> 4];
    hex += kHex[v & 15];
  }
  if (hex.empty()) return "big()";
  return std::string("big(") + (negative ? "-" : "") + "0x" + hex + ")";
}

// A 256-bit value that fits in 64 bits, as the lab prints an output.
std::string printed_big(std::int64_t v) {
  return hex_big(v < 0, v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v));
}

// One of the three types the operand has, and how its values print alone
// and inside an array.
struct Kind {
  std::string_view name;  // I64, U256, I256
  bool is_signed;
  bool wide;
};
constexpr std::array<Kind, 3> kKinds{{{"I64", true, false}, {"U256", false, true}, {"I256", true, true}}};

std::string printed(const Kind& kind, std::int64_t v) { return kind.wide ? printed_big(v) : std::to_string(v); }

using Value = std::function<std::int64_t(const FormRun&)>;

// `var xN T = ...` over an argument, a small value of the kind: `a.ToI64() - 7`,
// `b.ToU256() + 300`, `7 - b.ToI256()`.
std::pair<std::string, Value> operand(FormWriter& w, const Kind& kind) {
  const std::string x = w.fresh("x");
  const std::int64_t offset = w.rng().pick(kOffsets);
  const bool from_a = w.rng().one_in(2);
  const std::string arg = std::string(from_a ? "a" : "b") + ".To" + std::string(kind.name) + "()";
  const std::string o = std::to_string(offset);
  // An unsigned value only grows; a signed one may go below zero.
  const bool minus = kind.is_signed && w.rng().one_in(2);
  w.line("var " + x + " " + std::string(kind.name) + " = (" + (minus ? o + " - " + arg : arg + " + " + o) + ")");
  Value value = [from_a, offset, minus](const FormRun& run) {
    const auto v = static_cast<std::int64_t>(from_a ? run.a : run.b);
    return minus ? offset - v : v + offset;
  };
  return {x, std::move(value)};
}

// A literal as written beside a value of the kind: a negative one only
// beside a signed value.
std::pair<std::string, std::int64_t> literal(FormWriter& w, const Kind& kind) {
  std::int64_t v = w.rng().pick(kLiterals);
  if (kind.is_signed && v != 0 && w.rng().one_in(3)) v = -v;
  return {std::to_string(v), v};
}

// A literal as an operand: a negative one in parentheses.
std::string operand_text(const std::string& text) { return text.starts_with("-") ? "(" + text + ")" : text; }

// `var y = x op 2` or `2 op x`, yielded in the operand's type. Signed values
// take `+ - *`; unsigned ones never `-`, which could pass below zero, but
// the bitwise operators and `/ %` by a literal above zero on the right.
void operator_beside(FormWriter& w, const Kind& kind, const std::string& x, const Value& value) {
  const auto drawn = literal(w, kind);
  std::string text = drawn.first;
  std::int64_t v = drawn.second;
  static constexpr std::array<std::string_view, 3> kSigned{"+", "-", "*"};
  static constexpr std::array<std::string_view, 7> kUnsigned{"+", "*", "|", "&", "^", "/", "%"};
  const std::string symbol(kind.is_signed ? w.rng().pick(kSigned) : w.rng().pick(kUnsigned));
  const bool divides = symbol == "/" || symbol == "%";
  if (divides && v == 0) v = 3, text = "3";
  const bool literal_left = !divides && w.rng().one_in(2);
  const std::string y = w.fresh("y");
  w.line("var " + y + " = " + (literal_left ? operand_text(text) + " " + symbol + " " + x
                                               : x + " " + symbol + " " + operand_text(text)));
  w.yield(std::string(kind.name), y, [kind, value, v, symbol, literal_left](const FormRun& run) {
    const std::int64_t x = value(run);
    const std::int64_t l = literal_left ? v : x, r = literal_left ? x : v;
    std::int64_t out = 0;
    if (symbol == "+") out = l + r;
    else if (symbol == "-") out = l - r;
    else if (symbol == "*") out = l * r;
    else if (symbol == "|") out = l | r;
    else if (symbol == "&") out = l & r;
    else if (symbol == "^") out = l ^ r;
    else if (symbol == "/") out = l / r;
    else out = l % r;
    return std::optional(printed(kind, out));
  });
}

// `(x + 1) > 3`, `x < -8`, `5 <= x`: a Bool.
void comparison_beside(FormWriter& w, const Kind& kind, const std::string& x, const Value& value) {
  const auto [text, v0] = literal(w, kind);
  const auto [step_text, step0] = literal(w, kind);
  const std::int64_t v = v0, step = step0;
  const bool sum = w.rng().one_in(2);
  const bool literal_left = w.rng().one_in(2);
  const std::string left = sum ? "(" + x + " + " + operand_text(step_text) + ")" : x;
  const std::string source = "(" + (literal_left ? text + " <= " + left : left + " < " + text) + ")";
  w.yield("Bool", source, [value, v, sum, step, literal_left](const FormRun& run) {
    const std::int64_t l = value(run) + (sum ? step : 0);
    return std::optional(std::string((literal_left ? v <= l : l < v) ? "true" : "false"));
  });
}

// `f"{x + 2}"` and `U64((x * x) + 2)`.
void inside_parts(FormWriter& w, const std::string& x, const Value& value) {
  const auto [text, v0] = literal(w, kKinds[0]);
  const std::int64_t v = v0;
  if (w.rng().one_in(2)) {
    w.yield("String", "f\"{" + x + " + " + operand_text(text) + "}\"",
            [value, v](const FormRun& run) { return std::optional(std::to_string(value(run) + v)); });
    return;
  }
  const std::int64_t u = v < 0 ? -v : v;
  w.yield("U64", "U64((" + x + " * " + x + ") + " + std::to_string(u) + ")", [value, u](const FormRun& run) {
    const std::int64_t x = value(run);
    return std::optional(std::to_string(x * x + u));
  });
}

// `z, y = -6, 5` into an I64 and a U64; `p.w, y = 4, 5` into a U256 field.
void multiple_targets(FormWriter& w) {
  const std::string z = w.fresh("z"), y = w.fresh("y"), p = w.fresh("p");
  const auto [zt, z0] = literal(w, kKinds[0]);
  const auto [wt, w0] = literal(w, kKinds[1]);
  const std::int64_t zv = z0, wv = w0;
  const std::int64_t yv = w.rng().pick(kLiterals);
  w.line("var " + z + " I64");
  w.line("var " + y + " U64");
  if (w.rng().one_in(2)) {
    w.line(z + ", " + y + " = " + zt + ", " + std::to_string(yv));
    w.yield("I64", z, [zv](const FormRun&) { return std::optional(std::to_string(zv)); });
  } else {
    w.line("var " + p + " LitBox");
    w.line(p + ".w, " + y + " = " + wt + ", " + std::to_string(yv));
    w.yield("U256", p + ".w", [wv](const FormRun&) { return std::optional(printed_big(wv)); });
  }
  w.yield("U64", y, [yv](const FormRun&) { return std::optional(std::to_string(yv)); });
}

// `[]I64{1, -2}`, `[2]I64{...}`, `[]U256{7}`, `[]I256{-1, 2}`, yielded.
void array_literal(FormWriter& w) {
  const Kind& kind = w.rng().pick(kKinds);
  const bool fixed = w.rng().one_in(3);
  const int count = w.rng().between(1, 3);
  std::string elements, shown = "[";
  for (int k = 0; k < count; ++k) {
    const auto [text, v] = literal(w, kind);
    elements += (k == 0 ? "" : ", ") + text;
    shown += (k == 0 ? "" : " ") + std::to_string(v);
  }
  shown += "]";
  const std::string type = (fixed ? "[" + std::to_string(count) + "]" : "[]") + std::string(kind.name);
  w.yield(type, type + "{" + elements + "}", [shown](const FormRun&) { return std::optional(shown); });
}

}  // namespace

OracleEndpoint literals_in_place(Random& rng, const std::string& name, const FormContext& context) {
  FormWriter w(rng, context.has_state ? name + "!" : name);
  const int steps = rng.between(3, 5);
  for (int s = 0; s < steps; ++s) {
    switch (rng.below(5)) {
      case 0:
      case 1: {
        const Kind& kind = rng.pick(kKinds);
        const auto [x, value] = operand(w, kind);
        if (rng.one_in(3)) {
          comparison_beside(w, kind, x, value);
        } else {
          operator_beside(w, kind, x, value);
        }
        break;
      }
      case 2: {
        const auto [x, value] = operand(w, kKinds[0]);
        inside_parts(w, x, value);
        break;
      }
      case 3: multiple_targets(w); break;
      default: array_literal(w); break;
    }
  }
  if (context.has_state) {
    // Two fields written on one line, then read back in the same call.
    const auto [st, s0] = literal(w, kKinds[0]);
    const std::int64_t sv = s0;
    const std::int64_t cv = rng.pick(kLiterals);
    const std::string state = context.module + ".State.";
    w.line("mutate " + st + ", " + std::to_string(cv) + " -> " + state + "si, " + state + "sc");
    const std::string s = w.fresh("s");
    w.line("observe " + s + " <- " + state + "si:");
    w.yield("I64", s, [sv](const FormRun&) { return std::optional(std::to_string(sv)); }, 1);
  }
  return w.finish(3);
}

}  // namespace codegen::testing::forms
