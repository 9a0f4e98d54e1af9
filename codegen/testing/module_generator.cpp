/*
 * Writes a random, well-typed source module line by line, while keeping a model of what has been
 * declared so that later code can name it. State comes first, then classes, functions, the
 * deployer, endpoints and oracles, because later stages read the lists and values filled by
 * earlier ones. Each definition sets up a Frame with the scopes, results and counts its body may
 * use; body(), block() and statement() recurse over that Frame and ask the expression methods for
 * typed operands. Choices are drawn from rng_ in sequence, so adding, dropping or reordering a
 * draw changes what a seed yields from there on.
 */
#include "codegen/testing/module_generator.h"

#include <algorithm>
#include <string>
#include <utility>

#include "codegen/testing/module_generator_parts.h"

namespace codegen::testing {
namespace generator {

// The order of the calls matters: classes, functions and endpoints look at state_ before they may
// mutate, and functions and endpoints also draw on classes_ and functions_. None of these lists is
// cleared here, so one Generator makes one module.
GeneratedModule Generator::module(std::uint64_t seed) {
  GeneratedModule out;
  // Keeps the last five decimal digits of the seed, without leading zeros: 1234567 gives Gen34567
  // and 100007 gives Gen7. Seeds that differ by a multiple of 100000 share a name.
  out.name = "Gen" + std::to_string(seed % 100000);
  name_ = out.name;
  line("mirel " + name_);
  if (!rng_.one_in(4)) state_block();
  const int classes = rng_.between(0, 2);
  for (int i = 0; i < classes; ++i) class_definition(i);
  const int functions = rng_.between(1, 4);
  for (int i = 0; i < functions; ++i) function_definition(i);
  if (!state_.empty()) {
    // deployer() also sets initial_, so it has to run before oracles(), which hands that value to
    // the state oracle.
    deployer();
    out.deployer = "Init!";
  }
  const int endpoints = rng_.between(1, 4);
  for (int i = 0; i < endpoints; ++i) out.endpoints.push_back(endpoint_definition(i));
  oracles(out, seed);
  return out;
}

// Takes the same steps as module(), but repeats functions and endpoints until lines_ reaches a
// target. For 5000 lines the scale is 1 + 5000 / 2000 = 3 in integer division, so a function body
// draws up to 5 * 3 = 15 statements instead of 5.
GeneratedModule Generator::module_of_lines(std::uint64_t seed, int lines) {
  // Functions and endpoints of 10 to 20 lines at scale 1; fewer than 200 of
  // them in all.
  body_scale_ = 1 + lines / 2000;
  GeneratedModule out;
  out.name = "Gen" + std::to_string(seed % 100000);
  name_ = out.name;
  line("mirel " + name_);
  state_block();
  for (int i = 0; i < 3; ++i) class_definition(i);
  // Functions fill the first half, and the state and classes already written count towards it. The
  // test comes before each definition, so the last one can run past the target, and a very small
  // target can skip the loop.
  for (int i = 0; lines_ < lines / 2; ++i) function_definition(i);
  deployer();
  out.deployer = "Init!";
  // Stops 40 lines short of the target because oracles() still has text to append.
  for (int i = 0; lines_ < lines - 40; ++i) out.endpoints.push_back(endpoint_definition(i));
  oracles(out, seed);
  return out;
}

// Appends the endpoints with known results to both the text and out.oracles, then hands over the
// finished text. Their sources go into text_ directly and leave lines_ behind, which works because
// no loop reads the count afterwards. This has to be the last step, since text_ is moved away at
// the end.
void Generator::oracles(GeneratedModule& out, std::uint64_t seed) {
  out.oracles.push_back(generate_oracle_endpoint(seed, "K"));
  line("");
  text_ += out.oracles.back().source;
  if (!state_.empty()) {
    // The oracle works on the first state field, which state_block() makes a U64, and starts from
    // the value the deployer stored there.
    out.oracles.push_back(generate_state_oracle(seed, "KS!", state_ref(state_.front()), initial_));
    line("");
    text_ += out.oracles.back().source;
  }
  FormOracles forms = generate_form_oracles(seed, forms_, name_, !state_.empty());
  if (!forms.classes.empty()) {
    line("");
    text_ += forms.classes;
  }
  for (OracleEndpoint& e : forms.endpoints) {
    line("");
    // The text is copied before the move below, which takes e.source away with the rest of e.
    text_ += e.source;
    out.oracles.push_back(std::move(e));
  }
  out.source = std::move(text_);
}

// Indents by four spaces per level, so an indent_ of 2 gives 8 spaces. An empty s is indented as
// well, which is why separator lines are written before indent_ is raised. The count goes up by
// one per call, so s must not contain a newline.
void Generator::line(const std::string& s) {
  text_.append(static_cast<std::size_t>(indent_) * 4, ' ');
  text_ += s;
  text_ += '\n';
  ++lines_;
}

// Class and Objects look their name up in classes_, so a class must be registered before its type
// is written. Without a default case, compilers can warn when a new kind is missing here.
std::string Generator::type_text(const ValueType& t) const {
  switch (t.kind) {
    case ValueKind::U64: return "U64";
    case ValueKind::Bool: return "Bool";
    case ValueKind::String: return "String";
    case ValueKind::Array: return "[]U64";
    case ValueKind::Map: return "Map[String]U64";
    case ValueKind::Class: return classes_[static_cast<std::size_t>(t.cls)].name;
    case ValueKind::I64: return "I64";
    case ValueKind::Strings: return "[]String";
    case ValueKind::U256: return "U256";
    case ValueKind::Objects: return "[]" + classes_[static_cast<std::size_t>(t.cls)].name;
    case ValueKind::Flags: return "Map[U64]Bool";
    case ValueKind::Triple: return "[3]U64";
  }
  return "U64";
}

// Fills state_ with up to four fields named s0, s1 and so on, and writes them in that order. Later
// definitions test state_.empty() to decide whether they may mutate at all.
void Generator::state_block() {
  line("");
  line("state persistent:");
  const std::array<ValueType, 4> types{kU64, kString, kBool, kMap};
  const int n = rng_.between(1, 4);
  for (int i = 0; i < n; ++i) {
    // The first one a U64, so that every module with state has a counter.
    const ValueType t = i == 0 ? kU64 : rng_.pick(types);
    state_.push_back({"s" + std::to_string(i), t});
    line("    " + state_.back().name + " " + type_text(t));
  }
  // Read and written only by the form endpoints.
  const std::string fields = form_state_fields(seed_, forms_);
  // This text bypasses line(), so its newlines are added to lines_ by hand; module_of_lines()
  // steers by that count. The fields are not put in state_, so statement() does not pick them.
  text_ += fields;
  lines_ += static_cast<int>(std::count(fields.begin(), fields.end(), '\n'));
  if ((forms_ & kStateBoard) != 0) line("    board [3][3]U64");
}

// Draws the fields and method signatures first, then writes the class. A class field takes its
// type from a lower index, so C2 may hold C0 or C1 but never itself. That keeps nesting finite and
// lets construct() come to an end.
void Generator::class_definition(int index) {
  ClassDecl c;
  c.name = "C" + std::to_string(index);
  std::vector<ValueType> types{kU64, kString, kBool, kArray};
  for (int i = 0; i < index; ++i) types.push_back({ValueKind::Class, i});
  const int fields = rng_.between(1, 3);
  for (int i = 0; i < fields; ++i) {
    c.fields.push_back({"f" + std::to_string(i), i == 0 ? kU64 : types[rng_.below(types.size())]});
  }
  const int methods = rng_.between(0, 2);
  for (int i = 0; i < methods; ++i) {
    CallableDecl m;
    // Without state there is nothing to mutate, so the flag stays false. The flag, the ! in the
    // name and the frame's mutating field must agree.
    m.mutating = !state_.empty() && rng_.one_in(3);
    m.name = "m" + std::to_string(i) + (m.mutating ? "!" : "");
    if (rng_.one_in(2)) m.params.push_back({"p0", kU64, false});
    // A method has exactly one result; the header below and call_of() read results[0] without
    // checking.
    m.results.push_back({fresh("r" + c.name + "m"), rng_.one_in(3) ? kString : kU64, false});
    c.methods.push_back(std::move(m));
  }
  // Registered before the bodies are written, because self carries this class's index and
  // field_of() and call_of() look it up in classes_. Pushing a copy leaves c usable in the loops
  // below.
  classes_.push_back(c);

  line("");
  line("class " + c.name + ":");
  indent_++;
  for (const FieldDecl& f : c.fields) line("field " + f.name + " " + type_text(f.type));
  for (std::size_t k = 0; k < c.methods.size(); ++k) {
    const CallableDecl& m = c.methods[k];
    std::string header = "method " + m.name + "(self";
    for (const Local& p : m.params) header += ", " + p.name + " " + type_text(p.type);
    header += ") -> (" + m.results[0].name + " " + type_text(m.results[0].type) + "):";
    line(header);
    Frame frame;
    // The name self cannot be assigned as a whole, but field_of() still offers its fields and
    // call_of() its earlier methods.
    frame.scopes.push_back({{"self", ValueType{ValueKind::Class, index}, false}});
    for (const Local& p : m.params) frame.scopes.back().push_back(p);
    frame.results = m.results;
    // Methods see only the classes declared before theirs and no functions.
    frame.classes = static_cast<std::size_t>(index);
    frame.self_class = index;
    frame.self_method = static_cast<int>(k);
    frame.mutating = m.mutating;
    body(frame, 3);
  }
  indent_--;
}

void Generator::function_definition(int index) {
  CallableDecl f;
  f.mutating = !state_.empty() && rng_.one_in(4);
  f.name = "fn" + std::to_string(index) + (f.mutating ? "!" : "");
  // kMap has to stay at index 4: that slot is erased below, before the result types are drawn.
  std::vector<ValueType> types{kU64, kBool, kString, kArray, kMap, kU256};
  for (std::size_t i = 0; i < classes_.size(); ++i) types.push_back({ValueKind::Class, static_cast<int>(i)});
  const int params = rng_.between(0, 3);
  for (int i = 0; i < params; ++i)
    f.params.push_back({"p" + std::to_string(i), types[rng_.below(types.size())], false});
  // Results of any of these types but a map, which no expression makes.
  types.erase(types.begin() + 4);
  // Result names come from fresh() because a caller of a function with two results declares locals
  // under these same names.
  f.results.push_back({fresh("o"), types[rng_.below(types.size())], false});
  if (rng_.one_in(4)) f.results.push_back({fresh("o"), types[rng_.below(types.size())], false});

  line("");
  line("func " + f.name + "(" + params_text(f.params) + ")" + results_text(f.results) + ":");
  Frame frame;
  frame.scopes.push_back(f.params);
  frame.results = f.results;
  // Taken before the push below, so the body sees earlier functions only: fn3 gets a count of 3
  // and can call fn0 to fn2. This rules out recursion. Writing a body adds nothing to functions_,
  // so references into it hold meanwhile.
  frame.functions = functions_.size();
  frame.classes = classes_.size();
  frame.mutating = f.mutating;
  functions_.push_back(f);
  body(frame, 5);
}

// Gives each field in state_ a first value, in the order of declaration.
void Generator::deployer() {
  line("");
  line("endpoint deployer Init!():");
  indent_++;
  for (const StateFieldDecl& f : state_) {
    // literal() has no text for a map, so the map is built in a local and then stored.
    if (f.type == kMap) {
      const std::string m = fresh("v");
      line("var " + m + " Map[String]U64");
      line(m + "[\"seed\"] = 1");
      line("mutate " + m + " -> " + state_ref(f));
    } else {
      // For the first field this text is also parsed with stoull, which stops at the first
      // character that is not a digit and throws above 18446744073709551615. U64 literals
      // therefore have to be plain decimal numbers in range.
      const std::string value = literal(f.type);
      // The counter's first value: the state oracle starts from it.
      if (&f == &state_.front()) initial_ = std::stoull(value);
      line("mutate " + value + " -> " + state_ref(f));
    }
  }
  indent_--;
}

// Records each parameter and result twice under the same name: as type text in the returned
// GeneratedEndpoint, and as a Local that the body can use.
GeneratedEndpoint Generator::endpoint_definition(int index) {
  GeneratedEndpoint e;
  const bool mutating = !state_.empty() && rng_.one_in(2);
  e.name = "E" + std::to_string(index) + (mutating ? "!" : "");
  const std::array<std::string_view, 3> types{"U64", "Bool", "String"};
  std::vector<Local> params;
  const int n = rng_.between(0, 3);
  for (int i = 0; i < n; ++i) {
    // The index t selects both the type's text and its ValueType, so the conditional below must
    // follow the order of types: 1 stands for Bool in both.
    const std::size_t t = rng_.below(types.size());
    e.params.push_back({std::string(1, static_cast<char>('a' + i)), std::string(types[t])});
    params.push_back({e.params.back().name, t == 0 ? kU64 : t == 1 ? kBool : kString, false});
  }
  std::vector<Local> results;
  const int r = rng_.between(0, 3);
  for (int i = 0; i < r; ++i) {
    const std::size_t t = rng_.below(types.size());
    e.results.push_back({"r" + std::to_string(i), std::string(types[t])});
    results.push_back({e.results.back().name, t == 0 ? kU64 : t == 1 ? kBool : kString, false});
  }

  line("");
  line("endpoint invokable " + e.name + "(" + params_text(params) + ")" + results_text(results) + ":");
  Frame frame;
  frame.scopes.push_back(params);
  frame.results = results;
  frame.functions = functions_.size();
  frame.classes = classes_.size();
  frame.mutating = mutating;
  body(frame, 8);
  return e;
}

std::string Generator::params_text(const std::vector<Local>& params) const {
  std::string s;
  for (const Local& p : params) s += (s.empty() ? "" : ", ") + p.name + " " + type_text(p.type);
  return s;
}

// A callable without results gets no arrow, so the header goes straight from the parameters to the
// colon.
std::string Generator::results_text(const std::vector<Local>& results) const {
  if (results.empty()) return "";
  return " -> (" + params_text(results) + ")";
}

// Collects matching names from the outermost scope inwards. The Locals are copied, so the list
// stays valid when a later declare() or block() grows the scopes.
std::vector<Local> Generator::visible(const Frame& f, const ValueType& t, bool assignable_only) const {
  std::vector<Local> out;
  for (const auto& scope : f.scopes) {
    for (const Local& v : scope) {
      if (v.type == t && (!assignable_only || v.assignable)) out.push_back(v);
    }
  }
  return out;
}

// Ignores the assignable flag, so self, parameters and loop elements count too: callers work
// through the name and do not replace the value it holds.
std::vector<Local> Generator::visible_classes(const Frame& f) const {
  std::vector<Local> out;
  for (const auto& scope : f.scopes) {
    for (const Local& v : scope) {
      if (v.type.kind == ValueKind::Class) out.push_back(v);
    }
  }
  return out;
}

// Writes up to size * body_scale_ statements at nesting depth 2, then adds what the signature
// still requires. Callers pass 3 for methods, 5 for functions and 8 for endpoints.
void Generator::body(Frame& f, int size) {
  indent_++;
  const int n = rng_.between(1, size * body_scale_);
  for (int i = 0; i < n; ++i) statement(f, 2);
  // A mutating frame whose statements happened to draw no mutate gets one here. state_[0] exists
  // because mutating is only set when there is state, and it is a U64, which matches the
  // expression.
  if (f.mutating && !f.mutated) {
    line("mutate " + expr(f, kU64, 1) + " -> " + state_ref(state_[0]));
    f.mutated = true;
  }
  // This return serves the path that reaches the end of the body; block_end() may already have
  // returned on others.
  if (!f.results.empty()) line(return_text(f));
  indent_--;
}

// Opens a scope with the names its header binds, such as loop variables, and writes the statements
// one level shallower. block_end() runs before the scope is popped because its return may use
// those names.
void Generator::block(Frame& f, int depth, std::vector<Local> bound) {
  indent_++;
  f.scopes.push_back(std::move(bound));
  const int n = rng_.between(1, 3);
  for (int i = 0; i < n; ++i) statement(f, depth - 1);
  block_end(f);
  f.scopes.pop_back();
  indent_--;
}

// Must be the last thing written in a block, so that nothing follows a break, continue or return
// there. The first two need an enclosing loop, which f.loops counts.
void Generator::block_end(Frame& f) {
  if (f.loops > 0 && rng_.one_in(4)) {
    line(rng_.one_in(2) ? "break" : "continue");
  } else if (rng_.one_in(8)) {
    line(return_text(f));
  }
}

// Gives each result by name with an expression of its type, for example return (r0: 7, r1: true).
std::string Generator::return_text(Frame& f) {
  if (f.results.empty()) return "return";
  std::string values;
  for (const Local& r : f.results) values += (values.empty() ? "" : ", ") + r.name + ": " + expr(f, r.type, 2);
  return "return (" + values + ")";
}

// Declares a local of type Objects, Flags or Triple; no other method introduces locals of these
// types. Kind 0 falls through to the triple when the frame sees no class.
void Generator::container(Frame& f, const std::string& name) {
  const std::size_t kind = rng_.below(3);
  if (kind == 0 && f.classes > 0) {
    const ValueType t{ValueKind::Objects, static_cast<int>(rng_.below(f.classes))};
    std::string items;
    const int n = rng_.between(0, 2);
    for (int i = 0; i < n; ++i) items += (items.empty() ? "" : ", ") + construct(f, t.cls, 1);
    line("var " + name + " " + type_text(t) + " = " + type_text(t) + "{" + items + "}");
    declare(f, {name, t});
  } else if (kind == 1) {
    line("var " + name + " Map[U64]Bool");
    // Declared as soon as its own line is written, so the value and key below may read the new
    // map. The other two kinds are declared after their initializer, which keeps them from naming
    // themselves.
    declare(f, {name, kFlags});
    const std::string value = bool_expr(f, 1);
    line(name + "[" + u64_expr(f, 1) + "] = " + value);
  } else {
    // C++ leaves the evaluation order of the operands of + open. Drawing into locals first leaves
    // a single drawing call in the concatenation, so a seed gives the same text under every
    // compiler. The same pattern recurs in statement() and the expression methods.
    const std::string third = u64_expr(f, 1);
    const std::string second = u64_expr(f, 1);
    line("var " + name + " [3]U64 = [3]U64{" + u64_expr(f, 1) + ", " + second + ", " + third + "}");
    declare(f, {name, kTriple});
  }
}

// Makes v an assignable local of the innermost scope, whatever flag it came with. Names that must
// stay read-only are put into a scope directly instead.
void Generator::declare(Frame& f, Local v) {
  v.assignable = true;
  f.scopes.back().push_back(std::move(v));
}

// Writes one statement, including the contents of any block it opens. A choice that lacks what it
// needs, such as a visible variable, draws again by calling itself; choices 0 and 1 need nothing,
// so a redraw has somewhere to land. At depth 0 or below, choices 8 to 13 are replaced by 0 to 7:
// from body()'s depth 2, an if holds statements of depth 1, and an if inside that holds depth 0.
void Generator::statement(Frame& f, int depth) {
  int choice = rng_.between(0, 21);
  // Compound statements only while the nesting allows.
  if (depth <= 0 && choice >= 8 && choice <= 13) choice = rng_.between(0, 7);
  switch (choice) {
    case 0:
    case 1: {  // a typed or inferred scalar
      const std::array<ValueType, 3> types{kU64, kBool, kString};
      const ValueType t = rng_.pick(types);
      const std::string name = fresh("v");
      const std::string value = expr(f, t, 3);
      line("var " + name + (rng_.one_in(2) ? " " + type_text(t) : "") + " = " + value);
      declare(f, {name, t});
      return;
    }
    case 2: {  // an array or a map
      const std::string name = fresh("v");
      if (rng_.one_in(2)) {
        std::string items;
        const int n = rng_.between(0, 3);
        for (int i = 0; i < n; ++i) items += (items.empty() ? "" : ", ") + expr(f, kU64, 1);
        line("var " + name + " []U64 = []U64{" + items + "}");
        declare(f, {name, kArray});
      } else if (rng_.one_in(2)) {
        line("var " + name + " Map[String]U64");
        declare(f, {name, kMap});
        const std::string value = expr(f, kU64, 2);
        line(name + "[" + expr(f, kString, 1) + "] = " + value);
      } else {
        container(f, name);
      }
      return;
    }
    case 3: {  // assignment, augmented assignment, increment
      // Asks for assignable names, which leaves out parameters, loop counters and observed values.
      const auto u = visible(f, kU64, true);
      if (!u.empty() && rng_.one_in(2)) {
        const Local& v = u[rng_.below(u.size())];
        if (rng_.one_in(4)) {
          line(v.name + (rng_.one_in(2) ? "++" : "--"));
        } else {
          const std::string value = expr(f, kU64, 2);
          line(v.name + " " + std::string(rng_.pick(kAugmented)) + " " + value);
        }
        return;
      }
      const std::array<ValueType, 3> types{kU64, kBool, kString};
      const ValueType t = rng_.pick(types);
      const auto vars = visible(f, t, true);
      if (vars.empty()) return statement(f, depth);
      const std::string value = expr(f, t, 3);
      line(vars[rng_.below(vars.size())].name + " = " + value);
      return;
    }
    case 4: {  // arrays and maps written
      const auto arrays = visible(f, kArray, true);
      const auto maps = visible(f, kMap, true);
      if (!arrays.empty() && rng_.one_in(2)) {
        const Local& a = arrays[rng_.below(arrays.size())];
        if (rng_.one_in(3)) {
          const std::string value = expr(f, kU64, 2);
          line(a.name + "[" + expr(f, kU64, 1) + "] = " + value);
        } else {
          line(a.name + " = append(" + a.name + ", " + expr(f, kU64, 2) + ")");
        }
      } else if (!maps.empty()) {
        const Local& m = maps[rng_.below(maps.size())];
        const std::string value = expr(f, kU64, 2);
        line(m.name + "[" + expr(f, kString, 1) + "] = " + value);
      } else if (const std::string flags = var_of(f, kFlags); !flags.empty()) {
        // var_of() does not ask for assignable names, which is enough here: flags and triples come
        // from container(), which declares them assignable.
        const std::string value = bool_expr(f, 2);
        line(flags + "[" + u64_expr(f, 1) + "] = " + value);
      } else if (const std::string triple = var_of(f, kTriple); !triple.empty()) {
        const std::string value = u64_expr(f, 2);
        line(triple + "[" + u64_expr(f, 1) + "] = " + value);
      } else {
        statement(f, depth);
      }
      return;
    }
    case 5: {  // a class value, maybe with a field written
      if (f.classes == 0) return statement(f, depth);
      const int c = static_cast<int>(rng_.below(f.classes));
      const std::string name = fresh("v");
      line("var " + name + " = " + construct(f, c, 1));
      // Declared before the field is written, so the value drawn for the field may read the new
      // object.
      declare(f, {name, ValueType{ValueKind::Class, c}});
      const ClassDecl& cls = classes_[static_cast<std::size_t>(c)];
      if (rng_.one_in(2)) {
        const FieldDecl& field = cls.fields[rng_.below(cls.fields.size())];
        line(name + "." + field.name + " = " + expr(f, field.type, 2));
      }
      return;
    }
    case 6: {  // a yield into a result
      if (f.results.empty()) return statement(f, depth);
      const Local& r = f.results[rng_.below(f.results.size())];
      line("yield " + r.name + " " + expr(f, r.type, 3));
      return;
    }
    case 7: {  // a call whose outputs become locals
      if (f.functions == 0) return statement(f, depth);
      const CallableDecl& fn = functions_[rng_.below(f.functions)];
      // A mutating function needs a mutating caller. Such a call does not set f.mutated, so body()
      // still adds a mutate if the frame has none of its own.
      if (fn.mutating && !f.mutating) return statement(f, depth);
      if (fn.results.size() < 2) {
        const std::string name = fresh("v");
        const Local& r = fn.results[0];
        line("var " + name + " " + type_text(r.type) + " = (" + r.name + ")<- " + call_text(f, fn, 1));
        declare(f, {name, r.type});
        return;
      }
      // With two results the call declares locals under the callee's own result names, so a
      // function can be called this way once per body. f.outputs is not trimmed when a scope ends,
      // so the rule also holds across sibling blocks.
      if (declared_outputs(f, fn)) return statement(f, depth);
      std::string names;
      for (const Local& r : fn.results) names += (names.empty() ? "" : ", ") + r.name;
      for (const Local& r : fn.results) f.outputs.push_back(r.name);
      line("var " + names + " = " + call_text(f, fn, 1));
      // Declared after the call is written, so its arguments cannot name the outputs.
      for (const Local& r : fn.results) declare(f, {r.name, r.type});
      return;
    }
    case 8:
    case 9: {  // if, else if, else
      line("if " + expr(f, kBool, 2) + ":");
      block(f, depth);
      if (rng_.one_in(3)) {
        line("else if " + expr(f, kBool, 2) + ":");
        block(f, depth);
      }
      if (rng_.one_in(2)) {
        line("else:");
        block(f, depth);
      }
      return;
    }
    case 10:
    case 11: {  // a loop over a small range or an array
      const std::string i = fresh("i");
      // Each candidate is paired with the type that x will have: U64 for []U64 and [3]U64, String
      // for a split string, and the class itself for an array of objects.
      std::vector<std::pair<Local, ValueType>> arrays;  // with their element types
      for (const auto& scope : f.scopes) {
        for (const Local& v : scope) {
          if (v.type == kArray || v.type == kTriple) arrays.emplace_back(v, kU64);
          if (v.type == kStringArray) arrays.emplace_back(v, kString);
          if (v.type.kind == ValueKind::Objects) arrays.emplace_back(v, ValueType{ValueKind::Class, v.type.cls});
        }
      }
      // Raised around the block so that block_end() may write break or continue inside it, nested
      // blocks included.
      f.loops++;
      if (!arrays.empty() && rng_.one_in(2)) {
        const std::string x = fresh("x");
        const auto& [a, element] = arrays[rng_.below(arrays.size())];
        line("for " + i + ", " + x + " in " + a.name + ":");
        // The loop names are bound as not assignable, so no generated statement changes the
        // counter.
        block(f, depth, {{i, kU64, false}, {x, element, false}});
      } else {
        line("for " + i + " in range(" + std::to_string(rng_.between(0, 4)) + "):");
        block(f, depth, {{i, kU64, false}});
      }
      f.loops--;
      return;
    }
    case 12:
    case 13: {  // the state, read or written
      if (state_.empty()) return statement(f, depth);
      const StateFieldDecl& s = state_[rng_.below(state_.size())];
      // A field already opened by an enclosing observe or mutate is not opened again. The redraw
      // goes one level down, so it runs out of compound choices even when every field is bound.
      for (const std::string& b : f.bound_state) {
        if (b == s.name) return statement(f, depth - 1);
      }
      const std::string name = fresh("t");
      f.bound_state.push_back(s.name);
      if (f.mutating && rng_.one_in(2)) {
        if (rng_.one_in(2) && s.type != kMap) {
          line("mutate " + expr(f, s.type, 2) + " -> " + state_ref(s));
        } else {
          line("mutate " + name + " <- " + state_ref(s) + ":");
          // Built by hand and not with block(), because the increment has to stand before
          // block_end(), which may write a break or return.
          indent_++;
          f.scopes.push_back({{name, s.type, true}});
          statement(f, depth - 1);
          if (s.type == kU64) line(name + " += 1");
          block_end(f);
          f.scopes.pop_back();
          indent_--;
        }
        f.mutated = true;
      } else {
        line("observe " + name + " <- " + state_ref(s) + ":");
        block(f, depth, {{name, s.type, false}});
      }
      f.bound_state.pop_back();
      return;
    }
    case 14: {  // a signed local
      const std::string name = fresh("v");
      line("var " + name + " I64 = " + wide_expr(f, kI64, 2));
      declare(f, {name, kI64});
      return;
    }
    case 15: {  // a string split into an array
      const std::string s = var_of(f, kString);
      if (s.empty()) return statement(f, depth);
      const std::string name = fresh("v");
      line("var " + name + " = " + s + ".Split(delim: " + string_expr(f, 1) + ")");
      declare(f, {name, kStringArray});
      return;
    }
    case 16: {  // two locals swapped
      const std::array<ValueType, 3> types{kU64, kBool, kString};
      const auto vars = visible(f, rng_.pick(types), true);
      if (vars.size() < 2) return statement(f, depth);
      const std::size_t a = rng_.below(vars.size());
      // The offset from a runs from 1 to size - 1, so b always differs from a. With 3 variables, a
      // = 2 and a draw of 1, b is (2 + 1 + 1) % 3 = 1.
      const std::size_t b = (a + 1 + rng_.below(vars.size() - 1)) % vars.size();
      line(vars[a].name + ", " + vars[b].name + " = " + vars[b].name + ", " + vars[a].name);
      return;
    }
    case 17: {  // a field of any class value written, nested ones too
      const std::array<ValueType, 3> types{kU64, kBool, kString};
      const ValueType t = rng_.pick(types);
      const std::string path = field_of(f, t);
      if (path.empty()) return statement(f, depth);
      if (t == kU64 && rng_.one_in(2)) {
        const std::string value = u64_expr(f, 2);
        line(path + " " + std::string(rng_.pick(kAugmented)) + " " + value);
      } else {
        line(path + " = " + expr(f, t, 2));
      }
      return;
    }
    // This choice can open a block at any depth. Each such block binds two fields and needs two
    // free ones, and state_block() makes at most four, so no more than two of these blocks can
    // nest.
    case 21: {  // two state fields in one statement
      std::vector<const StateFieldDecl*> free;
      for (const StateFieldDecl& field : state_) {
        bool bound = false;
        for (const std::string& b : f.bound_state) bound = bound || b == field.name;
        if (!bound) free.push_back(&field);
      }
      if (free.size() < 2) return statement(f, depth);
      const std::size_t first = rng_.below(free.size());
      const StateFieldDecl& s1 = *free[first];
      const StateFieldDecl& s2 = *free[(first + 1 + rng_.below(free.size() - 1)) % free.size()];
      const std::string refs = state_ref(s1) + ", " + state_ref(s2);
      const std::string n1 = fresh("t"), n2 = fresh("t");
      if (f.mutating && rng_.one_in(2)) {
        f.mutated = true;
        if (rng_.one_in(2)) {
          const std::string second = expr(f, s2.type, 1);
          line("mutate " + expr(f, s1.type, 1) + ", " + second + " -> " + refs);
          return;
        }
        line("mutate " + n1 + ", " + n2 + " <- " + refs + ":");
        f.bound_state.push_back(s1.name);
        f.bound_state.push_back(s2.name);
        block(f, depth, {{n1, s1.type, true}, {n2, s2.type, true}});
        // The block has removed its own entries by now, so the last two are s1 and s2.
        f.bound_state.resize(f.bound_state.size() - 2);
        return;
      }
      if (rng_.one_in(2)) {
        // The one-line form reads into locals declared before.
        line("var " + n1 + " " + type_text(s1.type));
        line("var " + n2 + " " + type_text(s2.type));
        line("observe " + n1 + ", " + n2 + " <- " + refs);
        // No block is opened in this form, so nothing goes into bound_state and the names live on
        // as ordinary assignable locals.
        declare(f, {n1, s1.type});
        declare(f, {n2, s2.type});
        return;
      }
      line("observe " + n1 + ", " + n2 + " <- " + refs + ":");
      f.bound_state.push_back(s1.name);
      f.bound_state.push_back(s2.name);
      block(f, depth, {{n1, s1.type, false}, {n2, s2.type, false}});
      f.bound_state.resize(f.bound_state.size() - 2);
      return;
    }
    case 19: {  // a map entry changed in place
      const auto maps = visible(f, kMap, true);
      if (maps.empty()) return statement(f, depth);
      const std::string value = u64_expr(f, 2);
      const std::string op(rng_.pick(kAugmented));
      const std::string key = string_expr(f, 1);
      line(maps[rng_.below(maps.size())].name + "[" + key + "] " + op + " " + value);
      return;
    }
    case 20: {  // a wide local
      const std::string name = fresh("v");
      line("var " + name + " U256 = " + wide_expr(f, kU256, 2));
      declare(f, {name, kU256});
      return;
    }
    case 18: {  // a throw on a condition
      if (!rng_.one_in(3)) return statement(f, depth);
      line("if " + bool_expr(f, 2) + ":");
      // The branch holds a single line, so four spaces in the text stand in for raising indent_.
      line(rng_.one_in(2) ? "    throw \"generated\"" : "    revert \"generated\"");
      return;
    }
  }
}

// Compares names over the whole body, not by scope. One shared name is enough to rule the call
// out.
bool Generator::declared_outputs(const Frame& f, const CallableDecl& fn) const {
  for (const std::string& name : f.outputs) {
    for (const Local& r : fn.results) {
      if (name == r.name) return true;
    }
  }
  return false;
}

}  // namespace generator

// The seed goes in twice: the constructor's copy serves the form fields in state_block(), the
// argument the name and the oracles. Both must be equal for the form endpoints to match their
// state fields.
GeneratedModule generate_module(std::uint64_t seed, FormSet forms) {
  return generator::Generator(seed, forms).module(seed);
}

GeneratedModule generate_module_of_lines(std::uint64_t seed, int lines) {
  return generator::Generator(seed, kNoForms).module_of_lines(seed, lines);
}

}  // namespace codegen::testing
