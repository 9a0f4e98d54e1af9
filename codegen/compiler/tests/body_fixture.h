#pragma once
// Compiling a small module from source the way the compile driver does:
// its classes entered by name and its functions declared, then its class
// members, then every top-level statement compiled. Code is checked by the kinds of
// its instructions and the roles of their registers:
//
//   Compiled c("func f(a, b Bool) -> (r Bool):\n    return (r: a || b)\n");
//   EXPECT_TRUE(matches_roles(c.code("//f"), {"Pmake r", "Obtain a Address(0)", "Or r r a", ...}));
//
// A role is a name that stands for one register (or, written Label(L) and
// in Dest, one label) throughout a listing; two roles never share one.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "codegen/compiler/class_members.h"
#include "codegen/compiler/function_body.h"
#include "codegen/lookup.h"
#include "codegen/module.h"
#include "diagnostics/debug_text.h"
#include "parser/parse.h"

namespace codegen::testing {

class Compiled {
 public:
  // Like the driver, a pass that recorded errors ends the compile.
  explicit Compiled(std::string_view body) {
    auto file = parser::parse_program("mirel m\n" + std::string(body));
    if (!file) {
      ADD_FAILURE() << diagnostics::parse_error_text(file.error()) << "\nsource:\n" << body;
      return;
    }
    parsed = std::move(*file);
    for (const parser::LocatedStmt& s : parsed.body) declare(s);
    if (!errors.errors.empty()) return;
    for (const parser::LocatedStmt& s : parsed.body) declare_members(s);
    if (!errors.errors.empty()) return;
    for (const parser::LocatedStmt& s : parsed.body) {
      if (auto done = compiler::codegen_function(s, module); !done) append(done.error());
    }
  }

  // The code of a function by its path ("//f", "Token/get").
  const std::vector<CodegenInstruction>& code(std::string_view path) const {
    for (const ModuleFunction& f : module.functions) {
      if (function_path(f) == path) return f.instructions;
    }
    ADD_FAILURE() << "no function " << path;
    static const std::vector<CodegenInstruction> none;
    return none;
  }
  const ModuleFunction& function(std::string_view path) const {
    for (const ModuleFunction& f : module.functions) {
      if (function_path(f) == path) return f;
    }
    ADD_FAILURE() << "no function " << path;
    return module.functions.at(0);
  }

  // The errors as users see them, one per line; "" when there are none.
  std::string error_text() const { return diagnostics::located_errors_text(errors); }

  CodegenModule module = create_module("m");
  parser::ParsedFile parsed;
  diagnostics::LocatedErrors errors;

 private:
  void append(const diagnostics::LocatedErrors& more) {
    errors.errors.insert(errors.errors.end(), more.errors.begin(), more.errors.end());
  }

  void record(const CompileError& error, const parser::LocatedStmt& s) {
    errors.errors.push_back(diagnostics::make_located_error(error, s.location));
  }

  void declare(const parser::LocatedStmt& s) {
    if (const auto* c = std::get_if<parser::stmt::ClassDef>(&s.node)) {
      if (auto id = add_class(module, c->name); !id) record(id.error(), s);
    } else if (const auto* f = std::get_if<parser::stmt::FunctionDef>(&s.node)) {
      auto id = compiler::declare_function(module, f->name, f->qualifier, f->args, f->attr, f->returns);
      if (!id) record(id.error(), s);
    }
  }

  void declare_members(const parser::LocatedStmt& s) {
    const auto* c = std::get_if<parser::stmt::ClassDef>(&s.node);
    if (c == nullptr) return;
    const ClassId cls = (*class_by_name(module, c->name))->id;
    for (const parser::LocatedStmt& member : c->body) {
      if (const auto* field = std::get_if<parser::stmt::Field>(&member.node)) {
        auto done = compiler::declare_class_field(module, cls, field->name, field->field_type);
        if (!done) record(done.error(), member);
      } else if (const auto* m = std::get_if<parser::stmt::Method>(&member.node)) {
        auto done = compiler::declare_class_method(module, cls, m->name, m->attr.has_value(), m->args, m->returns);
        if (!done) append(diagnostics::fill_locations(done.error(), member.location));
      }
    }
  }
};

namespace detail {

inline std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// "Or r7 r7 r3", labels as "L2": the listing shown when a match fails.
inline std::string listing(const std::vector<CodegenInstruction>& code) {
  std::string out;
  for (const CodegenInstruction& instruction : code) {
    out += "  ";
    out += instruction.info().name;
    for (const Operand& operand : instruction.operands()) {
      out += " ";
      if (const auto* reg = std::get_if<RegisterOperand>(&operand)) {
        out += "r" + std::to_string(reg->id().value()) + ":" + std::string(type_kind_name(reg->type_kind()));
      } else if (const auto* symbol = std::get_if<Symbol>(&operand); symbol && symbol->kind == Symbol::Kind::Label) {
        out += "Label(L" + std::to_string(symbol->value()) + ")";
      } else if (const auto* label = std::get_if<LabelOperand>(&operand); label && label->label()) {
        out += "L" + std::to_string(label->label()->value());
      } else {
        out += diagnostics::debug::debug_text(operand);
      }
    }
    out += "\n";
  }
  return out;
}

}  // namespace detail

inline ::testing::AssertionResult matches_roles(const std::vector<CodegenInstruction>& code,
                                                const std::vector<std::string>& expected) {
  std::map<std::string, std::string> role_of;  // operand key -> role
  std::map<std::string, std::string> key_of;   // role -> operand key
  auto fail = [&](const std::string& why) {
    return ::testing::AssertionFailure() << why << "\nactual:\n" << detail::listing(code);
  };
  if (code.size() != expected.size()) {
    return fail("expected " + std::to_string(expected.size()) + " instructions, got " + std::to_string(code.size()));
  }
  for (std::size_t i = 0; i < code.size(); ++i) {
    const std::vector<std::string> w = detail::words(expected[i]);
    const auto operands = code[i].operands();
    const std::string at = "instruction " + std::to_string(i) + " (" + expected[i] + "): ";
    if (w.empty() || w[0] != code[i].info().name || w.size() != operands.size() + 1) return fail(at + "shape differs");
    for (std::size_t j = 0; j < operands.size(); ++j) {
      const Operand& operand = operands[j];
      const std::string& word = w[j + 1];
      std::string key;
      std::string role;
      if (const auto* reg = std::get_if<RegisterOperand>(&operand)) {
        key = "register " + std::to_string(reg->id().value());
        role = "register " + word;
      } else if (const auto* symbol = std::get_if<Symbol>(&operand); symbol && symbol->kind == Symbol::Kind::Label) {
        if (word.rfind("Label(", 0) != 0 || word.back() != ')') return fail(at + "expected a label at " + word);
        key = "label " + std::to_string(symbol->value());
        role = "label " + word.substr(6, word.size() - 7);
      } else if (const auto* label = std::get_if<LabelOperand>(&operand); label && label->label()) {
        key = "label " + std::to_string(label->label()->value());
        role = "label " + word;
      } else {
        // Written without spaces: "StorageSlot{id:0,ty:U64}".
        std::string text = diagnostics::debug::debug_text(operand);
        std::erase(text, ' ');
        if (text != word) return fail(at + "operand " + word + " differs");
        continue;
      }
      const auto r = role_of.try_emplace(key, role).first;
      const auto k = key_of.try_emplace(role, key).first;
      if (r->second != role || k->second != key) return fail(at + word + " is not the same operand as before");
    }
  }
  return ::testing::AssertionSuccess();
}

// The module's record of the register that a listing's instruction writes
// (its first operand).
inline const Register& written(const CodegenModule& module, const std::vector<CodegenInstruction>& code,
                               std::size_t index) {
  return register_by_id(module.registers, code.at(index).reg(0).id());
}

}  // namespace codegen::testing
