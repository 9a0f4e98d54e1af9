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
  void each_field(V&& v) const {
    v("name", name);
    v("arg_type", arg_type);
  }
  bool operator==(const ArgData&) const = default;
};

// The text form of a parameter is its name alone.
inline const std::string& arg_name(const ArgData& arg) { return arg.name; }

// `module.Context.field`: a field of a module's context state.
struct StateField {
  static constexpr std::string_view kName = "StateField";
  std::string module_name{};
  ContextType ctx_type = ContextType::State;
  std::string field{};

  template <class V>
  void each_field(V&& v) const {
    v("module_name", module_name);
    v("ctx_type", ctx_type);
    v("field", field);
  }
  bool operator==(const StateField&) const = default;
};

// One catch clause; `exception_name` is absent in a clause without one.
struct CatchHandlerData {
  static constexpr std::string_view kName = "CatchHandlerData";
  std::optional<LocatedExpr> exception_name{};
  Block body{};

  template <class V>
  void each_field(V&& v) const {
    v("exception_name", exception_name);
    v("body", body);
  }
  bool operator==(const CatchHandlerData&) const = default;
};

// A return value: its name and expression.
using TargetValue = std::pair<std::string, LocatedExpr>;

// ---- statement kinds ---------------------------------------------------------

namespace stmt {

using ast_shape::debug_fmt;

struct ClassDef {
  static constexpr std::string_view kName = "ClassDef";
  std::string name{};
  Block body{};

  template <class V>
  void each_field(V&& v) const {
    v("name", name);
    v("body", body);
  }
  bool operator==(const ClassDef&) const = default;
};

struct StateDef {
  static constexpr std::string_view kName = "StateDef";
  StateKind qualifier = StateKind::Persistent;
  Block body{};

  template <class V>
  void each_field(V&& v) const {
    v("qualifier", qualifier);
    v("body", body);
  }
  bool operator==(const StateDef&) const = default;
};

struct FunctionDef {
  static constexpr std::string_view kName = "FunctionDef";
  std::string name{};
  FunctionKind qualifier = FunctionKind::Local;
  std::vector<Located<ArgData>> args{};
  std::optional<FunctionAttr> attr{};
  std::vector<Located<ArgData>> returns{};
  Block catches{};
  Block body{};

  template <class V>
  void each_field(V&& v) const {
    v("name", name);
    v("qualifier", qualifier);
    v("args", args);
    v("attr", attr);
    v("returns", returns);
    v("catches", catches);
    v("body", body);
  }
  bool operator==(const FunctionDef&) const = default;
};

struct Method {
  static constexpr std::string_view kName = "Method";
  std::string name{};
  std::vector<Located<ArgData>> args{};
  std::optional<FunctionAttr> attr{};
  std::vector<Located<ArgData>> returns{};
  Block catches{};
  Block body{};

  template <class V>
  void each_field(V&& v) const {
    v("name", name);
    v("args", args);
    v("attr", attr);
    v("returns", returns);
    v("catches", catches);
    v("body", body);
  }
  bool operator==(const Method&) const = default;
};

struct Field {
  static constexpr std::string_view kName = "Field";
  std::string name{};
  TypeExpr field_type{};

  template <class V>
  void each_field(V&& v) const {
    v("name", name);
    v("field_type", field_type);
  }
  bool operator==(const Field&) const = default;
};

// `mutate sources -> state_targets`
struct MutateInto {
  static constexpr std::string_view kName = "MutateInto";
  std::vector<Located<StateField>> state_targets{};
  std::vector<LocatedExpr> sources{};

  template <class V>
  void each_field(V&& v) const {
    v("state_targets", state_targets);
    v("sources", sources);
  }
  bool operator==(const MutateInto&) const = default;
};

// `mutate targets <- state_sources:` and a block.
struct MutateOpen {
  static constexpr std::string_view kName = "MutateOpen";
  std::vector<Located<StateField>> state_sources{};
  std::vector<std::string> targets{};
  Block body{};

  template <class V>
  void each_field(V&& v) const {
    v("state_sources", state_sources);
    v("targets", targets);
    v("body", body);
  }
  bool operator==(const MutateOpen&) const = default;
};

// `observe targets <- state_sources:` and a block.
struct Observe {
  static constexpr std::string_view kName = "Observe";
  std::vector<Located<StateField>> state_sources{};
  std::vector<std::string> targets{};
  Block body{};

  template <class V>
  void each_field(V&& v) const {
    v("state_sources", state_sources);
    v("targets", targets);
    v("body", body);
  }
  bool operator==(const Observe&) const = default;
};

struct Var {
  static constexpr std::string_view kName = "Var";
  std::string name{};

  template <class V>
  void each_field(V&& v) const {
    v("name", name);
  }
  bool operator==(const Var&) const = default;
};

struct VarAssign {
  static constexpr std::string_view kName = "VarAssign";
  std::vector<std::string> names{};
  std::optional<TypeExpr> var_type{};
  LocatedExpr value{};

  template <class V>
  void each_field(V&& v) const {
    v("names", names);
    v("var_type", var_type);
    v("value", value);
  }
  bool operator==(const VarAssign&) const = default;
};

struct VarDef {
  static constexpr std::string_view kName = "VarDef";
  std::vector<std::string> names{};
  TypeExpr var_type{};

  template <class V>
  void each_field(V&& v) const {
    v("names", names);
    v("var_type", var_type);
  }
  bool operator==(const VarDef&) const = default;
};

struct StateVarDef {
  static constexpr std::string_view kName = "StateVarDef";
  std::string name{};
  TypeExpr var_type{};

  template <class V>
  void each_field(V&& v) const {
    v("name", name);
    v("var_type", var_type);
  }
  bool operator==(const StateVarDef&) const = default;
};

// A module constant; its name is held as an expression (a Name).
struct ConstantDef {
  static constexpr std::string_view kName = "ConstantDef";
  LocatedExpr name{};
  TypeExpr var_type{};
  LocatedExpr value{};

  template <class V>
  void each_field(V&& v) const {
    v("name", name);
    v("var_type", var_type);
    v("value", value);
  }
  bool operator==(const ConstantDef&) const = default;
};

struct Call {
  static constexpr std::string_view kName = "Call";
  std::vector<LocatedExpr> targets{};
  std::vector<std::string> outputs{};
  LocatedExpr call_expr{};

  template <class V>
  void each_field(V&& v) const {
    v("targets", targets);
    v("outputs", outputs);
    v("call_expr", call_expr);
  }
  bool operator==(const Call&) const = default;
};

struct Throw {
  static constexpr std::string_view kName = "Throw";
  LocatedExpr exception{};

  template <class V>
  void each_field(V&& v) const {
    v("exception", exception);
  }
  bool operator==(const Throw&) const = default;
};

struct Revert {
  static constexpr std::string_view kName = "Revert";
  LocatedExpr exception{};

  template <class V>
  void each_field(V&& v) const {
    v("exception", exception);
  }
  bool operator==(const Revert&) const = default;
};

struct Try {
  static constexpr std::string_view kName = "Try";
  Block body{};
  std::vector<Located<CatchHandlerData>> catch_{};  // "catch" in every text form
  Block finally{};

  template <class V>
  void each_field(V&& v) const {
    v("body", body);
    v("catch", catch_);
    v("finally", finally);
  }
  bool operator==(const Try&) const = default;
};

struct Emit {
  static constexpr std::string_view kName = "Emit";
  LocatedExpr value{};

  template <class V>
  void each_field(V&& v) const {
    v("value", value);
  }
  bool operator==(const Emit&) const = default;
};

struct Assign {
  static constexpr std::string_view kName = "Assign";
  std::vector<LocatedExpr> targets{};
  std::vector<LocatedExpr> values{};

  template <class V>
  void each_field(V&& v) const {
    v("targets", targets);
    v("values", values);
  }
  bool operator==(const Assign&) const = default;
};

// `target op= value`
struct AugAssign {
  static constexpr std::string_view kName = "AugAssign";
  LocatedExpr target{};
  BinOperator op = BinOperator::Add;
  LocatedExpr value{};

  template <class V>
  void each_field(V&& v) const {
    v("target", target);
    v("op", op);
    v("value", value);
  }
  bool operator==(const AugAssign&) const = default;
};

struct Incr {
  static constexpr std::string_view kName = "Incr";
  LocatedExpr target{};

  template <class V>
  void each_field(V&& v) const {
    v("target", target);
  }
  bool operator==(const Incr&) const = default;
};

struct Decr {
  static constexpr std::string_view kName = "Decr";
  LocatedExpr target{};

  template <class V>
  void each_field(V&& v) const {
    v("target", target);
  }
  bool operator==(const Decr&) const = default;
};

// `orelse` is empty without an else branch.
struct If {
  static constexpr std::string_view kName = "If";
  LocatedExpr test{};
  Block body{};
  Block orelse{};

  template <class V>
  void each_field(V&& v) const {
    v("test", test);
    v("body", body);
    v("orelse", orelse);
  }
  bool operator==(const If&) const = default;
};

struct For {
  static constexpr std::string_view kName = "For";
  std::vector<std::string> targets{};
  LocatedExpr iter{};
  Block body{};

  template <class V>
  void each_field(V&& v) const {
    v("targets", targets);
    v("iter", iter);
    v("body", body);
  }
  bool operator==(const For&) const = default;
};

// An expression used as a statement.
struct Expr {
  static constexpr std::string_view kName = "Expr";
  LocatedExpr value{};

  template <class V>
  void each_field(V&& v) const {
    v("value", value);
  }
  bool operator==(const Expr&) const = default;
};

struct Break {
  static constexpr std::string_view kName = "Break";
  bool operator==(const Break&) const = default;
};

struct Continue {
  static constexpr std::string_view kName = "Continue";
  bool operator==(const Continue&) const = default;
};

struct Pass {
  static constexpr std::string_view kName = "Pass";
  bool operator==(const Pass&) const = default;
};

// Empty for a bare return.
struct Return {
  static constexpr std::string_view kName = "Return";
  std::vector<TargetValue> targetvalues{};

  template <class V>
  void each_field(V&& v) const {
    v("targetvalues", targetvalues);
  }
  bool operator==(const Return&) const = default;
};

struct Yield {
  static constexpr std::string_view kName = "Yield";
  std::string target{};
  LocatedExpr value{};

  template <class V>
  void each_field(V&& v) const {
    v("target", target);
    v("value", value);
  }
  bool operator==(const Yield&) const = default;
};

}  // namespace stmt

// ---- the parsed file ---------------------------------------------------------

struct ParsedFile {
  static constexpr std::string_view kName = "ParsedFile";
  std::string module{};
  Block body{};
  std::string file_name{};  // left empty by the parser, set by the compiler driver

  template <class V>
  void each_field(V&& v) const {
    v("module", module);
    v("body", body);
    v("file_name", file_name);
  }
  bool operator==(const ParsedFile&) const = default;
};

// Walks the top-level statements of a file in order:
//   StatementIterator it(file);
//   while (const LocatedStmt* s = it.next_statement()) { ... }
// The file must outlive the iterator.
class StatementIterator {
 public:
  explicit StatementIterator(const ParsedFile& file) : file_(&file) {}

  // The next statement, or nullptr once the body is exhausted.
  const LocatedStmt* next_statement() {
    if (index_ >= file_->body.size()) return nullptr;
    return &file_->body[index_++];
  }

 private:
  const ParsedFile* file_;
  std::size_t index_ = 0;
};

}  // namespace parser

template <>
struct fmt::formatter<parser::ArgData> : fmt::formatter<std::string_view> {
  auto format(const parser::ArgData& a, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(parser::arg_name(a), ctx);
  }
};
