/*
 * Defines the statement nodes of the syntax tree, the root that holds a parsed file, and a cursor
 * over its top-level statements. A statement is one alternative of the StmtKind variant wrapped
 * with its location, and nesting comes from alternatives that hold a Block of further statements.
 * Nodes with content describe themselves through a static each_field, which passes a visitor each
 * key and member pointer; generic code such as the JSON writer walks the tree through these calls
 * alone. A member left out of each_field is therefore invisible to such code, and the order of the
 * calls is the order of the output.
 */
#pragma once
// Statements of the syntax tree and the parsed file.
// A statement is a LocatedStmt; a block is a list of them in source order.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "parser/ast_base.h"
#include "parser/ast_expr.h"
#include "parser/ast_kinds.h"
#include "parser/ast_types.h"

namespace parser {

namespace stmt {
// The kinds are declared before they are defined because the definitions are circular: StmtKind
// lists them, Block is a vector of located StmtKinds, and ClassDef, If and others hold a Block.
// std::vector accepts an element type that is still incomplete, which is what allows a Block as a
// direct member; a LocatedStmt member inside a kind would need its own size to be known first.
struct ClassDef;
struct StateDef;
struct FunctionDef;
struct Method;
struct Field;
struct MutateInto;
struct MutateOpen;
struct Observe;
struct Var;
struct VarAssign;
struct VarDef;
struct StateVarDef;
struct ConstantDef;
struct Call;
struct Throw;
struct Revert;
struct Try;
struct Emit;
struct Assign;
struct AugAssign;
struct Incr;
struct Decr;
struct If;
struct For;
struct Expr;
struct Break;
struct Continue;
struct Pass;
struct Return;
struct Yield;
}  // namespace stmt

using StmtKind =
    std::variant<stmt::ClassDef, stmt::StateDef, stmt::FunctionDef, stmt::Method, stmt::Field,
                 stmt::MutateInto, stmt::MutateOpen, stmt::Observe, stmt::Var, stmt::VarAssign,
                 stmt::VarDef, stmt::StateVarDef, stmt::ConstantDef, stmt::Call, stmt::Throw,
                 stmt::Revert, stmt::Try, stmt::Emit, stmt::Assign, stmt::AugAssign, stmt::Incr,
                 stmt::Decr, stmt::If, stmt::For, stmt::Expr, stmt::Break, stmt::Continue,
                 stmt::Pass, stmt::Return, stmt::Yield>;
using LocatedStmt = Located<StmtKind>;
using Block = std::vector<LocatedStmt>;

// ---- records used by statements ----------------------------------------------

// A parameter or a declared return value.
struct ArgData {
  static constexpr std::string_view kName = "ArgData";
  std::string name{};
  TypeExpr arg_type{};

  template <class V>
  static void each_field(V&& v) {
    // The keys are given as text separately from the members, so renaming a member leaves the JSON
    // key as it was until the string is changed too.
    v("name", &ArgData::name);
    v("arg_type", &ArgData::arg_type);
  }
};

// The text form of a parameter is its name alone.
inline const std::string& arg_name(const ArgData& arg) { return arg.name; }

// `module.Context.field`: a field of a module's context state.
struct StateField {
  // In `module.Context.field` the middle part is held as an enum rather than text, so only the
  // contexts listed in ContextType can be represented.
  static constexpr std::string_view kName = "StateField";
  std::string module_name{};
  ContextType ctx_type = ContextType::State;
  std::string field{};

  template <class V>
  static void each_field(V&& v) {
    v("module_name", &StateField::module_name);
    v("ctx_type", &StateField::ctx_type);
    v("field", &StateField::field);
  }
};

// One catch clause; `exception_name` is absent in a clause without one.
struct CatchHandlerData {
  static constexpr std::string_view kName = "CatchHandlerData";
  // An absent name is written as null in JSON, so the key is present for each clause.
  std::optional<LocatedExpr> exception_name{};
  Block body;

  template <class V>
  static void each_field(V&& v) {
    v("exception_name", &CatchHandlerData::exception_name);
    v("body", &CatchHandlerData::body);
  }
};

// A return value: its name and expression.
using TargetValue = std::pair<std::string, LocatedExpr>;

// ---- statement kinds ---------------------------------------------------------

namespace stmt {

using ast_shape::debug_fmt;
using ast_shape::operator==;

// The members of the class are ordinary statements in its body, so the type alone does not
// restrict which kinds may appear there.
struct ClassDef {
  static constexpr std::string_view kName = "ClassDef";
  std::string name{};
  Block body;

  template <class V>
  static void each_field(V&& v) {
    v("name", &ClassDef::name);
    v("body", &ClassDef::body);
  }
};

struct StateDef {
  static constexpr std::string_view kName = "StateDef";
  // The qualifier is written in JSON in lower case, "persistent" or "ephemeral", unlike the
  // function kinds, which keep their capital.
  StateKind qualifier = StateKind::Persistent;
  Block body;

  template <class V>
  static void each_field(V&& v) {
    v("qualifier", &StateDef::qualifier);
    v("body", &StateDef::body);
  }
};

// Parameters and declared returns share ArgData, each with its own location. Functions without
// parameters or returns have empty lists, which JSON shows as [], whereas a missing attribute is
// null.
struct FunctionDef {
  static constexpr std::string_view kName = "FunctionDef";
  std::string name{};
  FunctionKind qualifier = FunctionKind::Local;
  std::vector<Located<ArgData>> args{};
  // Holds at most one attribute, so a function cannot be recorded as both Mutating and Payable.
  std::optional<FunctionAttr> attr{};
  std::vector<Located<ArgData>> returns{};
  // A Block, so the handlers are held here as full statements, while Try keeps a list of
  // CatchHandlerData.
  Block catches;
  Block body;

  template <class V>
  static void each_field(V&& v) {
    v("name", &FunctionDef::name);
    v("qualifier", &FunctionDef::qualifier);
    v("args", &FunctionDef::args);
    v("attr", &FunctionDef::attr);
    v("returns", &FunctionDef::returns);
    v("catches", &FunctionDef::catches);
    v("body", &FunctionDef::body);
  }
};

// Has the same members as FunctionDef except the qualifier. A change to the shared members of one
// usually has to be made in the other as well, since nothing ties the two together.
struct Method {
  static constexpr std::string_view kName = "Method";
  std::string name{};
  std::vector<Located<ArgData>> args{};
  std::optional<FunctionAttr> attr{};
  std::vector<Located<ArgData>> returns{};
  Block catches;
  Block body;

  template <class V>
  static void each_field(V&& v) {
    v("name", &Method::name);
    v("args", &Method::args);
    v("attr", &Method::attr);
    v("returns", &Method::returns);
    v("catches", &Method::catches);
    v("body", &Method::body);
  }
};

struct Field {
  static constexpr std::string_view kName = "Field";
  std::string name{};
  TypeExpr field_type{};

  template <class V>
  static void each_field(V&& v) {
    v("name", &Field::name);
    v("field_type", &Field::field_type);
  }
};

// `mutate sources -> state_targets`
struct MutateInto {
  static constexpr std::string_view kName = "MutateInto";
  // Comes first here and in each_field although the source text names the sources first; the JSON
  // follows this order, not the written one.
  std::vector<Located<StateField>> state_targets{};
  std::vector<LocatedExpr> sources{};

  template <class V>
  static void each_field(V&& v) {
    v("state_targets", &MutateInto::state_targets);
    v("sources", &MutateInto::sources);
  }
};

// `mutate targets <- state_sources:` and a block.
struct MutateOpen {
  static constexpr std::string_view kName = "MutateOpen";
  std::vector<Located<StateField>> state_sources{};
  // Plain names rather than expressions, so no location is kept for the single name.
  std::vector<std::string> targets{};
  Block body;

  template <class V>
  static void each_field(V&& v) {
    v("state_sources", &MutateOpen::state_sources);
    v("targets", &MutateOpen::targets);
    v("body", &MutateOpen::body);
  }
};

// `observe targets <- state_sources:` and a block.
struct Observe {
  // Shaped exactly like MutateOpen; the two are told apart only by the variant alternative, which
  // JSON shows as the key "Observe" or "MutateOpen".
  static constexpr std::string_view kName = "Observe";
  std::vector<Located<StateField>> state_sources{};
  std::vector<std::string> targets{};
  Block body;

  template <class V>
  static void each_field(V&& v) {
    v("state_sources", &Observe::state_sources);
    v("targets", &Observe::targets);
    v("body", &Observe::body);
  }
};

// Holds a bare name with neither type nor value; VarDef adds a type, and VarAssign a value with an
// optional type.
struct Var {
  static constexpr std::string_view kName = "Var";
  std::string name{};

  template <class V>
  static void each_field(V&& v) {
    v("name", &Var::name);
  }
};

struct VarAssign {
  static constexpr std::string_view kName = "VarAssign";
  std::vector<std::string> names{};
  // Absent when the statement gives no type, which JSON shows as null. VarDef has no such case, as
  // its type is not optional.
  std::optional<TypeExpr> var_type{};
  // One expression for the whole list of names: with names a and b there is still a single value
  // here.
  LocatedExpr value{};
  // Where each name starts, for the messages about one name: no part of the
  // tree's shape (its debug text, JSON form and equality).
  std::vector<diagnostics::Location> name_starts{};

  // Reports three of the four members. Listing name_starts too would add a key to the JSON of each
  // such statement.
  template <class V>
  static void each_field(V&& v) {
    v("names", &VarAssign::names);
    v("var_type", &VarAssign::var_type);
    v("value", &VarAssign::value);
  }
};

struct VarDef {
  static constexpr std::string_view kName = "VarDef";
  std::vector<std::string> names{};
  TypeExpr var_type{};
  // As in VarAssign.
  std::vector<diagnostics::Location> name_starts{};

  template <class V>
  static void each_field(V&& v) {
    v("names", &VarDef::names);
    v("var_type", &VarDef::var_type);
  }
};

// Declares exactly one name, unlike VarDef with its list, and keeps no separate start for it.
struct StateVarDef {
  static constexpr std::string_view kName = "StateVarDef";
  std::string name{};
  TypeExpr var_type{};

  template <class V>
  static void each_field(V&& v) {
    v("name", &StateVarDef::name);
    v("var_type", &StateVarDef::var_type);
  }
};

// A module constant; its name is held as an expression (a Name). The type is
// boxed, since it alone would make every statement bigger.
struct ConstantDef {
  static constexpr std::string_view kName = "ConstantDef";
  LocatedExpr name{};
  Box<TypeExpr> var_type;
  LocatedExpr value{};

  template <class V>
  static void each_field(V&& v) {
    v("name", &ConstantDef::name);
    // The box does not show in the output: json_of looks through it and writes the type directly
    // under "var_type".
    v("var_type", &ConstantDef::var_type);
    v("value", &ConstantDef::value);
  }
};

// Targets are expressions and may be any LocatedExpr, while outputs are bare names. Either list
// may be empty and is then written as [].
struct Call {
  static constexpr std::string_view kName = "Call";
  std::vector<LocatedExpr> targets{};
  std::vector<std::string> outputs{};
  LocatedExpr call_expr{};

  template <class V>
  static void each_field(V&& v) {
    v("targets", &Call::targets);
    v("outputs", &Call::outputs);
    v("call_expr", &Call::call_expr);
  }
};

// Same shape as Revert; code that handles one through its fields must look at the alternative to
// know which it has.
struct Throw {
  static constexpr std::string_view kName = "Throw";
  LocatedExpr exception{};

  template <class V>
  static void each_field(V&& v) {
    v("exception", &Throw::exception);
  }
};

struct Revert {
  static constexpr std::string_view kName = "Revert";
  LocatedExpr exception{};

  template <class V>
  static void each_field(V&& v) {
    v("exception", &Revert::exception);
  }
};

struct Try {
  static constexpr std::string_view kName = "Try";
  Block body;
  // The underscore is needed because `catch` is a C++ keyword; each_field passes the key without
  // it.
  std::vector<Located<CatchHandlerData>> catch_{};  // "catch" in every text form
  // A plain Block, so a missing finally part and one without statements look the same in the tree:
  // both are an empty list.
  Block finally;

  template <class V>
  static void each_field(V&& v) {
    v("body", &Try::body);
    v("catch", &Try::catch_);
    v("finally", &Try::finally);
  }
};

struct Emit {
  static constexpr std::string_view kName = "Emit";
  LocatedExpr value{};

  template <class V>
  static void each_field(V&& v) {
    v("value", &Emit::value);
  }
};

// Both sides are lists, so `a, b = 1, 2` can be held as two targets and two values. The type does
// not force the lengths to match, so code that pairs them must check.
struct Assign {
  static constexpr std::string_view kName = "Assign";
  std::vector<LocatedExpr> targets{};
  std::vector<LocatedExpr> values{};

  template <class V>
  static void each_field(V&& v) {
    v("targets", &Assign::targets);
    v("values", &Assign::values);
  }
};

// `target op= value`
struct AugAssign {
  static constexpr std::string_view kName = "AugAssign";
  LocatedExpr target{};
  // The operator alone, without the equals sign: for `x += 1` this is BinOperator::Add, the target
  // is x and the value is 1.
  BinOperator op = BinOperator::Add;
  LocatedExpr value{};

  template <class V>
  static void each_field(V&& v) {
    v("target", &AugAssign::target);
    v("op", &AugAssign::op);
    v("value", &AugAssign::value);
  }
};

// Holds only the target; the step is implied by the kind, so there is no value as in AugAssign.
struct Incr {
  static constexpr std::string_view kName = "Incr";
  LocatedExpr target{};

  template <class V>
  static void each_field(V&& v) {
    v("target", &Incr::target);
  }
};

struct Decr {
  static constexpr std::string_view kName = "Decr";
  LocatedExpr target{};

  template <class V>
  static void each_field(V&& v) {
    v("target", &Decr::target);
  }
};

// `orelse` is empty without an else branch.
struct If {
  static constexpr std::string_view kName = "If";
  LocatedExpr test{};
  Block body;
  // Written as [] when empty, so the "orelse" key is present in JSON for each If.
  Block orelse;

  template <class V>
  static void each_field(V&& v) {
    v("test", &If::test);
    v("body", &If::body);
    v("orelse", &If::orelse);
  }
};

struct For {
  static constexpr std::string_view kName = "For";
  // The loop variables are names, not expressions, so a target such as an attribute or an index
  // has no place here.
  std::vector<std::string> targets{};
  LocatedExpr iter{};
  Block body;

  template <class V>
  static void each_field(V&& v) {
    v("targets", &For::targets);
    v("iter", &For::iter);
    v("body", &For::body);
  }
};

// An expression used as a statement.
struct Expr {
  // Not to be confused with an expression node: this type lives in namespace stmt and wraps a
  // LocatedExpr, which carries a location of its own beside the statement's.
  static constexpr std::string_view kName = "Expr";
  LocatedExpr value{};

  template <class V>
  static void each_field(V&& v) {
    v("value", &Expr::value);
  }
};

// Having no each_field, it reaches the last branch of alternative_json and becomes the plain
// string "Break". Giving it a field means adding each_field too, which turns that string into an
// object.
struct Break {
  static constexpr std::string_view kName = "Break";
};

struct Continue {
  static constexpr std::string_view kName = "Continue";
};

struct Pass {
  static constexpr std::string_view kName = "Pass";
};

// Empty for a bare return.
struct Return {
  static constexpr std::string_view kName = "Return";
  // Each pair is written in JSON as a two-element array, name first; returning two values gives an
  // array of two such arrays.
  std::vector<TargetValue> targetvalues{};

  template <class V>
  static void each_field(V&& v) {
    v("targetvalues", &Return::targetvalues);
  }
};

// The target is one name and the value one expression, unlike Return, which carries a list of name
// and value pairs.
struct Yield {
  static constexpr std::string_view kName = "Yield";
  std::string target{};
  LocatedExpr value{};

  template <class V>
  static void each_field(V&& v) {
    v("target", &Yield::target);
    v("value", &Yield::value);
  }
};

}  // namespace stmt

// ---- the parsed file ---------------------------------------------------------

struct ParsedFile {
  // The root is no alternative of StmtKind, so its JSON object starts directly with "module" and
  // is not wrapped under this name.
  static constexpr std::string_view kName = "ParsedFile";
  std::string module{};
  Block body{};
  std::string file_name{};  // left empty by the parser, set by the compiler driver

  template <class V>
  static void each_field(V&& v) {
    v("module", &ParsedFile::module);
    v("body", &ParsedFile::body);
    v("file_name", &ParsedFile::file_name);
  }
};

// Walks the top-level statements of a file in order:
//   StatementIterator it(file);
//   while (const LocatedStmt* s = it.next_statement()) { ... }
// The file must outlive the iterator.
class StatementIterator {
 public:
  // Keeps a pointer, not a copy. A temporary file would also bind to this parameter and be gone by
  // the first call, so pass a named object.
  explicit StatementIterator(const ParsedFile& file) : file_(&file) {}

  // The next statement, or nullptr once the body is exhausted.
  const LocatedStmt* next_statement() {
    // The index does not move once the end is reached, so further calls keep returning nullptr. An
    // empty body gives nullptr at once.
    if (index_ >= file_->body.size()) return nullptr;
    // Returns the current element and then advances: a body of two yields elements 0 and 1, then
    // nullptr. Nested blocks are not entered. The pointer refers into the vector, so adding or
    // removing statements during the walk can leave it dangling.
    return &file_->body[index_++];
  }

 private:
  const ParsedFile* file_;
  std::size_t index_ = 0;
};

}  // namespace parser

// Parsing of the format spec is inherited from the string_view formatter, so width and alignment
// work as for text: `{:>8}` pads the name to eight columns. The parameter's type is not printed.
template <>
struct fmt::formatter<parser::ArgData> : fmt::formatter<std::string_view> {
  auto format(const parser::ArgData& a, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(parser::arg_name(a), ctx);
  }
};
