// The expressions of generated code, each well typed by construction.
#include <string>
#include <utility>

#include "codegen/testing/module_generator_parts.h"

namespace codegen::testing::generator {

// Callers pass scalar kinds; a kind without a case would get 0. The number spelled out for U64 is
// 2^64 - 1, the largest value, where adding 1 already leaves the range.
std::string Generator::literal(const ValueType& t) {
  switch (t.kind) {
    case ValueKind::U64: return rng_.one_in(12) ? "18446744073709551615" : std::string(rng_.pick(kU64Literals));
    case ValueKind::Bool: return rng_.one_in(2) ? "true" : "false";
    // The entry is put between the quotes without escaping, so kStrings must not contain a quote.
    case ValueKind::String: return "\"" + std::string(rng_.pick(kStrings)) + "\"";
    case ValueKind::I64: return std::string(rng_.pick(kI64Literals));
    case ValueKind::U256: return std::string(rng_.pick(kU256Literals));
    default: return "0";
  }
}

// Fills every field by name. The depth is passed on unchanged, so for class fields the recursion
// ends through the class order: a C2 may need a C1, which may need a C0, which has no class
// fields.
std::string Generator::construct(Frame& f, int c, int depth) {
  const ClassDecl& cls = classes_[static_cast<std::size_t>(c)];
  std::string s = cls.name + "{";
  for (std::size_t i = 0; i < cls.fields.size(); ++i) {
    s += (i == 0 ? "" : ", ") + cls.fields[i].name + ": " + expr(f, cls.fields[i].type, depth);
  }
  return s + "}";
}

// Passes each argument by name and does not lower depth itself; call_of() receives an already
// lowered one from the expression methods.
std::string Generator::call_text(Frame& f, const CallableDecl& fn, int depth) {
  std::string s = fn.name + "(";
  for (std::size_t i = 0; i < fn.params.size(); ++i) {
    s += (i == 0 ? "" : ", ") + fn.params[i].name + ": " + expr(f, fn.params[i].type, depth);
  }
  return s + ")";
}

// Prefers a visible local of the class, then a call that returns one, and falls back to
// construct(), so the result is never empty.
std::string Generator::class_value(Frame& f, int c, int depth) {
  std::vector<Local> vars;
  for (const Local& v : visible_classes(f)) {
    if (v.type.cls == c) vars.push_back(v);
  }
  if (!vars.empty() && !rng_.one_in(4)) return vars[rng_.below(vars.size())].name;
  if (depth > 0 && rng_.one_in(3)) {
    if (std::string call = call_of(f, ValueType{ValueKind::Class, c}, depth - 1); !call.empty()) return call;
  }
  return construct(f, c, depth);
}

// Dispatches on the type, so the text returned always has type t. Depth is the number of levels
// that may still be nested, and zero or less leaves the simplest forms. Negative values are
// normal: an array at depth 0 asks u64_expr() for depth -1, which acts like 0.
std::string Generator::expr(Frame& f, const ValueType& t, int depth) {
  switch (t.kind) {
    case ValueKind::U64: return u64_expr(f, depth);
    case ValueKind::Bool: return bool_expr(f, depth);
    case ValueKind::String: return string_expr(f, depth);
    case ValueKind::Array: {
      const auto vars = visible(f, kArray);
      if (!vars.empty() && rng_.one_in(2)) {
        const std::string& a = vars[rng_.below(vars.size())].name;
        if (!rng_.one_in(3)) return a;
        // An empty upper bound gives the open form, such as v[0:]. It is drawn before the lower
        // bound to keep the order of draws fixed.
        const std::string hi = rng_.one_in(2) ? u64_expr(f, 0) : "";
        const std::string lo = u64_expr(f, 0);
        return a + "[" + lo + ":" + hi + "]";
      }
      // The remainder keeps the length between 0 and 3, however large the inner expression gets.
      if (rng_.one_in(4)) return "make([]U64, (" + u64_expr(f, depth - 1) + " % 4))";
      std::string items;
      const int n = rng_.between(0, 2);
      for (int i = 0; i < n; ++i) items += (items.empty() ? "" : ", ") + u64_expr(f, depth - 1);
      return "[]U64{" + items + "}";
    }
    case ValueKind::Map: {
      const auto vars = visible(f, kMap);
      if (!vars.empty() && rng_.one_in(2)) return vars[rng_.below(vars.size())].name;
      std::string entries;
      const int n = rng_.between(1, 2);
      for (int i = 0; i < n; ++i) {
        const std::string value = u64_expr(f, depth - 1);
        const std::string key = string_expr(f, depth - 1);
        entries += (entries.empty() ? "" : ", ") + key + ": " + value;
      }
      return "Map[String]U64{" + entries + "}";
    }
    case ValueKind::Class: return class_value(f, t.cls, depth);
    case ValueKind::I64: return wide_expr(f, kI64, depth);
    case ValueKind::U256: return wide_expr(f, kU256, depth);
    case ValueKind::Strings: return "\"\".Split(delim: \",\")";
    case ValueKind::Objects: return type_text(t) + "{}";
    case ValueKind::Flags: {
      const std::string value = bool_expr(f, depth - 1);
      return "Map[U64]Bool{" + u64_expr(f, depth - 1) + ": " + value + "}";
    }
    case ValueKind::Triple: return "[3]U64{0, 1, " + u64_expr(f, depth - 1) + "}";
  }
  return "0";
}

// Returns an empty string, without drawing, when no local has the type. Callers have to test for
// that and pick another form.
std::string Generator::var_of(const Frame& f, const ValueType& t) {
  const auto vars = visible(f, t);
  if (vars.empty()) return "";
  return vars[rng_.below(vars.size())].name;
}

// Looks for functions and methods with a result of type t that the frame may call, and returns an
// empty string if there are none. f.functions limits the search to earlier functions, and mutating
// callables are skipped unless the frame is mutating.
std::string Generator::call_of(Frame& f, const ValueType& t, int depth) {
  std::vector<std::pair<const CallableDecl*, std::size_t>> fns;
  for (std::size_t i = 0; i < f.functions; ++i) {
    // Only single results can stand in an expression.
    const CallableDecl& fn = functions_[i];
    if (fn.mutating && !f.mutating) continue;
    if (fn.results.size() == 1 && fn.results[0].type == t) fns.emplace_back(&fn, 0);
  }
  // Receivers: class values in the frame and their class fields.
  std::vector<std::pair<std::string, int>> receivers;
  // Goes one level into each value: v and v.f1 can be receivers, a class inside v.f1 cannot.
  for (const Local& v : visible_classes(f)) {
    receivers.emplace_back(v.name, v.type.cls);
    for (const FieldDecl& field : classes_[static_cast<std::size_t>(v.type.cls)].fields) {
      if (field.type.kind == ValueKind::Class) receivers.emplace_back(v.name + "." + field.name, field.type.cls);
    }
  }
  std::vector<std::pair<std::string, const CallableDecl*>> methods;
  for (const auto& [object, cls] : receivers) {
    // Inside method m1 of C1, this allows all methods of C0 but just m0 of C1, whichever value is
    // the receiver.
    const auto& candidates = classes_[static_cast<std::size_t>(cls)].methods;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      // Of its own class a method calls only those declared before it: no
      // recursion.
      if (cls == f.self_class && static_cast<int>(i) >= f.self_method) continue;
      const CallableDecl& m = candidates[i];
      if (m.mutating && !f.mutating) continue;
      if (m.results[0].type == t) methods.emplace_back(object, &m);
    }
  }
  // If both kinds are available, a coin decides between them first, so a long list of methods does
  // not crowd out the functions.
  if (!methods.empty() && (fns.empty() || rng_.one_in(2))) {
    const auto& [object, m] = methods[rng_.below(methods.size())];
    // Names the result to take and wraps the whole call in parentheses, so it can stand as an
    // operand inside a larger expression.
    return "((" + m->results[0].name + ")<- " + object + "." + call_text(f, *m, depth) + ")";
  }
  if (fns.empty()) return "";
  const auto& [fn, r] = fns[rng_.below(fns.size())];
  return "((" + fn->results[r].name + ")<- " + call_text(f, *fn, depth) + ")";
}

// Finds paths of one or two fields, such as v.f0 or v.f1.f0, and draws one of them. The paths are
// used both for reading and as targets of the field assignments in statement(). Returns an empty
// string when nothing matches.
std::string Generator::field_of(const Frame& f, const ValueType& t) {
  std::vector<std::string> found;
  for (const Local& v : visible_classes(f)) {
    for (const FieldDecl& field : classes_[static_cast<std::size_t>(v.type.cls)].fields) {
      if (field.type == t) found.push_back(v.name + "." + field.name);
      if (field.type.kind != ValueKind::Class) continue;
      for (const FieldDecl& inner : classes_[static_cast<std::size_t>(field.type.cls)].fields) {
        if (inner.type == t) found.push_back(v.name + "." + field.name + "." + inner.name);
      }
    }
  }
  if (found.empty()) return "";
  return found[rng_.below(found.size())];
}

// Choices 0 to 2 use no nested expression and are the ones left at depth 0, so that range has to
// keep its meaning when cases are added. A case that finds no suitable name leaves s empty and
// ends up as a literal.
std::string Generator::u64_expr(Frame& f, int depth) {
  const int choice = rng_.between(0, depth > 0 ? 12 : 2);
  std::string s;
  switch (choice) {
    case 10: {
      const std::string i = var_of(f, kI64);
      const std::string w = var_of(f, kU256);
      // With both a U256 and an I64 local in sight a coin decides; otherwise the one that exists
      // is used. The signed one goes through Abs() first because a U64 holds no negative value.
      if (!w.empty() && (i.empty() || rng_.one_in(2))) {
        s = "U64(" + w + ")";
      } else if (!i.empty()) {
        s = "U64(" + i + ".Abs())";
      }
      break;
    }
    case 11: {
      std::vector<std::string> sized;
      for (const auto& scope : f.scopes) {
        for (const Local& v : scope) {
          const ValueKind k = v.type.kind;
          if (k == ValueKind::Strings || k == ValueKind::Objects || k == ValueKind::Triple || k == ValueKind::Flags)
            sized.push_back(v.name);
        }
      }
      if (!sized.empty()) s = "len(" + sized[rng_.below(sized.size())] + ")";
      break;
    }
    case 12: {
      const std::string v = var_of(f, kString);
      if (!v.empty()) {
        const std::string y = u64_expr(f, 0);
        s = "len(" + v + ".Slice(x: " + u64_expr(f, 0) + ", y: " + y + "))";
      }
      break;
    }
    case 0: return literal(kU64);
    case 1:
    case 2: s = var_of(f, kU64); break;
    case 3:
    case 4: {
      // The right operand and the operator are drawn before the left operand, although they stand
      // after it in the text. The parentheses make the grouping independent of operator
      // precedence.
      const std::string right = u64_expr(f, depth - 1);
      const std::string op(rng_.pick(kArithmetic));
      return "(" + u64_expr(f, depth - 1) + " " + op + " " + right + ")";
    }
    case 5: {
      const std::string a = var_of(f, kArray);
      s = a.empty() || rng_.one_in(2) ? "len(" + string_expr(f, depth - 1) + ")" : "len(" + a + ")";
      break;
    }
    case 6: {
      // The coin picks the kind before looking for a name. If that kind has no local, the other is
      // not tried and the result is a literal.
      const std::string a = rng_.one_in(2) ? var_of(f, kArray) : var_of(f, kTriple);
      if (!a.empty()) s = a + "[" + u64_expr(f, depth - 1) + "]";
      break;
    }
    case 7: {
      const std::string m = var_of(f, kMap);
      if (!m.empty()) s = m + "[" + string_expr(f, depth - 1) + "]";
      break;
    }
    case 8: s = field_of(f, kU64); break;
    case 9: s = call_of(f, kU64, depth - 1); break;
  }
  return s.empty() ? literal(kU64) : s;
}

// Serves I64 and U256 alike, with t carried through so that both operands have the same type. At
// depth 0 or below the draw is limited to a literal or a local.
std::string Generator::wide_expr(Frame& f, const ValueType& t, int depth) {
  std::string s;
  switch (rng_.below(depth > 0 ? 5 : 2)) {
    case 0: return literal(t);
    case 1: s = var_of(f, t); break;
    case 2:
    case 3: {
      const std::array<std::string_view, 5> ops{"+", "-", "*", "/", "%"};
      const std::string right = wide_expr(f, t, depth - 1);
      const std::string op(rng_.pick(ops));
      return "(" + wide_expr(f, t, depth - 1) + " " + op + " " + right + ")";
    }
    case 4: {
      const std::string u = var_of(f, kU64);
      // Converts a U64 local to the wanted type; anything other than kI64 is taken to be U256, so
      // a third wide type would need its own branch.
      if (!u.empty()) s = u + (t == kI64 ? ".ToI64()" : ".ToU256()");
      break;
    }
  }
  return s.empty() ? literal(t) : s;
}

// Works like u64_expr(): choices 0 to 2 are the leaves, and an empty s becomes a literal.
// Comparisons take their operands from the other expression methods one level down.
std::string Generator::bool_expr(Frame& f, int depth) {
  const int choice = rng_.between(0, depth > 0 ? 10 : 2);
  std::string s;
  switch (choice) {
    case 9:
    case 10: {  // a test on a string local
      const std::string v = var_of(f, kString);
      if (v.empty()) break;
      // An empty entry in kStringTests means a check from kStringChecks that takes no argument
      // from here. Any other entry must end where its argument starts, since only the argument and
      // a closing parenthesis are added.
      const std::string_view test = rng_.pick(kStringTests);
      s = test.empty() ? v + "." + std::string(rng_.pick(kStringChecks))
                       : v + "." + std::string(test) + string_expr(f, depth - 1) + ")";
      break;
    }
    case 0: return literal(kBool);
    case 1:
    case 2: s = var_of(f, kBool); break;
    case 3:
    case 4: {
      const std::string right = u64_expr(f, depth - 1);
      const std::string op(rng_.pick(kComparisons));
      return "(" + u64_expr(f, depth - 1) + " " + op + " " + right + ")";
    }
    case 5: {
      const std::string right = string_expr(f, depth - 1);
      const std::string op = rng_.one_in(2) ? " == " : " != ";
      return "(" + string_expr(f, depth - 1) + op + right + ")";
    }
    case 6: {
      const std::string right = bool_expr(f, depth - 1);
      const std::string op = rng_.one_in(2) ? " && " : " || ";
      return "(" + bool_expr(f, depth - 1) + op + right + ")";
    }
    case 7: return "!" + bool_expr(f, depth - 1);
    case 8: {
      const std::string m = var_of(f, kMap);
      const std::string flags = var_of(f, kFlags);
      if (!flags.empty() && (m.empty() || rng_.one_in(2))) {
        // A Map[U64]Bool entry is a Bool with or without the question mark. The U64 map below
        // needs the mark, because its plain entry would be a number.
        const std::string mark = rng_.one_in(2) ? "?" : "";
        s = flags + "[" + u64_expr(f, depth - 1) + "]" + mark;
      } else {
        s = m.empty() ? field_of(f, kBool) : m + "[" + string_expr(f, depth - 1) + "]?";
      }
      break;
    }
  }
  return s.empty() ? literal(kBool) : s;
}

// Follows the same scheme as u64_expr(), with choices 0 to 2 as leaves and a string literal when a
// case finds nothing.
std::string Generator::string_expr(Frame& f, int depth) {
  const int choice = rng_.between(0, depth > 0 ? 10 : 2);
  std::string s;
  switch (choice) {
    case 8: {  // a string local changed by one of its methods
      const std::string v = var_of(f, kString);
      if (v.empty()) break;
      switch (rng_.below(3)) {
        case 0: s = v + (rng_.one_in(2) ? ".ToLower()" : ".ToUpper()"); break;
        case 1: s = v + ".Get(idx: " + u64_expr(f, 0) + ")"; break;
        default: {
          const std::string y = u64_expr(f, 0);
          s = v + ".Slice(x: " + u64_expr(f, 0) + ", y: " + y + ")";
          break;
        }
      }
      break;
    }
    case 9:
    case 10: {  // an element of a split string
      const std::string a = var_of(f, kStringArray);
      if (!a.empty()) s = a + "[" + u64_expr(f, depth - 1) + "]";
      break;
    }
    case 0: return literal(kString);
    case 1:
    case 2: s = var_of(f, kString); break;
    case 3: {
      const std::string second = string_expr(f, depth - 1);
      return "join(" + string_expr(f, depth - 1) + ", " + second + ")";
    }
    case 4:
    case 5: {
      // An f-string of a literal part and one or two values.
      std::string parts = "f\"" + std::string(rng_.pick(kStrings));
      // Each value goes between braces and is followed by a dash, as in f"abc{v1}-{(v2 + 7)}-".
      // The literal part is not escaped either, so kStrings has to stay free of braces as well as
      // quotes.
      const int n = rng_.between(1, 2);
      for (int i = 0; i < n; ++i) {
        std::string v;
        switch (rng_.below(4)) {
          case 0: v = var_of(f, kU64); break;
          case 1: v = var_of(f, kString); break;
          case 2: v = var_of(f, kBool); break;
          default: {
            // No quote or brace inside: the body of an f-string ends at
            // the first quote, and its expressions at the first brace.
            const std::string u = var_of(f, kU64);
            if (!u.empty()) {
              // A number literal brings in no quote or brace, which a nested string or map
              // expression could.
              const std::string right = literal(kU64);
              v = "(" + u + " " + std::string(rng_.pick(kArithmetic)) + " " + right + ")";
            }
            break;
          }
        }
        // When no local of the drawn type is visible, the number 1 fills the braces so that they
        // are never empty.
        parts += "{" + (v.empty() ? std::string("1") : v) + "}-";
      }
      return parts + "\"";
    }
    case 6: s = field_of(f, kString); break;
    case 7: s = call_of(f, kString, depth - 1); break;
  }
  return s.empty() ? literal(kString) : s;
}

}  // namespace codegen::testing::generator
