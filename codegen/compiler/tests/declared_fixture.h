#pragma once
// A module whose functions are declared from source but whose bodies are
// not compiled: each `yield` value of the first function is an expression
// a test hands to one compiler by hand, in a function whose arguments are
// ready to be read.
//
//   Declared d("func f(s, p String) -> (ok Bool):\n    yield ok s.HasPrefix(p)\n");
//   auto r = d.standard_call(0);   // s read, then HasPrefix(p) with s as receiver
//   matches_roles(d.code(), {"Cargs A", "Obtain s Address(0)", ...});
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "codegen/compiler/codegen_expr.h"
#include "codegen/compiler/function_body.h"
#include "codegen/compiler/standard_call.h"
#include "codegen/compiler/tests/body_fixture.h"
#include "codegen/lookup.h"
#include "codegen/module.h"
#include "diagnostics/errors.h"
#include "parser/parse.h"

namespace codegen::testing {

class Declared {
 public:
  explicit Declared(std::string_view body) {
    auto file = parser::parse_program("mirel m\n" + std::string(body));
    if (!file) {
      ADD_FAILURE() << diagnostics::parse_error_text(file.error()) << "\nsource:\n" << body;
      return;
    }
    parsed = std::move(*file);
    for (const parser::LocatedStmt& s : parsed.body) {
      const auto* f = std::get_if<parser::stmt::FunctionDef>(&s.node);
      if (f == nullptr) continue;
      auto id = compiler::declare_function(module, f->name, f->qualifier, f->args, f->attr, f->returns);
      if (!id) {
        ADD_FAILURE() << diagnostics::compile_error_text(id.error());
        return;
      }
      if (!def) def = f;
    }
  }

  // The value of the i-th yield statement of the first function.
  const parser::LocatedExpr& value(std::size_t i) const {
    std::size_t seen = 0;
    for (const parser::LocatedStmt& s : def->body) {
      const auto* y = std::get_if<parser::stmt::Yield>(&s.node);
      if (y != nullptr && seen++ == i) return y->value;
    }
    ADD_FAILURE() << "no yield " << i;
    static const parser::LocatedExpr none;
    return none;
  }
  // The Call of that value: the value itself, or the method call of `v.m(...)`.
  const parser::LocatedExpr& call_expr(std::size_t i) const {
    const parser::LocatedExpr& v = value(i);
    if (const auto* a = std::get_if<parser::expr::Attribute>(&v.node)) return *a->attr;
    return v;
  }
  const parser::expr::Call& call(std::size_t i) const { return std::get<parser::expr::Call>(call_expr(i).node); }
  std::string called_name(std::size_t i) const { return std::get<parser::expr::Name>(call(i).func->node).id; }
  std::vector<parser::LocatedExpr> call_args(std::size_t i) const { return parser::call_arg_exprs(call(i).args); }

  // The receiver of `v.m(...)` compiled; none for a plain call.
  std::optional<RegisterId> receiver(std::size_t i) {
    const auto* a = std::get_if<parser::expr::Attribute>(&value(i).node);
    if (a == nullptr) return std::nullopt;
    auto r = compiler::codegen_expr(*a->value, {module, f, "/", std::nullopt}, std::nullopt, {});
    if (!r || r->size() != 1) {
      ADD_FAILURE() << "receiver of yield " << i << " does not compile to one register";
      return std::nullopt;
    }
    return r->front();
  }

  // The i-th yield's call through codegen_standard_call.
  compiler::ExprResult standard_call(std::size_t i) {
    const auto self = receiver(i);
    return compiler::codegen_standard_call({module, f, "/", std::nullopt}, self, called_name(i), call_args(i));
  }

  const std::vector<CodegenInstruction>& code() const { return module.functions.at(f.value()).instructions; }
  // The instructions from position `before` on.
  std::vector<CodegenInstruction> since(std::size_t before) const {
    return {code().begin() + static_cast<std::ptrdiff_t>(before), code().end()};
  }
  const Register& reg(RegisterId id) const { return register_by_id(module.registers, id); }
  std::string type(RegisterId id) const { return reg(id).ty.text(); }

  CodegenModule module = create_module("m");
  FunctionId f{0};
  parser::ParsedFile parsed;

 private:
  const parser::stmt::FunctionDef* def = nullptr;
};

inline std::string errors_text(const diagnostics::LocatedErrors& errors) {
  return diagnostics::located_errors_text(errors);
}

// What compiling one yield's value appends (as matches_roles reads it) and
// the type of its one result.
struct Appended {
  std::vector<std::string> code;
  std::string type;
};

// Compiles the yields 0, 1, ... in turn with `compile(i)`, which answers the
// result registers, and checks each against its case.
template <class Compile>
void expect_appended(Declared& d, std::span<const Appended> cases, Compile compile) {
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::size_t before = d.code().size();
    auto r = compile(i);
    ASSERT_TRUE(r) << i << ": " << errors_text(r.error());
    ASSERT_EQ(r->size(), 1u) << i;
    EXPECT_EQ(d.type(r->front()), cases[i].type) << i;
    EXPECT_TRUE(matches_roles(d.since(before), cases[i].code)) << i;
  }
}

}  // namespace codegen::testing
