// The families of values: `~` on each integer type, its result yielded in
// that type (or brought to a U64 by a mask and a conversion), and slices of
// fixed arrays, yielded, measured, grown and walked.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "codegen/testing/module_forms_parts.h"

namespace codegen::testing::forms {
namespace {

// Builds two kinds of test module together with the outputs they must give. complements() writes
// four blocks in a fixed order on one FormWriter, for U64, I64, U256 and I256; each declares a
// local and yields expressions around its complement, with printers that work out the expected
// result. fixed_slices() fills one fixed array, then takes two or three random ranges of it and
// puts each to one of five uses. Numbers are kept in 64-bit leaves: signed ones in two's
// complement, 256-bit ones by their low word, with the upper words added on printing.
constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};

// A 256-bit number as the lab prints it, from its magnitude's four 64-bit
// words (the low one first): big-endian bytes without the leading zero
// bytes, and zero as `big()`.
std::string big_text(bool negative, const std::array<std::uint64_t, 4>& magnitude) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (int word = 3; word >= 0; --word) {
    for (int byte = 7; byte >= 0; --byte) {
      const auto v = static_cast<unsigned>((magnitude[static_cast<std::size_t>(word)] >> (8 * byte)) & 0xff);
      // Zero bytes are dropped only while no digit has been written, so those inside or at the end
      // stay. 256 gives the bytes 01 and 00 and prints as `big(0x0100)`.
      if (hex.empty() && v == 0) continue;
      hex += kHex[v >> 4];
      hex += kHex[v & 15];
    }
  }
  // Only a zero magnitude gets here with no digits, so zero never carries a sign.
  if (hex.empty()) return "big()";
  return std::string("big(") + (negative ? "-" : "") + "0x" + hex + ")";
}

// A signed value that fits in 64 bits, as an I256 prints.
std::string signed_big(std::int64_t v) {
  // The negation is done on unsigned values because `-v` would overflow for the lowest int64. For
  // -7 it gives 7, printed as `big(-0x07)`.
  const std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  return big_text(v < 0, {magnitude, 0, 0, 0});
}

// The signed value a leaf holds in two's complement.
std::int64_t signed_leaf(const FormRun& run, const std::string& path) {
  return static_cast<std::int64_t>(run.leaf(path));
}

// f is a plain function pointer, so the lambdas passed in can't capture anything; the value
// reaches them as the argument when the printer runs.
FormPrinter print_i64(std::string path, std::int64_t (*f)(std::int64_t)) {
  return [path = std::move(path), f](const FormRun& run) {
    return std::optional(std::to_string(f(signed_leaf(run, path))));
  };
}

// The arithmetic stays in 64 bits although the module's type has 256, so the result of f must fit
// in an int64.
FormPrinter print_i256(std::string path, std::int64_t (*f)(std::int64_t)) {
  return
      [path = std::move(path), f](const FormRun& run) { return std::optional(signed_big(f(signed_leaf(run, path)))); };
}

FormPrinter print_bool(std::string path, bool (*f)(std::int64_t)) {
  return [path = std::move(path), f](const FormRun& run) {
    return std::optional(std::string(f(signed_leaf(run, path)) ? "true" : "false"));
  };
}

// `var y = ~x` and y yielded: the variable takes the type of `~x`.
void through_variable(FormWriter& w, const std::string& type, const std::string& x, FormPrinter printed) {
  const std::string y = w.fresh("y");
  // No action goes with this line, so y gets no leaf from it. The printer passed in has to work
  // from the leaf of x.
  w.line("var " + y + " = ~" + x);
  w.yield(type, y, std::move(printed));
}

// Small integers an I64 or I256 starts from: a signed difference of the
// small arguments and literals.
constexpr std::array<std::uint64_t, 4> kOffsets{0, 1, 7, 300};

void u64_complement(FormWriter& w) {
  const std::string x = w.fresh("x");
  const FormExpr e = w.value(1);
  w.line("var " + x + " U64 = " + e.text, [x, eval = e.eval](FormRun& run) {
    const auto v = eval(run);
    if (v) run.leaves[x] = *v;
    return v.has_value();
  });
  // The leaf is read each time this is called, so it must run after the declaration's action has
  // set x.
  const auto complement = [x](const FormRun& run) { return ~run.leaf(x); };
  switch (w.rng().below(4)) {
    case 0: w.yield_u64({"~" + x, [complement](const FormRun& run) { return std::optional(complement(run)); }}); break;
    case 1:
      // For x = 5 the mask leaves 65530, which is 65535 - 5.
      w.yield_u64({"(~" + x + " & 65535)",
                   [complement](const FormRun& run) { return std::optional(complement(run) & 65535); }});
      break;
    case 2: {
      const FormExpr other = w.value(0);
      w.yield_u64({"(~" + x + " ^ " + other.text + ")",
                   [complement, eval = other.eval](const FormRun& run) -> std::optional<std::uint64_t> {
                     const auto v = eval(run);
                     // If the other operand has no value, there is no expected output either.
                     if (!v) return std::nullopt;
                     return complement(run) ^ *v;
                   }});
      break;
    }
    default:
      through_variable(w, "U64", x,
                       [complement](const FormRun& run) { return std::optional(std::to_string(complement(run))); });
      break;
  }
}

// `var i I64 = (a.ToI64() - 7)` or `(7 - b.ToI64())`, `var j I256 = ...`
// likewise: a small signed value, kept as its two's complement.
std::string signed_local(FormWriter& w, const std::string& prefix, const std::string& type) {
  const std::string i = w.fresh(prefix);
  const std::uint64_t offset = w.rng().pick(kOffsets);
  const bool first = w.rng().one_in(2);
  // The flag picks the argument, the side it stands on and the arithmetic in the action, which
  // must stay in step: a is on the left of the minus, b on the right.
  const std::string arg = std::string(first ? "a" : "b") + ".To" + type + "()";
  const std::string o = std::to_string(offset);
  w.line("var " + i + " " + type + " = " + (first ? "(" + arg + " - " + o + ")" : "(" + o + " - " + arg + ")"),
         [i, first, offset](FormRun& run) {
           const auto v = static_cast<std::int64_t>(first ? run.a : run.b);
           const auto o = static_cast<std::int64_t>(offset);
           // With an offset of 7, a = 3 gives -4, stored as 2^64 - 4, and b = 3 gives 4.
           run.leaves[i] = static_cast<std::uint64_t>(first ? v - o : o - v);
           return true;
         });
  return i;
}

void i64_complement(FormWriter& w) {
  const std::string i = signed_local(w, "i", "I64");
  // `~v` equals `-v - 1`. For v = -4 the complement is 3, its double 6, and the sum with v is -1,
  // as it is for every v.
  switch (w.rng().below(4)) {
    case 0: w.yield("I64", "~" + i, print_i64(i, [](std::int64_t v) { return ~v; })); break;
    case 1: w.yield("I64", "(~" + i + " * 2)", print_i64(i, [](std::int64_t v) { return ~v * 2; })); break;
    case 2: w.yield("I64", "(~" + i + " + " + i + ")", print_i64(i, [](std::int64_t v) { return ~v + v; })); break;
    default: through_variable(w, "I64", i, print_i64(i, [](std::int64_t v) { return ~v; })); break;
  }
  // `~v < v` holds exactly when v is not negative: for 0 it compares -1 with 0, for -1 it compares
  // 0 with -1.
  if (w.rng().one_in(2))
    w.yield("Bool", "(~" + i + " < " + i + ")", print_bool(i, [](std::int64_t v) { return ~v < v; }));
}

void u256_complement(FormWriter& w) {
  const std::string x = w.fresh("w");
  const std::uint64_t offset = w.rng().pick(kOffsets);
  w.line("var " + x + " U256 = (b.ToU256() + " + std::to_string(offset) + ")", [x, offset](FormRun& run) {
    // This sum is made in 64 bits and the module's in 256, so they agree only while b plus the
    // offset stays below 2^64.
    run.leaves[x] = run.b + offset;
    return true;
  });
  const auto complement = [x](const FormRun& run) {
    // x fits in the low word, so the three upper words of its complement are all ones. For x = 0
    // the output has 64 digits f.
    return std::optional(big_text(false, {~run.leaf(x), kAllOnes, kAllOnes, kAllOnes}));
  };
  switch (w.rng().below(4)) {
    case 0: w.yield("U256", "~" + x, complement); break;
    case 1:
      // A number and its complement differ in every bit, so the result is the same for any x and
      // no leaf is read.
      w.yield("U256", "(~" + x + " ^ " + x + ")", [](const FormRun&) {
        return std::optional(big_text(false, {kAllOnes, kAllOnes, kAllOnes, kAllOnes}));
      });
      break;
    case 2: {
      // A literal beside a U256 in `&` is taken as a U64: the mask is a
      // variable.
      const std::string mask = w.fresh("m");
      w.line("var " + mask + " U256 = 65535");
      // The mask clears everything above the low 16 bits, so the result fits a U64 and the low
      // word is enough to predict it.
      w.yield_u64(
          {"U64(~" + x + " & " + mask + ")", [x](const FormRun& run) { return std::optional(~run.leaf(x) & 65535); }});
      break;
    }
    default: through_variable(w, "U256", x, complement); break;
  }
}

void i256_complement(FormWriter& w) {
  const std::string j = signed_local(w, "j", "I256");
  switch (w.rng().below(3)) {
    case 0: w.yield("I256", "~" + j, print_i256(j, [](std::int64_t v) { return ~v; })); break;
    // `~v - v` equals `-2v - 1`: for v = -4 it is 7, printed as `big(0x07)`.
    case 1: w.yield("I256", "(~" + j + " - " + j + ")", print_i256(j, [](std::int64_t v) { return ~v - v; })); break;
    default: through_variable(w, "I256", j, print_i256(j, [](std::int64_t v) { return ~v; })); break;
  }
  // The comparison is the reverse of the I64 one, so it is true exactly for negative values.
  if (w.rng().one_in(2))
    w.yield("Bool", "(~" + j + " > " + j + ")", print_bool(j, [](std::int64_t v) { return ~v > v; }));
}

// ---- slices of a fixed array --------------------------------------------------

// The elements from..to of the array at `from_path` as the array `to_path`.
void put_slice(FormRun& run, const std::string& to_path, const std::string& from_path, int from, int to) {
  // The end is exclusive and the indexes start again at 0. For 2 to 4 the count is 2, and elements
  // 2 and 3 become `[0]` and `[1]`. Equal bounds give a count of 0 and no elements.
  Leaves value{{"#", static_cast<std::uint64_t>(to - from)}};
  for (int k = from; k < to; ++k)
    value["[" + std::to_string(k - from) + "]"] = run.leaf(from_path + "[" + std::to_string(k) + "]");
  run.put(to_path, value);
}

}  // namespace

OracleEndpoint complements(Random& rng, const std::string& name, const FormContext&) {
  FormWriter w(rng, name);
  u64_complement(w);
  i64_complement(w);
  u256_complement(w);
  i256_complement(w);
  return w.finish(3);
}

OracleEndpoint fixed_slices(Random& rng, const std::string& name, const FormContext&) {
  FormWriter w(rng, name);
  const std::string f = w.fresh("f");
  const int size = rng.between(3, 5);
  std::vector<FormExpr> items;
  std::string text;
  for (int k = 0; k < size; ++k) {
    // Text and prediction come from the same items, and the action below captures its own copy of
    // the vector.
    items.push_back(w.value(1));
    text += (k == 0 ? "" : ", ") + items.back().text;
  }
  w.line("var " + f + " = [" + std::to_string(size) + "]U64{" + text + "}", [f, items](FormRun& run) {
    run.leaves[f + "#"] = items.size();
    for (std::size_t k = 0; k < items.size(); ++k) {
      const auto v = items[k].eval(run);
      if (!v) return false;
      run.leaves[f + "[" + std::to_string(k) + "]"] = *v;
    }
    return true;
  });
  const std::string fixed_type = "[" + std::to_string(size) + "]U64";
  const int uses = rng.between(2, 3);
  for (int u = 0; u < uses; ++u) {
    const int from = rng.between(0, size);
    // Drawing the end from `from` upwards keeps the range from running backwards. Both may equal
    // size, so empty slices occur, even at the very end.
    const int to = rng.between(from, size);
    std::string range = "[" + std::to_string(from) + ":" + std::to_string(to) + "]";
    if (from == 0 && rng.one_in(2)) range = "[:" + std::to_string(to) + "]";
    // A bound is left out only where it equals its default. If both tests pass for a full range,
    // this text replaces the one above: `[0:]` instead of `[:5]`, with the same elements.
    if (to == size && rng.one_in(2)) range = "[" + std::to_string(from) + ":]";
    const std::string slice = f + range;
    const std::string part = w.fresh("s");
    // The slice as a value of its own, for the printers.
    const FormAction take = [part, f, from, to](FormRun& run) {
      put_slice(run, part, f, from, to);
      return true;
    };
    switch (rng.below(5)) {
      case 0:
        w.line("var " + part + " = " + slice, take);
        w.yield("[]U64", part, [part](const FormRun& run) { return std::optional(list_text(run, part)); });
        break;
      case 1:
        w.yield_u64(
            {"len(" + slice + ")", [n = to - from](const FormRun&) { return std::optional<std::uint64_t>(n); }});
        break;
      case 2: {
        // Grown: only a []U64 takes an append.
        w.line("var " + part + " = " + slice, take);
        append_leaf(w, part);
        w.yield("[]U64", part, [part](const FormRun& run) { return std::optional(list_text(run, part)); });
        break;
      }
      case 3: {
        // Walked by a loop.
        const std::string sum = w.fresh("t");
        w.line("var " + sum + " U64");
        const std::string i = w.fresh("k");
        const std::string v = w.fresh("v");
        w.line("for " + i + ", " + v + " in " + slice + ":");
        // This one action stands for the whole loop: it adds up the range in a single run,
        // whatever the number of passes. For elements 4, 5, 6 and the range 1 to 3 the sum is 11.
        w.line(
            sum + " += " + v,
            [sum, f, from, to](FormRun& run) {
              std::optional<std::uint64_t> total = 0;
              for (int k = from; k < to && total; ++k)
                total = checked_add(*total, run.leaf(f + "[" + std::to_string(k) + "]"));
              // If checked_add gives no value, the loop above stops and the leaf is left alone. An
              // empty range still stores 0.
              if (total) run.leaves[sum] = *total;
              return total.has_value();
            },
            1);
        w.yield_u64(leaf_expr(sum));
        break;
      }
      default: {
        // Changed in its first element, if any; the array keeps its own.
        w.line("var " + part + " = " + slice, take);
        // An empty slice has no element 0 to store into; it is then yielded unchanged.
        if (to > from) {
          const FormExpr v = w.value(1);
          w.line(part + "[0] = " + v.text, [part, eval = v.eval](FormRun& run) {
            const auto x = eval(run);
            if (x) run.leaves[part + "[0]"] = *x;
            return x.has_value();
          });
        }
        w.yield("[]U64", part, [part](const FormRun& run) { return std::optional(list_text(run, part)); });
        // With f holding 1, 2, 3 and 9 stored through `f[1:]`, the slice shows 9, 3 and f still 1,
        // 2, 3. The later uses count on this, as they read the same leaves of f.
        w.yield(fixed_type, f, [f](const FormRun& run) { return std::optional(list_text(run, f)); });
        break;
      }
    }
  }
  return w.finish(3);
}

}  // namespace codegen::testing::forms
