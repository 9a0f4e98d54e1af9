/*
 * Writes the source text of a random module from a seed, along with the names and types of its
 * endpoints. One Generator holds the random engine, the growing text, and tables of the state
 * fields, classes and functions written so far. Declarations come in the order state, classes,
 * functions, deployer, endpoints, and a body may call only what was declared before it, which
 * rules out recursion. While a body is written, a Frame tracks its scopes, callables, loops and
 * bound state; statement() appends lines by it, and the expression methods return text of the type
 * asked for, with falling depth until only literals and locals remain.
 */
#include "cmd/mirel/tests/module_generator.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

#include "cmd/mirel/tests/seeded_random.h"

namespace mirel::testing {
namespace {

using Random = SeededRandom;

// The value types of generated code. Map stands for Map[String]U64, Array
// for []U64 and Strings for []String; Class names a class by its index.
// I64 values live only inside bodies.
// Objects are []C (cls names C), Flags Map[U64]Bool, Triple [3]U64.
enum class Kind { U64, Bool, String, Array, Map, Class, I64, Strings, U256, Objects, Flags, Triple };
// For Class and Objects, cls is an index into the generator's class table; the other kinds leave
// it at -1. Equality compares both members, so two class types match only when they name the same
// class.
struct Type {
  Kind kind = Kind::U64;
  int cls = -1;
  friend bool operator==(const Type&, const Type&) = default;
};
// The kinds that need no class index. Class and Objects types are built where they are used, with
// the index at hand.
constexpr Type kU64{Kind::U64}, kBool{Kind::Bool}, kString{Kind::String}, kArray{Kind::Array}, kMap{Kind::Map},
    kI64{Kind::I64}, kStringArray{Kind::Strings}, kU256{Kind::U256}, kFlags{Kind::Flags}, kTriple{Kind::Triple};

// Locals and names bound by a mutate block are assignable; parameters, self, loop variables and
// names bound by an observe block are not. The flag guards writes to the variable itself, while
// field_of() offers the fields of a class value whatever the flag says.
struct Var {
  std::string name;
  Type type;
  bool assignable = false;
};

struct Field {
  std::string name;
  Type type;
};

// A function or method: its results are named uniquely in the module, so a
// call's output names never meet a local of the caller.
struct Callable {
  std::string name;
  std::vector<Var> params;
  // Not empty in any callable made here: methods get one result and functions one or two. Code
  // below reads results[0] without a check and relies on this.
  std::vector<Var> results;
  // Writes the state ("!" ends its name): only mutating callers may call it.
  bool mutating = false;
};

// There is at least one field, and the first is a U64. A field of class type names a class with a
// lower index, so classes cannot contain each other in a circle.
struct Class {
  std::string name;
  std::vector<Field> fields;
  std::vector<Callable> methods;
};

struct StateField {
  std::string name;
  Type type;
};

// These go unescaped between quotes and into f-strings, so an entry must not contain a quote, a
// backslash or a brace.
constexpr std::array<std::string_view, 6> kStrings{"", "a", "xyz", "hi there", "0", "mirel"};
// Zero is among them and may turn up as a divisor or as an index. literal() adds the largest U64
// now and then.
constexpr std::array<std::string_view, 8> kU64Literals{"0", "1", "2", "3", "7", "10", "255", "1000000"};
constexpr std::array<std::string_view, 8> kArithmetic{"+", "-", "*", "/", "%", "&", "|", "^"};
constexpr std::array<std::string_view, 6> kComparisons{"==", "!=", "<", ">", "<=", ">="};
constexpr std::array<std::string_view, 5> kAugmented{"+=", "-=", "*=", "/=", "%="};
constexpr std::array<std::string_view, 5> kI64Literals{"-5", "0", "3", "-1", "100"};
// The third is 2^64, one more than the largest U64, and the fourth is 2^128, so values that do not
// fit a U64 are common.
constexpr std::array<std::string_view, 4> kU256Literals{"0", "2", "18446744073709551616",
                                                        "340282366920938463463374607431768211456"};
// An entry ends at its argument's label; bool_expr() adds the argument and the closing
// parenthesis. The empty entry is a marker: it makes bool_expr() take one of kStringChecks
// instead, which need no argument.
constexpr std::array<std::string_view, 4> kStringTests{"HasPrefix(prefix: ", "HasSuffix(suffix: ", "Contains(sub: ",
                                                       ""};
constexpr std::array<std::string_view, 4> kStringChecks{"IsAlpha()", "IsNumeric()", "IsLower()", "IsUpper()"};

// Good for one module: module() moves the text out at the end and clears none of the tables.
class Generator {
 public:
  explicit Generator(std::uint64_t seed) : rng_(seed) {}

  // The order of the steps matters, since later parts look up what earlier ones put in state_,
  // classes_ and functions_. The name keeps the last five digits of the seed, without leading
  // zeros: 1234567 gives Gen34567, and 1200042 gives Gen42.
  GeneratedModule module(std::uint64_t seed) {
    GeneratedModule out;
    out.name = "Gen" + std::to_string(seed % 100000);
    name_ = out.name;
    line("mirel " + name_);
    if (!rng_.one_in(4)) state_block();
    const int classes = rng_.between(0, 2);
    for (int i = 0; i < classes; ++i) class_definition(i);
    const int functions = rng_.between(1, 4);
    for (int i = 0; i < functions; ++i) function_definition(i);
    // Without state there is nothing to set, and out.deployer keeps its default.
    if (!state_.empty()) {
      deployer();
      out.deployer = "Init!";
    }
    const int endpoints = rng_.between(1, 4);
    for (int i = 0; i < endpoints; ++i) out.endpoints.push_back(endpoint_definition(i));
    // The oracle's source comes back as finished text, so it is appended as it is rather than
    // through line(); indent_ is back at 0 here.
    out.oracles.push_back(generate_oracle_endpoint(seed, "K"));
    line("");
    text_ += out.oracles.back().source;
    // Must come after deployer(), which sets initial_ to the first value written to the first
    // state field. That field is a U64 in each module with state.
    if (!state_.empty()) {
      out.oracles.push_back(generate_state_oracle(seed, "KS!", state_ref(state_.front()), initial_));
      line("");
      text_ += out.oracles.back().source;
    }
    out.source = std::move(text_);
    return out;
  }

 private:
  // ---- output ----------------------------------------------------------------

  void line(const std::string& s) {
    // Four spaces per level. Nesting in the generated source is shown by indentation alone, so
    // whoever raises indent_ has to lower it again, or all later lines land in the wrong block.
    text_.append(static_cast<std::size_t>(indent_) * 4, ' ');
    text_ += s;
    text_ += '\n';
  }
  // Class and Objects look the name up by index, so a class has to be in classes_ before a type
  // that uses it is written.
  std::string type_text(const Type& t) const {
    switch (t.kind) {
      case Kind::U64: return "U64";
      case Kind::Bool: return "Bool";
      case Kind::String: return "String";
      case Kind::Array: return "[]U64";
      case Kind::Map: return "Map[String]U64";
      case Kind::Class: return classes_[static_cast<std::size_t>(t.cls)].name;
      case Kind::I64: return "I64";
      case Kind::Strings: return "[]String";
      case Kind::U256: return "U256";
      case Kind::Objects: return "[]" + classes_[static_cast<std::size_t>(t.cls)].name;
      case Kind::Flags: return "Map[U64]Bool";
      case Kind::Triple: return "[3]U64";
    }
    return "U64";
  }
  // One counter serves all prefixes and is not reset between bodies: after v7 the next loop index
  // is i8. Generated locals therefore do not shadow or repeat one another anywhere in the module.
  std::string fresh(std::string_view prefix) { return std::string(prefix) + std::to_string(counter_++); }
  // For example Gen42.State.s0.
  std::string state_ref(const StateField& f) const { return name_ + ".State." + f.name; }

  // ---- declarations ----------------------------------------------------------

  void state_block() {
    // Leaves one to four fields, s0 to s3, in state_. An empty state_ is how the other methods
    // know that the module has no state.
    line("");
    line("state persistent:");
    const std::array<Type, 4> types{kU64, kString, kBool, kMap};
    const int n = rng_.between(1, 4);
    for (int i = 0; i < n; ++i) {
      // The first one a U64, so that every module with state has a counter.
      const Type t = i == 0 ? kU64 : rng_.pick(types);
      state_.push_back({"s" + std::to_string(i), t});
      line("    " + state_.back().name + " " + type_text(t));
    }
  }

  // The record is completed and stored before any text is written, because the method bodies look
  // up their own class in classes_ through self.
  void class_definition(int index) {
    Class c;
    c.name = "C" + std::to_string(index);
    std::vector<Type> types{kU64, kString, kBool, kArray};
    // Only classes already defined can be field types. This is what lets construct() come to an
    // end when it fills nested class fields.
    for (int i = 0; i < index; ++i) types.push_back({Kind::Class, i});
    const int fields = rng_.between(1, 3);
    for (int i = 0; i < fields; ++i) {
      c.fields.push_back({"f" + std::to_string(i), i == 0 ? kU64 : types[rng_.below(types.size())]});
    }
    const int methods = rng_.between(0, 2);
    for (int i = 0; i < methods; ++i) {
      Callable m;
      // A mutating method must have a state field to write, as body() falls back on state_[0].
      m.mutating = !state_.empty() && rng_.one_in(3);
      m.name = "m" + std::to_string(i) + (m.mutating ? "!" : "");
      if (rng_.one_in(2)) m.params.push_back({"p0", kU64, false});
      // The result's name holds the class and a fresh number, such as rC1m4, so methods of the
      // same name in two classes still have different output names.
      m.results.push_back({fresh("r" + c.name + "m"), rng_.one_in(3) ? kString : kU64, false});
      c.methods.push_back(std::move(m));
    }
    // Stored as a copy: c is still read below for the header and the bodies.
    classes_.push_back(c);

    line("");
    line("class " + c.name + ":");
    indent_++;
    for (const Field& f : c.fields) line("field " + f.name + " " + type_text(f.type));
    for (std::size_t k = 0; k < c.methods.size(); ++k) {
      const Callable& m = c.methods[k];
      std::string header = "method " + m.name + "(self";
      for (const Var& p : m.params) header += ", " + p.name + " " + type_text(p.type);
      header += ") -> (" + m.results[0].name + " " + type_text(m.results[0].type) + "):";
      line(header);
      Frame frame;
      // With self in the outermost scope, the class's own fields and its earlier methods can be
      // reached like those of any other class value.
      frame.scopes.push_back({{"self", Type{Kind::Class, index}, false}});
      for (const Var& p : m.params) frame.scopes.back().push_back(p);
      // frame.functions stays at 0, so call_of() and the call statement find no functions in a
      // method.
      frame.results = m.results;
      // Methods see only the classes declared before theirs and no functions.
      frame.classes = static_cast<std::size_t>(index);
      // These two let call_of() leave out this method and the later ones of the same class.
      frame.self_class = index;
      frame.self_method = static_cast<int>(k);
      frame.mutating = m.mutating;
      body(frame, 3);
    }
    indent_--;
  }

  void function_definition(int index) {
    Callable f;
    f.mutating = !state_.empty() && rng_.one_in(4);
    f.name = "fn" + std::to_string(index) + (f.mutating ? "!" : "");
    // The order matters: the Map type is removed by its position, index 4, before the results are
    // drawn. A type added in front of it would make the wrong one disappear.
    std::vector<Type> types{kU64, kBool, kString, kArray, kMap, kU256};
    for (std::size_t i = 0; i < classes_.size(); ++i) types.push_back({Kind::Class, static_cast<int>(i)});
    const int params = rng_.between(0, 3);
    for (int i = 0; i < params; ++i) f.params.push_back({"p" + std::to_string(i), types[rng_.below(types.size())], false});
    // Results of any of these types but a map, which no expression makes.
    types.erase(types.begin() + 4);
    f.results.push_back({fresh("o"), types[rng_.below(types.size())], false});
    // A function with two results cannot stand in an expression; only the call statement in
    // statement() uses it.
    if (rng_.one_in(4)) f.results.push_back({fresh("o"), types[rng_.below(types.size())], false});

    line("");
    line("func " + f.name + "(" + params_text(f.params) + ")" + results_text(f.results) + ":");
    Frame frame;
    frame.scopes.push_back(f.params);
    frame.results = f.results;
    // Counted before the function is added to the table, so the body sees the earlier functions
    // but not itself.
    frame.functions = functions_.size();
    frame.classes = classes_.size();
    frame.mutating = f.mutating;
    // functions_ grows only here, between bodies. References and pointers into it therefore hold
    // while a body is written.
    functions_.push_back(f);
    body(frame, 5);
  }

  // Gives each state field its first value. A map goes through a local with one entry, since
  // literal() has no form for maps.
  void deployer() {
    line("");
    line("endpoint deployer Init!():");
    indent_++;
    for (const StateField& f : state_) {
      if (f.type == kMap) {
        const std::string m = fresh("v");
        line("var " + m + " Map[String]U64");
        line(m + "[\"seed\"] = 1");
        line("mutate " + m + " -> " + state_ref(f));
      } else {
        // Drawn once and kept, because the same text is written to the source and, for the first
        // field, read back as a number. A U64 literal here is plain digits and at most 2^64 - 1,
        // so std::stoull can hold it.
        const std::string value = literal(f.type);
        // The counter's first value: the state oracle starts from it.
        if (&f == &state_.front()) initial_ = std::stoull(value);
        line("mutate " + value + " -> " + state_ref(f));
      }
    }
    indent_--;
  }

  // Keeps two parallel lists: e describes parameters and results to the caller as text, while
  // params and results hold the same names as typed variables for the frame. Only scalars cross
  // this boundary.
  GeneratedEndpoint endpoint_definition(int index) {
    GeneratedEndpoint e;
    const bool mutating = !state_.empty() && rng_.one_in(2);
    e.name = "E" + std::to_string(index) + (mutating ? "!" : "");
    const std::array<std::string_view, 3> types{"U64", "Bool", "String"};
    std::vector<Var> params;
    const int n = rng_.between(0, 3);
    for (int i = 0; i < n; ++i) {
      // The index picks the type's name from types and its Type in the line after next, so the
      // order U64, Bool, String must agree in both places.
      const std::size_t t = rng_.below(types.size());
      e.params.push_back({std::string(1, static_cast<char>('a' + i)), std::string(types[t])});
      params.push_back({e.params.back().name, t == 0 ? kU64 : t == 1 ? kBool : kString, false});
    }
    std::vector<Var> results;
    // Zero results are allowed here, unlike in functions. The header then has no arrow, and body()
    // adds no closing return.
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

  // Also used for result lists, as both have the form "a U64, b Bool".
  std::string params_text(const std::vector<Var>& params) const {
    std::string s;
    for (const Var& p : params) s += (s.empty() ? "" : ", ") + p.name + " " + type_text(p.type);
    return s;
  }
  std::string results_text(const std::vector<Var>& results) const {
    if (results.empty()) return "";
    return " -> (" + params_text(results) + ")";
  }

  // ---- bodies ----------------------------------------------------------------

  struct Frame {
    // Innermost last. declare() adds to the last scope, and leaving a block pops it, so its names
    // can no longer be chosen.
    std::vector<std::vector<Var>> scopes;
    // Kept apart from the scopes: results are written by yield and return but not read in
    // expressions.
    std::vector<Var> results;
    std::size_t functions = 0;  // callable: functions_[0, functions)
    std::size_t classes = 0;    // usable: classes_[0, classes)
    // The -1 outside methods matches no class, so call_of() then leaves out no method on account
    // of recursion.
    int self_class = -1;
    int self_method = -1;  // the method's index in its class
    bool mutating = false;
    // Counts the enclosing loops of this body; break and continue are written only when it is
    // above 0.
    int loops = 0;
    // Set once a mutate statement has been written anywhere in the body, even in a branch that may
    // not run.
    bool mutated = false;
    // Output names declared as locals anywhere in the body.
    std::vector<std::string> outputs;
    // State fields bound by an enclosing observe or mutate block.
    std::vector<std::string> bound_state;
  };

  // Looks through all scopes, outer ones included. The result is a copy, so it stays valid when
  // scopes are pushed or a local is declared while the caller still uses it.
  std::vector<Var> visible(const Frame& f, const Type& t, bool assignable_only = false) const {
    std::vector<Var> out;
    for (const auto& scope : f.scopes) {
      for (const Var& v : scope) {
        if (v.type == t && (!assignable_only || v.assignable)) out.push_back(v);
      }
    }
    return out;
  }
  // Takes class values of any class; callers that need a certain one compare cls themselves.
  std::vector<Var> visible_classes(const Frame& f) const {
    std::vector<Var> out;
    for (const auto& scope : f.scopes) {
      for (const Var& v : scope) {
        if (v.type.kind == Kind::Class) out.push_back(v);
      }
    }
    return out;
  }

  // A body of about `size` statements, ending in a return of every result.
  void body(Frame& f, int size) {
    indent_++;
    const int n = rng_.between(1, size);
    // The 2 is the nesting allowed for compound statements below this level.
    for (int i = 0; i < n; ++i) statement(f, 2);
    // A mutating body must contain at least one mutate statement. The fallback writes a U64 to the
    // first state field, which exists, as mutating is drawn only with state, and is itself a U64.
    if (f.mutating && !f.mutated) {
      line("mutate " + expr(f, kU64, 1) + " -> " + state_ref(state_[0]));
      f.mutated = true;
    }
    if (!f.results.empty()) line(return_text(f));
    indent_--;
  }

  // The names in bound, such as loop variables or bound state, live in the block's own scope and
  // vanish with it. One to three statements are written, so a block is not empty.
  void block(Frame& f, int depth, std::vector<Var> bound = {}) {
    indent_++;
    f.scopes.push_back(std::move(bound));
    const int n = rng_.between(1, 3);
    for (int i = 0; i < n; ++i) statement(f, depth - 1);
    block_end(f);
    f.scopes.pop_back();
    indent_--;
  }

  // Now and then a nested block ends early: out of its loop, or out of the
  // function (through any mutate blocks around it).
  void block_end(Frame& f) {
    // Called last in a block, so nothing in the same block follows the jump. Inside a loop the
    // test also holds for an if or observe block nested in it, where break still refers to that
    // loop.
    if (f.loops > 0 && rng_.one_in(4)) {
      line(rng_.one_in(2) ? "break" : "continue");
    } else if (rng_.one_in(8)) {
      line(return_text(f));
    }
  }

  // Gives each result a newly drawn value by name, such as "return (r0: 7, r1: true)", whether or
  // not a yield has written it before.
  std::string return_text(Frame& f) {
    if (f.results.empty()) return "return";
    std::string values;
    for (const Var& r : f.results) values += (values.empty() ? "" : ", ") + r.name + ": " + expr(f, r.type, 2);
    return "return (" + values + ")";
  }

  // A local of one of the rarer containers: class values, flags by number,
  // three numbers.
  void container(Frame& f, const std::string& name) {
    // Kind 0 needs a usable class; without one it falls through to the three numbers at the end.
    const std::size_t kind = rng_.below(3);
    if (kind == 0 && f.classes > 0) {
      const Type t{Kind::Objects, static_cast<int>(rng_.below(f.classes))};
      std::string items;
      const int n = rng_.between(0, 2);
      for (int i = 0; i < n; ++i) items += (items.empty() ? "" : ", ") + construct(f, t.cls, 1);
      line("var " + name + " " + type_text(t) + " = " + type_text(t) + "{" + items + "}");
      declare(f, {name, t});
    } else if (kind == 1) {
      line("var " + name + " Map[U64]Bool");
      // Declared before its entry is written, so the index and the value may already read the map.
      // The other two containers are declared after their initialiser, which must not name them.
      declare(f, {name, kFlags});
      line(name + "[" + u64_expr(f, 1) + "] = " + bool_expr(f, 1));
    } else {
      line("var " + name + " [3]U64 = [3]U64{" + u64_expr(f, 1) + ", " + u64_expr(f, 1) + ", " + u64_expr(f, 1) + "}");
      declare(f, {name, kTriple});
    }
  }

  // Ordinary locals are assignable; names that must not be are put into a scope directly, without
  // this method.
  void declare(Frame& f, Var v) {
    v.assignable = true;
    f.scopes.back().push_back(std::move(v));
  }

  // Writes one statement, perhaps with blocks under it. A choice that has nothing to work on, such
  // as an assignment without locals, calls statement() again for a new draw. This ends because
  // several choices, like a new scalar, need nothing and come up sooner or later.
  void statement(Frame& f, int depth) {
    // Choices 8 to 13 open blocks and are redrawn from the simple ones when no depth is left.
    // Their numbers must stay in that range, so a new compound statement needs a place there or a
    // limit of its own.
    int choice = rng_.between(0, 21);
    // Compound statements only while the nesting allows.
    if (depth <= 0 && choice >= 8 && choice <= 13) choice = rng_.between(0, 7);
    switch (choice) {
      case 0:
      case 1: {  // a typed or inferred scalar
        const std::array<Type, 3> types{kU64, kBool, kString};
        const Type t = rng_.pick(types);
        const std::string name = fresh("v");
        // The value is built before the name is declared, so the initialiser cannot refer to the
        // variable itself.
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
          line(name + "[" + expr(f, kString, 1) + "] = " + expr(f, kU64, 2));
        } else {
          container(f, name);
        }
        return;
      }
      case 3: {  // assignment, augmented assignment, increment
        const auto u = visible(f, kU64, true);
        if (!u.empty() && rng_.one_in(2)) {
          const Var& v = u[rng_.below(u.size())];
          if (rng_.one_in(4)) {
            line(v.name + (rng_.one_in(2) ? "++" : "--"));
          } else {
            line(v.name + " " + std::string(rng_.pick(kAugmented)) + " " + expr(f, kU64, 2));
          }
          return;
        }
        const std::array<Type, 3> types{kU64, kBool, kString};
        const Type t = rng_.pick(types);
        const auto vars = visible(f, t, true);
        if (vars.empty()) return statement(f, depth);
        line(vars[rng_.below(vars.size())].name + " = " + expr(f, t, 3));
        return;
      }
      // Tries arrays, then maps, flags and triples, and takes another statement when none is in
      // scope. An index may be any U64 expression and is not tied to the array's length.
      case 4: {  // arrays and maps written
        const auto arrays = visible(f, kArray, true);
        const auto maps = visible(f, kMap, true);
        if (!arrays.empty() && rng_.one_in(2)) {
          const Var& a = arrays[rng_.below(arrays.size())];
          if (rng_.one_in(3)) {
            line(a.name + "[" + expr(f, kU64, 1) + "] = " + expr(f, kU64, 2));
          } else {
            line(a.name + " = append(" + a.name + ", " + expr(f, kU64, 2) + ")");
          }
        } else if (!maps.empty()) {
          const Var& m = maps[rng_.below(maps.size())];
          line(m.name + "[" + expr(f, kString, 1) + "] = " + expr(f, kU64, 2));
        } else if (const std::string flags = var_of(f, kFlags); !flags.empty()) {
          line(flags + "[" + u64_expr(f, 1) + "] = " + bool_expr(f, 2));
        } else if (const std::string triple = var_of(f, kTriple); !triple.empty()) {
          line(triple + "[" + u64_expr(f, 1) + "] = " + u64_expr(f, 2));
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
        declare(f, {name, Type{Kind::Class, c}});
        const Class& cls = classes_[static_cast<std::size_t>(c)];
        if (rng_.one_in(2)) {
          // Reads a field of the class just built, so the write goes to the new local and not to a
          // value the body shares with others.
          const Field& field = cls.fields[rng_.below(cls.fields.size())];
          line(name + "." + field.name + " = " + expr(f, field.type, 2));
        }
        return;
      }
      case 6: {  // a yield into a result
        if (f.results.empty()) return statement(f, depth);
        const Var& r = f.results[rng_.below(f.results.size())];
        line("yield " + r.name + " " + expr(f, r.type, 3));
        return;
      }
      case 7: {  // a call whose outputs become locals
        if (f.functions == 0) return statement(f, depth);
        const Callable& fn = functions_[rng_.below(f.functions)];
        // A body that is not mutating may not call a mutating function, so a new draw is made;
        // call_of() keeps the same rule.
        if (fn.mutating && !f.mutating) return statement(f, depth);
        // A single result is bound to a fresh name, as in "var v5 U64 = (o2)<- fn0(p0: 1)", so the
        // same function can be called again in this body.
        if (fn.results.size() < 2) {
          const std::string name = fresh("v");
          const Var& r = fn.results[0];
          line("var " + name + " " + type_text(r.type) + " = (" + r.name + ")<- " + call_text(f, fn, 1));
          declare(f, {name, r.type});
          return;
        }
        // With two results the locals take the function's own output names, so a second such call
        // would declare them twice. The names stay in f.outputs for the whole body, even after the
        // block that declared them has ended.
        if (declared_outputs(f, fn)) return statement(f, depth);
        std::string names;
        for (const Var& r : fn.results) names += (names.empty() ? "" : ", ") + r.name;
        for (const Var& r : fn.results) f.outputs.push_back(r.name);
        line("var " + names + " = " + call_text(f, fn, 1));
        for (const Var& r : fn.results) declare(f, {r.name, r.type});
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
        // Collected before the loop's own names exist. The element type goes along because the
        // loop variable takes it: a U64, a String or a class.
        std::vector<std::pair<Var, Type>> arrays;  // with their element types
        for (const auto& scope : f.scopes) {
          for (const Var& v : scope) {
            if (v.type == kArray || v.type == kTriple) arrays.emplace_back(v, kU64);
            if (v.type == kStringArray) arrays.emplace_back(v, kString);
            if (v.type.kind == Kind::Objects) arrays.emplace_back(v, Type{Kind::Class, v.type.cls});
          }
        }
        // Raised only around the loop's block, so that break and continue stay inside loops.
        f.loops++;
        if (!arrays.empty() && rng_.one_in(2)) {
          const std::string x = fresh("x");
          const auto& [a, element] = arrays[rng_.below(arrays.size())];
          line("for " + i + ", " + x + " in " + a.name + ":");
          block(f, depth, {{i, kU64, false}, {x, element, false}});
        } else {
          // At most four rounds, which keeps nested loops short.
          line("for " + i + " in range(" + std::to_string(rng_.between(0, 4)) + "):");
          block(f, depth, {{i, kU64, false}});
        }
        f.loops--;
        return;
      }
      case 12:
      case 13: {  // the state, read or written
        if (state_.empty()) return statement(f, depth);
        const StateField& s = state_[rng_.below(state_.size())];
        // A field already bound by an enclosing block is not bound again. The new draw goes one
        // level down, so a module with a single field cannot keep landing here: at depth 0 these
        // choices are gone.
        for (const std::string& b : f.bound_state) {
          if (b == s.name) return statement(f, depth - 1);
        }
        const std::string name = fresh("t");
        f.bound_state.push_back(s.name);
        if (f.mutating && rng_.one_in(2)) {
          // A map is changed through the block form only; this one-line form gives a field a whole
          // new value.
          if (rng_.one_in(2) && s.type != kMap) {
            line("mutate " + expr(f, s.type, 2) + " -> " + state_ref(s));
          } else {
            // Written out instead of calling block(), because the increment has to stand between
            // the statement and block_end().
            line("mutate " + name + " <- " + state_ref(s) + ":");
            indent_++;
            f.scopes.push_back({{name, s.type, true}});
            statement(f, depth - 1);
            // Comes before block_end(), which may write a break, continue or return; after one of
            // those it would not be reached.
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
        // Taken back on leaving, so later statements outside the block may bind the field again.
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
        // The only source of string arrays, which indexing, len() and loops then use.
        const std::string s = var_of(f, kString);
        if (s.empty()) return statement(f, depth);
        const std::string name = fresh("v");
        line("var " + name + " = " + s + ".Split(delim: " + string_expr(f, 1) + ")");
        declare(f, {name, kStringArray});
        return;
      }
      case 16: {  // two locals swapped
        const std::array<Type, 3> types{kU64, kBool, kString};
        const auto vars = visible(f, rng_.pick(types), true);
        if (vars.size() < 2) return statement(f, depth);
        const std::size_t a = rng_.below(vars.size());
        // Picks a second variable other than the first by stepping 1 to size - 1 places on,
        // wrapping round. With three variables and a = 2, the draw 0 or 1 gives b = 0 or 1.
        const std::size_t b = (a + 1 + rng_.below(vars.size() - 1)) % vars.size();
        line(vars[a].name + ", " + vars[b].name + " = " + vars[b].name + ", " + vars[a].name);
        return;
      }
      case 17: {  // a field of any class value written, nested ones too
        const std::array<Type, 3> types{kU64, kBool, kString};
        const Type t = rng_.pick(types);
        // The path may lead through one class field, such as v3.f1.f0.
        const std::string path = field_of(f, t);
        if (path.empty()) return statement(f, depth);
        if (t == kU64 && rng_.one_in(2)) {
          line(path + " " + std::string(rng_.pick(kAugmented)) + " " + u64_expr(f, 2));
        } else {
          line(path + " = " + expr(f, t, 2));
        }
        return;
      }
      case 21: {  // two state fields in one statement
        // Needs two different fields that no enclosing block has bound. This also limits the
        // nesting, which depth does not do for this choice: each block binds two more fields, and
        // there are at most four.
        std::vector<const StateField*> free;
        for (const StateField& field : state_) {
          bool bound = false;
          for (const std::string& b : f.bound_state) bound = bound || b == field.name;
          if (!bound) free.push_back(&field);
        }
        if (free.size() < 2) return statement(f, depth);
        const std::size_t first = rng_.below(free.size());
        const StateField& s1 = *free[first];
        // The same step as for the swap, so the two fields differ: with three free ones and first
        // = 1, the draws 0 and 1 give 2 and 0.
        const StateField& s2 = *free[(first + 1 + rng_.below(free.size() - 1)) % free.size()];
        const std::string refs = state_ref(s1) + ", " + state_ref(s2);
        const std::string n1 = fresh("t"), n2 = fresh("t");
        if (f.mutating && rng_.one_in(2)) {
          f.mutated = true;
          if (rng_.one_in(2)) {
            line("mutate " + expr(f, s1.type, 1) + ", " + expr(f, s2.type, 1) + " -> " + refs);
            return;
          }
          line("mutate " + n1 + ", " + n2 + " <- " + refs + ":");
          f.bound_state.push_back(s1.name);
          f.bound_state.push_back(s2.name);
          block(f, depth, {{n1, s1.type, true}, {n2, s2.type, true}});
          // Drops the two names added last and leaves those of enclosing blocks.
          f.bound_state.resize(f.bound_state.size() - 2);
          return;
        }
        if (rng_.one_in(2)) {
          // The one-line form reads into locals declared before.
          line("var " + n1 + " " + type_text(s1.type));
          line("var " + n2 + " " + type_text(s2.type));
          line("observe " + n1 + ", " + n2 + " <- " + refs);
          // Without a block the names outlive the statement, so they become ordinary assignable
          // locals of the current scope, unlike the read-only names of the block form below.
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
        line(maps[rng_.below(maps.size())].name + "[" + string_expr(f, 1) + "] " + std::string(rng_.pick(kAugmented)) +
             " " + u64_expr(f, 2));
        return;
      }
      case 20: {  // a wide local
        const std::string name = fresh("v");
        line("var " + name + " U256 = " + wide_expr(f, kU256, 2));
        declare(f, {name, kU256});
        return;
      }
      case 18: {  // a throw on a condition
        // Usually passes its turn to another statement, which keeps throws rare.
        if (!rng_.one_in(3)) return statement(f, depth);
        line("if " + bool_expr(f, 2) + ":");
        // The four spaces stand in for a raised indent_, as this one-line body does not go through
        // block().
        line(rng_.one_in(2) ? "    throw \"generated\"" : "    revert \"generated\"");
        return;
      }
    }
  }

  // True when the body has declared one of the function's output names.
  bool declared_outputs(const Frame& f, const Callable& fn) const {
    for (const std::string& name : f.outputs) {
      for (const Var& r : fn.results) {
        if (name == r.name) return true;
      }
    }
    return false;
  }

  // ---- expressions -----------------------------------------------------------

  std::string literal(const Type& t) {
    // Only scalar types are asked for; deployer() handles maps itself before calling this.
    switch (t.kind) {
      case Kind::U64:
        return rng_.one_in(12) ? "18446744073709551615" : std::string(rng_.pick(kU64Literals));
      case Kind::Bool: return rng_.one_in(2) ? "true" : "false";
      case Kind::String: return "\"" + std::string(rng_.pick(kStrings)) + "\"";
      case Kind::I64: return std::string(rng_.pick(kI64Literals));
      case Kind::U256: return std::string(rng_.pick(kU256Literals));
      default: return "0";
    }
  }

  // Sets all fields by name. Depth does not fall on the way into a class field, yet the recursion
  // ends, since a field's class has a lower index than the class holding it.
  std::string construct(Frame& f, int c, int depth) {
    const Class& cls = classes_[static_cast<std::size_t>(c)];
    std::string s = cls.name + "{";
    for (std::size_t i = 0; i < cls.fields.size(); ++i) {
      s += (i == 0 ? "" : ", ") + cls.fields[i].name + ": " + expr(f, cls.fields[i].type, depth);
    }
    return s + "}";
  }

  // Arguments are passed by name in the order of the parameters, as in "fn0(p0: 7, p1: true)".
  std::string call_text(Frame& f, const Callable& fn, int depth) {
    std::string s = fn.name + "(";
    for (std::size_t i = 0; i < fn.params.size(); ++i) {
      s += (i == 0 ? "" : ", ") + fn.params[i].name + ": " + expr(f, fn.params[i].type, depth);
    }
    return s + ")";
  }

  // A value of a class visible in the frame, or a new one.
  std::string class_value(Frame& f, int c, int depth) {
    std::vector<Var> vars;
    for (const Var& v : visible_classes(f)) {
      if (v.type.cls == c) vars.push_back(v);
    }
    // Mostly reuses a value in scope. Otherwise a call is tried while depth is left, and
    // construct() is the last resort, which needs nothing from the frame.
    if (!vars.empty() && !rng_.one_in(4)) return vars[rng_.below(vars.size())].name;
    if (depth > 0 && rng_.one_in(3)) {
      if (std::string call = call_of(f, Type{Kind::Class, c}, depth - 1); !call.empty()) return call;
    }
    return construct(f, c, depth);
  }

  // Turns a type into text for a value of it. Depth may drop below zero on the way down; the
  // scalar methods treat that like zero and give a literal or a local.
  std::string expr(Frame& f, const Type& t, int depth) {
    switch (t.kind) {
      case Kind::U64: return u64_expr(f, depth);
      case Kind::Bool: return bool_expr(f, depth);
      case Kind::String: return string_expr(f, depth);
      case Kind::Array: {
        const auto vars = visible(f, kArray);
        if (!vars.empty() && rng_.one_in(2)) {
          const std::string& a = vars[rng_.below(vars.size())].name;
          if (!rng_.one_in(3)) return a;
          return a + "[" + u64_expr(f, 0) + ":" + (rng_.one_in(2) ? u64_expr(f, 0) : "") + "]";
        }
        // The remainder by 4 keeps the length between 0 and 3, whatever the inner expression
        // yields.
        if (rng_.one_in(4)) return "make([]U64, (" + u64_expr(f, depth - 1) + " % 4))";
        std::string items;
        const int n = rng_.between(0, 2);
        for (int i = 0; i < n; ++i) items += (items.empty() ? "" : ", ") + u64_expr(f, depth - 1);
        return "[]U64{" + items + "}";
      }
      case Kind::Map: {
        const auto vars = visible(f, kMap);
        if (!vars.empty() && rng_.one_in(2)) return vars[rng_.below(vars.size())].name;
        std::string entries;
        const int n = rng_.between(1, 2);
        for (int i = 0; i < n; ++i) {
          entries += (entries.empty() ? "" : ", ") + string_expr(f, depth - 1) + ": " + u64_expr(f, depth - 1);
        }
        return "Map[String]U64{" + entries + "}";
      }
      case Kind::Class: return class_value(f, t.cls, depth);
      case Kind::I64: return wide_expr(f, kI64, depth);
      case Kind::U256: return wide_expr(f, kU256, depth);
      case Kind::Strings: return "\"\".Split(delim: \",\")";
      case Kind::Objects: return type_text(t) + "{}";
      case Kind::Flags: return "Map[U64]Bool{" + u64_expr(f, depth - 1) + ": " + bool_expr(f, depth - 1) + "}";
      case Kind::Triple: return "[3]U64{0, 1, " + u64_expr(f, depth - 1) + "}";
    }
    return "0";
  }

  // An empty string means that no such variable is in scope; callers test for it and do something
  // else.
  std::string var_of(const Frame& f, const Type& t) {
    const auto vars = visible(f, t);
    if (vars.empty()) return "";
    return vars[rng_.below(vars.size())].name;
  }

  // A call of a function or method with a result of type t, as an
  // expression; empty when none fits.
  std::string call_of(Frame& f, const Type& t, int depth) {
    // The second member is the index of the result to use, 0 throughout, as only functions with
    // one result get in.
    std::vector<std::pair<const Callable*, std::size_t>> fns;
    for (std::size_t i = 0; i < f.functions; ++i) {
      // Only single results can stand in an expression.
      const Callable& fn = functions_[i];
      if (fn.mutating && !f.mutating) continue;
      if (fn.results.size() == 1 && fn.results[0].type == t) fns.emplace_back(&fn, 0);
    }
    // Receivers: class values in the frame and their class fields.
    std::vector<std::pair<std::string, int>> receivers;
    // For a local v2 with a class field f1, both v2 and v2.f1 can receive a call; deeper fields
    // are not followed.
    for (const Var& v : visible_classes(f)) {
      receivers.emplace_back(v.name, v.type.cls);
      for (const Field& field : classes_[static_cast<std::size_t>(v.type.cls)].fields) {
        if (field.type.kind == Kind::Class) receivers.emplace_back(v.name + "." + field.name, field.type.cls);
      }
    }
    std::vector<std::pair<std::string, const Callable*>> methods;
    for (const auto& [object, cls] : receivers) {
      const auto& candidates = classes_[static_cast<std::size_t>(cls)].methods;
      for (std::size_t i = 0; i < candidates.size(); ++i) {
        // Of its own class a method calls only those declared before it: no
        // recursion.
        if (cls == f.self_class && static_cast<int>(i) >= f.self_method) continue;
        const Callable& m = candidates[i];
        if (m.mutating && !f.mutating) continue;
        if (m.results[0].type == t) methods.emplace_back(object, &m);
      }
    }
    // Methods and functions share the calls when both fit; otherwise whichever list has entries is
    // used.
    if (!methods.empty() && (fns.empty() || rng_.one_in(2))) {
      const auto& [object, m] = methods[rng_.below(methods.size())];
      return "((" + m->results[0].name + ")<- " + object + "." + call_text(f, *m, depth) + ")";
    }
    if (fns.empty()) return "";
    const auto& [fn, r] = fns[rng_.below(fns.size())];
    // Names the output taken and wraps the call in parentheses, as in "((o3)<- fn1(p0: 2))", so it
    // can be an operand of a larger expression.
    return "((" + fn->results[r].name + ")<- " + call_text(f, *fn, depth) + ")";
  }

  // A field of type t of a class value in the frame, or of a class field
  // of one; empty when none.
  std::string field_of(const Frame& f, const Type& t) {
    // Goes at most two steps, as in v2.f0 and v2.f1.f0. The paths serve for reading and for
    // assignment.
    std::vector<std::string> found;
    for (const Var& v : visible_classes(f)) {
      for (const Field& field : classes_[static_cast<std::size_t>(v.type.cls)].fields) {
        if (field.type == t) found.push_back(v.name + "." + field.name);
        if (field.type.kind != Kind::Class) continue;
        for (const Field& inner : classes_[static_cast<std::size_t>(field.type.cls)].fields) {
          if (inner.type == t) found.push_back(v.name + "." + field.name + "." + inner.name);
        }
      }
    }
    if (found.empty()) return "";
    return found[rng_.below(found.size())];
  }

  std::string u64_expr(Frame& f, int depth) {
    // Without depth only 0 to 2 remain, a literal or a local, which ends the recursion. A case
    // that finds no fitting variable leaves s empty and becomes a literal at the end.
    const int choice = rng_.between(0, depth > 0 ? 12 : 2);
    std::string s;
    switch (choice) {
      case 10: {
        const std::string i = var_of(f, kI64);
        const std::string w = var_of(f, kU256);
        // Takes the U256 local if there is no I64 one, or by a draw when both exist. A signed
        // value goes through Abs() first, so the conversion does not meet an ordinary negative
        // number.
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
          for (const Var& v : scope) {
            const Kind k = v.type.kind;
            if (k == Kind::Strings || k == Kind::Objects || k == Kind::Triple || k == Kind::Flags) sized.push_back(v.name);
          }
        }
        if (!sized.empty()) s = "len(" + sized[rng_.below(sized.size())] + ")";
        break;
      }
      case 12: {
        const std::string v = var_of(f, kString);
        if (!v.empty()) s = "len(" + v + ".Slice(x: " + u64_expr(f, 0) + ", y: " + u64_expr(f, 0) + "))";
        break;
      }
      case 0: return literal(kU64);
      case 1:
      case 2: s = var_of(f, kU64); break;
      case 3:
      case 4:
        // Binary expressions are put in parentheses, so the text has the same structure as the
        // recursion whatever the operators' precedence.
        return "(" + u64_expr(f, depth - 1) + " " + std::string(rng_.pick(kArithmetic)) + " " + u64_expr(f, depth - 1) +
               ")";
      case 5: {
        const std::string a = var_of(f, kArray);
        // Falls back on the length of a string, so this case does not need an array in scope.
        s = a.empty() || rng_.one_in(2) ? "len(" + string_expr(f, depth - 1) + ")" : "len(" + a + ")";
        break;
      }
      case 6: {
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

  // An I64 or U256 value: these live in locals and reach U64 by conversion.
  std::string wide_expr(Frame& f, const Type& t, int depth) {
    std::string s;
    // As in u64_expr(), no depth means a literal or a local. The two operands and the result share
    // the type t, since both recursive calls pass it on.
    switch (rng_.below(depth > 0 ? 5 : 2)) {
      case 0: return literal(t);
      case 1: s = var_of(f, t); break;
      case 2:
      case 3: {
        const std::array<std::string_view, 5> ops{"+", "-", "*", "/", "%"};
        return "(" + wide_expr(f, t, depth - 1) + " " + std::string(rng_.pick(ops)) + " " + wide_expr(f, t, depth - 1) +
               ")";
      }
      case 4: {
        const std::string u = var_of(f, kU64);
        // Lifts a U64 local into the wider type, the counterpart of the conversions in u64_expr().
        if (!u.empty()) s = u + (t == kI64 ? ".ToI64()" : ".ToU256()");
        break;
      }
    }
    return s.empty() ? literal(t) : s;
  }

  std::string bool_expr(Frame& f, int depth) {
    const int choice = rng_.between(0, depth > 0 ? 10 : 2);
    std::string s;
    switch (choice) {
      case 9:
      case 10: {  // a test on a string local
        const std::string v = var_of(f, kString);
        if (v.empty()) break;
        const std::string_view test = rng_.pick(kStringTests);
        // An empty test selects a check without argument, such as v3.IsLower(); the others give
        // text like v3.Contains(sub: "a").
        s = test.empty() ? v + "." + std::string(rng_.pick(kStringChecks))
                         : v + "." + std::string(test) + string_expr(f, depth - 1) + ")";
        break;
      }
      case 0: return literal(kBool);
      case 1:
      case 2: s = var_of(f, kBool); break;
      case 3:
      case 4:
        return "(" + u64_expr(f, depth - 1) + " " + std::string(rng_.pick(kComparisons)) + " " + u64_expr(f, depth - 1) +
               ")";
      case 5: return "(" + string_expr(f, depth - 1) + (rng_.one_in(2) ? " == " : " != ") + string_expr(f, depth - 1) + ")";
      case 6:
        return "(" + bool_expr(f, depth - 1) + (rng_.one_in(2) ? " && " : " || ") + bool_expr(f, depth - 1) + ")";
      // Needs no parentheses of its own, because binary operands come back already wrapped.
      case 7: return "!" + bool_expr(f, depth - 1);
      case 8: {
        const std::string m = var_of(f, kMap);
        const std::string flags = var_of(f, kFlags);
        // An entry of a Map[U64]Bool is itself a Bool, so the question mark is optional. An entry
        // of a Map[String]U64 is a number, so for that map only the form with the question mark is
        // written.
        if (!flags.empty() && (m.empty() || rng_.one_in(2))) {
          s = flags + "[" + u64_expr(f, depth - 1) + "]" + (rng_.one_in(2) ? "?" : "");
        } else {
          s = m.empty() ? field_of(f, kBool) : m + "[" + string_expr(f, depth - 1) + "]?";
        }
        break;
      }
    }
    return s.empty() ? literal(kBool) : s;
  }

  std::string string_expr(Frame& f, int depth) {
    // Choices 0 to 2 are the leaves here too, and an empty s becomes a string literal at the end.
    const int choice = rng_.between(0, depth > 0 ? 10 : 2);
    std::string s;
    switch (choice) {
      case 8: {  // a string local changed by one of its methods
        const std::string v = var_of(f, kString);
        if (v.empty()) break;
        switch (rng_.below(3)) {
          case 0: s = v + (rng_.one_in(2) ? ".ToLower()" : ".ToUpper()"); break;
          case 1: s = v + ".Get(idx: " + u64_expr(f, 0) + ")"; break;
          default: s = v + ".Slice(x: " + u64_expr(f, 0) + ", y: " + u64_expr(f, 0) + ")"; break;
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
      case 3: return "join(" + string_expr(f, depth - 1) + ", " + string_expr(f, depth - 1) + ")";
      case 4:
      case 5: {
        // An f-string of a literal part and one or two values.
        std::string parts = "f\"" + std::string(rng_.pick(kStrings));
        // With the literal "a", a local v3 and nothing found for the second value, the result is
        // f"a{v3}-{1}-".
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
              if (!u.empty()) v = "(" + u + " " + std::string(rng_.pick(kArithmetic)) + " " + literal(kU64) + ")";
              break;
            }
          }
          // The fallback is the number 1 and not a string literal, whose quotes would end the
          // f-string.
          parts += "{" + (v.empty() ? std::string("1") : v) + "}-";
        }
        return parts + "\"";
      }
      case 6: s = field_of(f, kString); break;
      case 7: s = call_of(f, kString, depth - 1); break;
    }
    return s.empty() ? literal(kString) : s;
  }

  Random rng_;
  std::string name_;
  std::string text_;
  int indent_ = 0;
  int counter_ = 0;
  // Stays 0 in a module without state, where no state oracle is made to read it.
  std::uint64_t initial_ = 0;
  // Filled by state_block() and not changed afterwards, so the pointers and references that
  // statement() takes into it stay valid.
  std::vector<StateField> state_;
  std::vector<Class> classes_;
  std::vector<Callable> functions_;
};

}  // namespace

// Uses a new generator for each call. The seed goes in twice: to start the random engine, and to
// make the module's name and its oracles.
GeneratedModule generate_module(std::uint64_t seed) { return Generator(seed).module(seed); }

}  // namespace mirel::testing
