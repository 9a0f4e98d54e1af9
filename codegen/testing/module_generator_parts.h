#pragma once
// The module generator's inner parts, shared by its two source files: the
// model of what a generated module declares, and the generator itself.
// Statements and declarations are written in module_generator.cpp,
// expressions in module_generator_exprs.cpp.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/testing/module_generator.h"
#include "codegen/testing/seeded_random.h"

namespace codegen::testing::generator {

using Random = SeededRandom;

// The compiler picks the order in which the operands of `a + b` are
// evaluated, so no expression draws twice: where a text joins drawn parts,
// each is drawn into a local first, the later parts before the earlier ones
// (the order the texts were first made in). The same seed then gives the
// same module whichever compiler built the generator.

// The value types of generated code. Map stands for Map[String]U64, Array
// for []U64 and Strings for []String; Class names a class by its index.
// I64 values live only inside bodies.
// Objects are []C (cls names C), Flags Map[U64]Bool, Triple [3]U64.
enum class ValueKind { U64, Bool, String, Array, Map, Class, I64, Strings, U256, Objects, Flags, Triple };
struct ValueType {
  ValueKind kind = ValueKind::U64;
  int cls = -1;
  friend bool operator==(const ValueType&, const ValueType&) = default;
};
inline constexpr ValueType kU64{ValueKind::U64}, kBool{ValueKind::Bool}, kString{ValueKind::String},
    kArray{ValueKind::Array}, kMap{ValueKind::Map}, kI64{ValueKind::I64}, kStringArray{ValueKind::Strings},
    kU256{ValueKind::U256}, kFlags{ValueKind::Flags}, kTriple{ValueKind::Triple};

struct Local {
  std::string name;
  ValueType type;
  bool assignable = false;
};

struct FieldDecl {
  std::string name;
  ValueType type;
};

// A function or method: its results are named uniquely in the module, so a
// call's output names never meet a local of the caller.
struct CallableDecl {
  std::string name;
  std::vector<Local> params;
  std::vector<Local> results;
  // Writes the state ("!" ends its name): only mutating callers may call it.
  bool mutating = false;
};

struct ClassDecl {
  std::string name;
  std::vector<FieldDecl> fields;
  std::vector<CallableDecl> methods;
};

struct StateFieldDecl {
  std::string name;
  ValueType type;
};

inline constexpr std::array<std::string_view, 6> kStrings{"", "a", "xyz", "hi there", "0", "mirel"};
inline constexpr std::array<std::string_view, 8> kU64Literals{"0", "1", "2", "3", "7", "10", "255", "1000000"};
inline constexpr std::array<std::string_view, 8> kArithmetic{"+", "-", "*", "/", "%", "&", "|", "^"};
inline constexpr std::array<std::string_view, 6> kComparisons{"==", "!=", "<", ">", "<=", ">="};
inline constexpr std::array<std::string_view, 5> kAugmented{"+=", "-=", "*=", "/=", "%="};
inline constexpr std::array<std::string_view, 5> kI64Literals{"-5", "0", "3", "-1", "100"};
inline constexpr std::array<std::string_view, 4> kU256Literals{"0", "2", "18446744073709551616",
                                                               "340282366920938463463374607431768211456"};
inline constexpr std::array<std::string_view, 4> kStringTests{
    "HasPrefix(prefix: ", "HasSuffix(suffix: ", "Contains(sub: ", ""};
inline constexpr std::array<std::string_view, 4> kStringChecks{"IsAlpha()", "IsNumeric()", "IsLower()", "IsUpper()"};

class Generator {
 public:
  Generator(std::uint64_t seed, FormSet forms) : rng_(seed), seed_(seed), forms_(forms) {}

  GeneratedModule module(std::uint64_t seed);
  GeneratedModule module_of_lines(std::uint64_t seed, int lines);

 private:
  // ---- output ----------------------------------------------------------------

  void line(const std::string& s);
  std::string type_text(const ValueType& t) const;
  std::string fresh(std::string_view prefix) { return std::string(prefix) + std::to_string(counter_++); }
  std::string state_ref(const StateFieldDecl& f) const { return name_ + ".State." + f.name; }

  // ---- declarations ----------------------------------------------------------

  void state_block();
  void class_definition(int index);
  void function_definition(int index);
  void deployer();
  GeneratedEndpoint endpoint_definition(int index);
  // The endpoints whose results are known, at the module's end.
  void oracles(GeneratedModule& out, std::uint64_t seed);

  std::string params_text(const std::vector<Local>& params) const;
  std::string results_text(const std::vector<Local>& results) const;

  // ---- bodies ----------------------------------------------------------------

  struct Frame {
    std::vector<std::vector<Local>> scopes;
    std::vector<Local> results;
    std::size_t functions = 0;  // callable: functions_[0, functions)
    std::size_t classes = 0;    // usable: classes_[0, classes)
    int self_class = -1;
    int self_method = -1;  // the method's index in its class
    bool mutating = false;
    int loops = 0;
    bool mutated = false;
    // Output names declared as locals anywhere in the body.
    std::vector<std::string> outputs;
    // State fields bound by an enclosing observe or mutate block.
    std::vector<std::string> bound_state;
  };

  std::vector<Local> visible(const Frame& f, const ValueType& t, bool assignable_only = false) const;
  std::vector<Local> visible_classes(const Frame& f) const;

  // A body of about `size` statements, ending in a return of every result.
  void body(Frame& f, int size);
  void block(Frame& f, int depth, std::vector<Local> bound = {});

  // Now and then a nested block ends early: out of its loop, or out of the
  // function (through any mutate blocks around it).
  void block_end(Frame& f);
  std::string return_text(Frame& f);

  // A local of one of the rarer containers: class values, flags by number,
  // three numbers.
  void container(Frame& f, const std::string& name);
  void declare(Frame& f, Local v);
  void statement(Frame& f, int depth);

  // True when the body has declared one of the function's output names.
  bool declared_outputs(const Frame& f, const CallableDecl& fn) const;

  // ---- expressions -----------------------------------------------------------

  std::string literal(const ValueType& t);
  std::string construct(Frame& f, int c, int depth);
  std::string call_text(Frame& f, const CallableDecl& fn, int depth);

  // A value of a class visible in the frame, or a new one.
  std::string class_value(Frame& f, int c, int depth);
  std::string expr(Frame& f, const ValueType& t, int depth);
  std::string var_of(const Frame& f, const ValueType& t);

  // A call of a function or method with a result of type t, as an
  // expression; empty when none fits.
  std::string call_of(Frame& f, const ValueType& t, int depth);

  // A field of type t of a class value in the frame, or of a class field
  // of one; empty when none.
  std::string field_of(const Frame& f, const ValueType& t);
  std::string u64_expr(Frame& f, int depth);

  // An I64 or U256 value: these live in locals and reach U64 by conversion.
  std::string wide_expr(Frame& f, const ValueType& t, int depth);
  std::string bool_expr(Frame& f, int depth);
  std::string string_expr(Frame& f, int depth);

  Random rng_;
  std::uint64_t seed_;
  FormSet forms_;
  std::string name_;
  std::string text_;
  int lines_ = 0;
  // Multiplies the size of every body.
  int body_scale_ = 1;
  int indent_ = 0;
  int counter_ = 0;
  std::uint64_t initial_ = 0;
  std::vector<StateFieldDecl> state_;
  std::vector<ClassDecl> classes_;
  std::vector<CallableDecl> functions_;
};

}  // namespace codegen::testing::generator
