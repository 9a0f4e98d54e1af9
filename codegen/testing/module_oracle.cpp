/*
 * Builds small random endpoints as source text together with the results their calls must give,
 * worked out in C++ on the same expression trees. A seeded builder draws the trees; each tree can
 * print itself for the source and evaluate itself for the expected value, so the two come from one
 * object. One generator covers branches, a loop and optional later stages, the other a state field
 * carried from call to call. An empty optional stands for a failing call throughout. The order of
 * the random draws fixes what a seed produces, so adding, removing or moving a draw changes the
 * endpoints.
 */
#include "codegen/testing/module_oracle.h"

#include <array>
#include <limits>
#include <memory>
#include <utility>

#include "codegen/testing/seeded_random.h"

namespace codegen::testing {
namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

using Random = SeededRandom;

// The values of the names while the endpoint runs.
struct Env {
  std::uint64_t a = 0, b = 0, x = 0, i = 0, j = 0, v = 0;

  // Any letter other than the five listed reads v, so a new name needs its own case here as well
  // as a field.
  std::uint64_t get(char name) const {
    switch (name) {
      case 'a': return a;
      case 'b': return b;
      case 'x': return x;
      case 'i': return i;
      case 'j': return j;
      default: return v;
    }
  }
};

// Small values mix with ones that reach the limits: 4294967296 times itself is 2^64, which no
// longer fits, and kMax plus 1 overflows too.
constexpr std::array<std::uint64_t, 8> kValues{0, 1, 2, 3, 7, 255, 1ULL << 32, kMax};
// The position is the meaning: Node::apply switches on the same index, so a change of order here
// must be made there too.
constexpr std::array<const char*, 8> kOperators{"+", "-", "*", "/", "%", "&", "|", "^"};
// Indexed in step with compare below. The order differs from the kComparisons of the module
// generator, so an index from one does not fit the other.
constexpr std::array<const char*, 6> kComparisons{"<", "<=", ">", ">=", "==", "!="};

// An expression over literals and the names a, b, x, i, j, v.
struct Node {
  enum class Kind { Literal, Name, Binary } kind = Kind::Literal;
  std::uint64_t value = 0;  // a literal's value
  char name = 'a';
  std::size_t op = 0;  // into kOperators
  std::unique_ptr<Node> left, right;

  // Every binary node brings its own parentheses, so the text never leans on operator precedence:
  // a product over a sum prints as ((a + 1) * 3), the same grouping eval uses.
  std::string text() const {
    switch (kind) {
      case Kind::Literal: return std::to_string(value);
      case Kind::Name: return std::string(1, name);
      case Kind::Binary: return "(" + left->text() + " " + kOperators[op] + " " + right->text() + ")";
    }
    return "";
  }

  // Left operand first; nothing for an overflow or a division by zero.
  std::optional<std::uint64_t> eval(const Env& env) const {
    switch (kind) {
      case Kind::Literal: return value;
      case Kind::Name: return env.get(name);
      case Kind::Binary: break;
    }
    // A failure in either operand fails the whole tree, even where the operator would ignore the
    // value, as in 0 * (1 / 0).
    const auto l = left->eval(env);
    if (!l) return std::nullopt;
    const auto r = right->eval(env);
    if (!r) return std::nullopt;
    return apply(op, *l, *r);
  }

  // Static so that the endpoint models can also use it for additions that belong to no tree, with
  // the same overflow rule.
  static std::optional<std::uint64_t> apply(std::size_t op, std::uint64_t l, std::uint64_t r) {
    std::uint64_t out = 0;
    switch (op) {
      case 0: return __builtin_add_overflow(l, r, &out) ? std::nullopt : std::optional(out);
      // Values are unsigned, so a difference below zero counts as overflow: 2 - 3 gives nothing,
      // not a wrapped number.
      case 1: return __builtin_sub_overflow(l, r, &out) ? std::nullopt : std::optional(out);
      case 2: return __builtin_mul_overflow(l, r, &out) ? std::nullopt : std::optional(out);
      // The divisor is tested first because dividing by zero is undefined in C++ itself.
      case 3: return r == 0 ? std::nullopt : std::optional(l / r);
      case 4: return r == 0 ? std::nullopt : std::optional(l % r);
      case 5: return l & r;
      case 6: return l | r;
      default: return l ^ r;
    }
  }
};

class Builder {
 public:
  explicit Builder(std::uint64_t seed) : rng_(seed) {}

  // Names usable: a and b always, then x, then i.
  std::unique_ptr<Node> expr(int depth, std::string_view names) {
    auto n = std::make_unique<Node>();
    // At depth 0 only a literal or a name can be drawn, which ends the recursion. Above that,
    // three of the five choices make a binary node, so depth 2 gives at most four leaves.
    const std::size_t choice = rng_.below(depth > 0 ? 5 : 2);
    if (choice == 0) {
      n->value = kValues[rng_.below(kValues.size())];
    } else if (choice == 1) {
      n->kind = Node::Kind::Name;
      // The caller must pass a non-empty set holding only names in scope where the text will
      // stand.
      n->name = names[rng_.below(names.size())];
    } else {
      n->kind = Node::Kind::Binary;
      n->op = rng_.below(kOperators.size());
      // Two statements fix the order of the draws, left subtree first; as arguments of one call
      // their order would be up to the compiler.
      n->left = expr(depth - 1, names);
      n->right = expr(depth - 1, names);
    }
    return n;
  }

  // Draws from the same stream as expr, so structural choices and expressions interleave in one
  // sequence.
  std::size_t below(std::size_t n) { return rng_.below(n); }

 private:
  Random rng_;
};

// The output r as the lab prints it.
std::optional<std::string> printed(std::optional<std::uint64_t> r) {
  if (!r) return std::nullopt;
  return "r: " + std::to_string(*r);
}

bool compare(std::size_t op, std::uint64_t l, std::uint64_t r) {
  switch (op) {
    case 0: return l < r;
    case 1: return l <= r;
    case 2: return l > r;
    case 3: return l >= r;
    case 4: return l == r;
    default: return l != r;
  }
}

}  // namespace

OracleEndpoint generate_oracle_endpoint(std::uint64_t seed, const std::string& name) {
  Builder g(seed ^ 0x6f7261636c65ULL);
  // x is not declared yet at its own initializer, so only a and b may appear.
  const auto start = g.expr(2, "ab");
  const auto then = g.expr(2, "abx");
  const auto otherwise = g.expr(2, "abx");
  // From 0 to 3 rounds. With 0 the loop body never runs, and an early return inside it is never
  // reached.
  const std::size_t rounds = g.below(4);
  const std::size_t cmp = g.below(kComparisons.size());
  const auto test_left = g.expr(1, "abxi");
  const auto test_right = g.expr(1, "abxi");
  const auto step = g.expr(2, "abxi");
  // Or the loop's branch leaves with a bare return, and the result is what
  // a yield before the loop set.
  const bool early = g.below(3) == 0;
  const auto yielded = g.expr(2, "abx");

  // Optional stages after the loop: a helper function, an array walk, the
  // length of a formatted number, a short-circuit test.
  const bool helper = g.below(2) == 0;
  // Drawn whether or not the stage is used, like the other optional parts, so switching a stage
  // off does not shift the draws after it. Here a and b are the helper's own parameters, not the
  // endpoint's.
  const auto helper_value = g.expr(2, "ab");
  const bool walk = g.below(2) == 0;
  const std::size_t walk_cmp = g.below(kComparisons.size());
  const auto walk_bound = g.expr(1, "abx");
  const auto walk_step = g.expr(2, "abxjv");
  const bool digits = g.below(3) == 0;
  const bool short_circuit = g.below(2) == 0;
  const bool is_and = g.below(2) == 0;
  // Declarators separated by commas are initialized from left to right, so these draws keep a
  // fixed order.
  const std::size_t sc_cmp1 = g.below(kComparisons.size()), sc_cmp2 = g.below(kComparisons.size());
  const auto sc1 = g.expr(1, "abx"), sc2 = g.expr(1, "abx"), sc3 = g.expr(2, "abx"), sc4 = g.expr(2, "abx");
  const auto sc_step = g.expr(2, "abx");

  // The stages are appended in the order in which run models them below; the two must change
  // together, since each stage reads the x left by the one before.
  std::string stages;
  if (helper) stages += "    x = (hr)<- " + name + "h(a: x, b: a)\n";
  if (walk) {
    stages += "    var xs []U64 = []U64{a, x}\n"
              "    xs = append(xs, b)\n"
              "    for j, v in xs:\n"
              "        if (v " + std::string(kComparisons[walk_cmp]) + " " + walk_bound->text() + "):\n" +
              "            x = " + walk_step->text() + "\n";
  }
  if (digits) stages += "    x = x + len(f\"{x}\")\n";
  if (short_circuit) {
    stages += "    if ((" + sc1->text() + " " + kComparisons[sc_cmp1] + " " + sc2->text() + ") " + (is_and ? "&&" : "||") +
              " (" + sc3->text() + " " + kComparisons[sc_cmp2] + " " + sc4->text() + ")):\n" +
              "        x = " + sc_step->text() + "\n";
  }

  OracleEndpoint out;
  out.name = name;
  if (helper) out.source = "func " + name + "h(a U64, b U64) -> (hr U64):\n    return (hr: " + helper_value->text() + ")\n\n";
  out.source += "endpoint invokable " + name + "(a U64, b U64, c Bool) -> (r U64):\n" +
               "    var x U64 = " + start->text() + "\n" +
               "    if c:\n" +
               "        x = " + then->text() + "\n" +
               "    else:\n" +
               "        x += " + otherwise->text() + "\n" +
               (early ? "    yield r " + yielded->text() + "\n" : std::string()) +
               "    for i in range(" + std::to_string(rounds) + "):\n" +
               "        if " + "(" + test_left->text() + " " + kComparisons[cmp] + " " + test_right->text() + "):\n" +
               (early ? std::string("            return\n") : "            x = " + step->text() + "\n") + stages +
               "    return (r: x)\n";

  // Runs the endpoint's body for the arguments; nothing when it must fail.
  const auto run = [&](Env env, bool c) -> std::optional<std::uint64_t> {
    // env is a copy, so the changes to x made here do not reach the caller's arguments.
    auto x = start->eval(env);
    if (!x) return std::nullopt;
    env.x = *x;
    if (c) {
      x = then->eval(env);
    } else {
      const auto add = otherwise->eval(env);
      // The else branch adds to x instead of replacing it, so the sum itself can overflow and fail
      // the call.
      x = add ? Node::apply(0, env.x, *add) : std::nullopt;
    }
    if (!x) return std::nullopt;
    env.x = *x;
    // Worked out before the loop, with the x of that moment. If it fails, the call fails even when
    // the loop would never return early. Without the early form the 0 is a filler that is never
    // returned.
    const auto result = early ? yielded->eval(env) : std::optional<std::uint64_t>(0);
    if (!result) return std::nullopt;
    for (std::uint64_t i = 0; i < rounds; ++i) {
      env.i = i;
      const auto l = test_left->eval(env);
      if (!l) return std::nullopt;
      const auto r = test_right->eval(env);
      if (!r) return std::nullopt;
      if (!compare(cmp, *l, *r)) continue;
      // Leaves the whole function, skipping the later stages. If the test never holds, the final
      // return of x replaces the yielded value.
      if (early) return result;
      x = step->eval(env);
      if (!x) return std::nullopt;
      env.x = *x;
    }
    if (helper) {
      // The helper sees only its arguments: with x = 7 and a = 2 in the endpoint, its a is 7 and
      // its b is 2.
      Env call;
      call.a = env.x;
      call.b = env.a;
      x = helper_value->eval(call);
      if (!x) return std::nullopt;
      env.x = *x;
    }
    if (walk) {
      // The loop walks the array as it was made: a, x, b.
      const std::uint64_t items[] = {env.a, env.x, env.b};
      for (std::uint64_t j = 0; j < 3; ++j) {
        env.j = j;
        env.v = items[j];
        // Evaluated anew for each item, because an earlier item may have changed x, while the
        // items themselves stay as they were.
        const auto bound = walk_bound->eval(env);
        if (!bound) return std::nullopt;
        if (!compare(walk_cmp, env.v, *bound)) continue;
        x = walk_step->eval(env);
        if (!x) return std::nullopt;
        env.x = *x;
      }
    }
    if (digits) {
      // Adds the count of decimal digits: 255 becomes 258. For kMax, which has 20 digits, the sum
      // overflows and the call fails.
      x = Node::apply(0, env.x, std::to_string(env.x).size());
      if (!x) return std::nullopt;
      env.x = *x;
    }
    if (short_circuit) {
      // Returns an optional so that a test that fails to evaluate stays distinct from one that is
      // false.
      const auto test = [&](const Node& l, std::size_t op, const Node& r) -> std::optional<bool> {
        const auto lv = l.eval(env);
        const auto rv = lv ? r.eval(env) : std::nullopt;
        if (!rv) return std::nullopt;
        return compare(op, *lv, *rv);
      };
      const auto first = test(*sc1, sc_cmp1, *sc2);
      if (!first) return std::nullopt;
      bool taken = *first;
      // The second test runs only when the first does not decide.
      if (*first == is_and) {
        // With && this is reached after a true first test, with || after a false one. Otherwise
        // the second test stays unevaluated, so an overflow in it must not fail the call.
        const auto second = test(*sc3, sc_cmp2, *sc4);
        if (!second) return std::nullopt;
        taken = *second;
      }
      if (taken) {
        x = sc_step->eval(env);
        if (!x) return std::nullopt;
        env.x = *x;
      }
    }
    return env.x;
  };

  // Three calls that end with a result, where the arguments allow, and one
  // that fails: most arguments overflow somewhere, and a failed call
  // checks little of what follows the failure.
  std::size_t results = 0, failures = 0;
  // The limit of 16 tries ends the search for endpoints that nearly always fail or never do; such
  // endpoints get fewer than four calls.
  for (int k = 0; k < 16 && out.calls.size() < 4; ++k) {
    Env env;
    env.a = kValues[g.below(kValues.size())];
    env.b = kValues[g.below(kValues.size())];
    const bool c = g.below(2) == 0;
    const auto result = run(env, c);
    // Asks whether a result is present, not whether it is nonzero: a result of 0 counts as a
    // success. Surplus calls of either sort are dropped.
    if (result ? results == 3 : failures == 1) continue;
    ++(result ? results : failures);
    out.calls.push_back(
        {"a: " + std::to_string(env.a) + ", b: " + std::to_string(env.b) + ", c: " + (c ? "true" : "false"),
         printed(result), ""});
  }
  return out;
}

// The calls form a sequence: each expected result builds on the state the previous ones left, so
// they hold only when run in this order, starting from initial, with no other writer of the field
// in between.
OracleEndpoint generate_state_oracle(std::uint64_t seed, const std::string& name, const std::string& state_ref,
                                     std::uint64_t initial) {
  Builder g(seed ^ 0x7374617465ULL);
  // At least one round, so the step is evaluated in every call.
  const std::size_t rounds = 1 + g.below(3);
  const auto step = g.expr(2, "axi");
  const std::size_t cmp = g.below(kComparisons.size());
  const auto test_left = g.expr(1, "axi");
  const auto test_right = g.expr(1, "axi");
  // Changes only the text. Leaving by return gives x, and leaving by break gives the field just
  // written from x, so the model below needs no case for it.
  const bool returns = g.below(2) == 0;

  OracleEndpoint out;
  out.name = name;
  out.source = "endpoint invokable " + name + "(a U64) -> (r U64):\n" +
               "    mutate x <- " + state_ref + ":\n" +
               "        for i in range(" + std::to_string(rounds) + "):\n" +
               "            x = " + step->text() + "\n" +
               "            if (" + test_left->text() + " " + kComparisons[cmp] + " " + test_right->text() + "):\n" +
               (returns ? "                return (r: x)\n" : "                break\n") +
               "    observe u <- " + state_ref + ":\n" +
               "        yield r u\n";

  std::uint64_t state = initial;
  // One call: the new state and the result, or nothing when it fails.
  const auto call = [&](std::uint64_t a) -> std::optional<std::uint64_t> {
    Env env;
    env.a = a;
    env.x = state;
    for (std::uint64_t i = 0; i < rounds; ++i) {
      env.i = i;
      const auto x = step->eval(env);
      if (!x) return std::nullopt;
      env.x = *x;
      // The test follows the step here, so it sees the x of this round.
      const auto l = test_left->eval(env);
      const auto r = l ? test_right->eval(env) : std::nullopt;
      if (!r) return std::nullopt;
      if (compare(cmp, *l, *r)) break;  // a return writes the state back too
    }
    // Reached only when nothing failed, so a failing call leaves the state alone: with state 5 and
    // a step of x + a, passing kMax fails and the next call starts from 5 again.
    state = env.x;
    return state;
  };
  for (int k = 0; k < 4; ++k) {
    const std::uint64_t a = kValues[g.below(kValues.size())];
    // Every call is kept, failures included, and call runs exactly once for each, since running it
    // moves the state on.
    out.calls.push_back({"a: " + std::to_string(a), printed(call(a)), ""});
  }
  return out;
}

}  // namespace codegen::testing
