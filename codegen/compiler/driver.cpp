/*
 * Turns the parsed files of one module into bytecode and the tables that go with it. Building runs
 * in passes over the same files: classes, functions and constants, then class members, then state
 * fields and bodies, each relying on what earlier passes declared in the shared CodegenModule. A
 * pass gathers the errors of its statements and ends the build if it has some, so a later pass
 * starts only after the earlier ones succeeded. The built module is then laid out, assembled,
 * optimized and encoded, in that order, before its tables are exported.
 */
#include "codegen/compiler/driver.h"

#include <string>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "codegen/assemble.h"
#include "codegen/assembly_text.h"
#include "codegen/compiler/class_members.h"
#include "codegen/compiler/function_body.h"
#include "codegen/compiler/read_outline.h"
#include "codegen/decode.h"
#include "codegen/encode.h"
#include "codegen/lab_limits.h"
#include "codegen/lookup.h"
#include "codegen/module_variables.h"
#include "codegen/optimize.h"
#include "codegen/types.h"
#include "support/error.h"

namespace codegen::compiler {
namespace {

using Kind = CompileError::Kind;
using diagnostics::LocatedErrors;
using diagnostics::LocatedResult;
using parser::LocatedStmt;
using parser::ParsedFile;
namespace s = parser::stmt;

// For failures that end the work at once; errors that let a pass go on are gathered in PassErrors
// instead.
std::unexpected<LocatedErrors> failed(CompileError error) {
  return std::unexpected(diagnostics::errors_from_compile_error(std::move(error)));
}

// The errors of one pass, each at its statement and in its file.
class PassErrors {
 public:
  // A step that fails with one bare error: at the statement, or the place
  // given.
  void add(const CompileError& error, diagnostics::Location at, const ParsedFile& file) {
    // A module can span several files, so a location alone would not tell where the statement
    // stands; the file name is put on as the error is recorded.
    errors_.errors.push_back(diagnostics::stamp_file_name(diagnostics::make_located_error(error, at), file.file_name));
  }
  void add(const CompileError& error, const LocatedStmt& statement, const ParsedFile& file) {
    add(error, statement.location, file);
  }
  // A step that fails with located errors: those without a place get the
  // statement's.
  void add(const LocatedErrors& errors, const LocatedStmt& statement, const ParsedFile& file) {
    for (const diagnostics::LocatedError& e : errors.errors) {
      errors_.errors.push_back(
          diagnostics::stamp_file_name(diagnostics::fill_location(e, statement.location), file.file_name));
    }
  }
  // Takes a result with a bare error, whatever it holds on success. That value is dropped, since
  // the callers here need only the effect on the module.
  template <class T>
  void add_if_failed(const std::expected<T, CompileError>& result, const LocatedStmt& statement,
                     const ParsedFile& file) {
    if (!result) add(result.error(), statement, file);
  }
  void add_if_failed(const LocatedResult<void>& result, const LocatedStmt& statement, const ParsedFile& file) {
    if (!result) add(result.error(), statement, file);
  }

  bool empty() const { return errors_.errors.empty(); }
  // Moves the errors out, so it can be called only on an object that is being given up. The passes
  // ask empty() first and return success when nothing was gathered.
  LocatedErrors take() && { return std::move(errors_); }

 private:
  LocatedErrors errors_;
};

// The first file of another module than the first file's: the error names
// it and carries its name.
LocatedResult<void> check_membership(const std::vector<ParsedFile>& files) {
  // The first file sets the module name, so the list must not be empty; build_module checks that
  // before calling. The loop stops at the first file that differs and does not gather further
  // ones.
  const std::string& module = files.front().module;
  for (const ParsedFile& file : files) {
    if (file.module == module) continue;
    const CompileError error(Kind::InvalidModule,
                             fmt::format("compiling module '{}', but file '{}' belongs to module '{}'", module,
                                         file.file_name, file.module));
    return std::unexpected(
        diagnostics::errors_from_located_error(diagnostics::LocatedError{std::nullopt, error, file.file_name}));
  }
  return {};
}

// A `const` definition. Its value must be a literal; one that does not
// parse, or a type that cannot be made, ends the build (the error comes
// back as the result), anything else is recorded.
std::optional<CompileError> declare_module_constant(CodegenModule& module, const s::ConstantDef& def,
                                                    const LocatedStmt& statement, const ParsedFile& file,
                                                    PassErrors& errors) {
  // A value that is no literal is recorded at its own place, not at the statement's, and the
  // nullopt answer lets the pass go on.
  const auto* literal = std::get_if<parser::expr::Constant>(&def.value.node);
  if (literal == nullptr) {
    const CompileError error(Kind::InvalidType, parser::expr_name(def.value.node) + " is not a constant");
    errors.add(error, def.value.location, file);
    return std::nullopt;
  }
  auto value = parse_constant(literal->value);
  if (!value) return value.error();
  // Null is what declare_constant receives when the definition's type is None. Any other type is
  // resolved through a nameless variable record, made only to read its datatype.
  CodegenType declared(TypeKind::Null);
  if (!std::holds_alternative<parser::type::None>(*def.var_type)) {
    auto probe = create_variable(module, "", *def.var_type);
    if (!probe) return probe.error();
    declared = variable_datatype(*probe);
  }
  errors.add_if_failed(declare_constant(module.constants, def.name, *value, declared), statement, file);
  return std::nullopt;
}

// A class named like a builtin type would resolve as the class in bodies
// while the manifest, writing the name, declares the builtin.
CompileResult<void> declare_class(CodegenModule& module, const std::string& name) {
  if (names_builtin_type(name)) {
    return std::unexpected(
        CompileError(Kind::InvalidType, fmt::format("class {} takes the name of a builtin type", name)));
  }
  if (auto id = add_class(module, name); !id) return std::unexpected(id.error());
  return {};
}

// Pass 1: classes, functions and constants.
LocatedResult<void> declare_items(CodegenModule& module, const std::vector<ParsedFile>& files) {
  // Members and bodies may name a class or function that stands in a later file, so the names of
  // the whole module are declared before either is compiled.
  PassErrors errors;
  for (const ParsedFile& file : files) {
    for (const LocatedStmt& statement : file.body) {
      if (const auto* cls = std::get_if<s::ClassDef>(&statement.node)) {
        errors.add_if_failed(declare_class(module, cls->name), statement, file);
      } else if (const auto* f = std::get_if<s::FunctionDef>(&statement.node)) {
        errors.add_if_failed(declare_function(module, f->name, f->qualifier, f->args, f->attr, f->returns),
                             statement, file);
      } else if (const auto* c = std::get_if<s::ConstantDef>(&statement.node)) {
        // Such an error is returned alone: those gathered so far are left out, and no statement is
        // passed on as its place.
        if (auto fatal = declare_module_constant(module, *c, statement, file, errors)) return failed(*fatal);
      }
    }
  }
  if (!errors.empty()) return std::unexpected(std::move(errors).take());
  return {};
}

// Pass 2: the fields and methods of every class.
LocatedResult<void> declare_members(CodegenModule& module, const std::vector<ParsedFile>& files) {
  PassErrors errors;
  for (const ParsedFile& file : files) {
    for (const LocatedStmt& statement : file.body) {
      const auto* def = std::get_if<s::ClassDef>(&statement.node);
      if (def == nullptr) continue;
      auto cls = class_by_name(module, def->name);
      if (!cls) {
        // The members need the class's id, so without it the failure is recorded and the whole
        // class body is skipped.
        errors.add(cls.error(), statement, file);
        continue;
      }
      const ClassId id = (*cls)->id;
      // Fields and methods are declared in the order of the class body; a member of another kind
      // is passed over. An error in one does not keep the next from being checked.
      for (const LocatedStmt& member : def->body) {
        if (const auto* field = std::get_if<s::Field>(&member.node)) {
          errors.add_if_failed(declare_class_field(module, id, field->name, field->field_type), member, file);
        } else if (const auto* method = std::get_if<s::Method>(&member.node)) {
          errors.add_if_failed(declare_class_method(module, id, method->name, method->attr.has_value(),
                                                              method->args, method->returns),
                               member, file);
        }
      }
    }
  }
  // Only with every field known is a class's depth known.
  for (const ParsedFile& file : files) {
    // This needs a second round over the files, because a class in the first file may have a field
    // whose class stands in the last.
    for (const LocatedStmt& statement : file.body) {
      const auto* def = std::get_if<s::ClassDef>(&statement.node);
      if (def == nullptr) continue;
      if (const Class* cls = find_class(module, def->name)) {
        errors.add_if_failed(check_class_depth(module, *cls), statement, file);
      }
    }
  }
  if (!errors.empty()) return std::unexpected(std::move(errors).take());
  return {};
}

// The fields of every state block, in the files' order, before any body: a
// routine reaches them whichever file holds the block.
std::vector<DeclaredStateFields> declare_states(CodegenModule& module, const std::vector<ParsedFile>& files) {
  // Holds one entry per state block, in the order of files and statements. Nothing in an entry is
  // used to find its block again: compile_bodies pairs them by position alone.
  std::vector<DeclaredStateFields> blocks;
  for (const ParsedFile& file : files) {
    for (const LocatedStmt& statement : file.body) {
      if (const auto* def = std::get_if<s::StateDef>(&statement.node)) {
        blocks.push_back(declare_state_fields(*def, module));
      }
    }
  }
  return blocks;
}

// Pass 3: function and method bodies; each state block, declared before,
// where it stands.
LocatedResult<void> compile_bodies(CodegenModule& module, const std::vector<ParsedFile>& files) {
  const std::vector<DeclaredStateFields> states = declare_states(module, files);
  auto next_state = states.begin();
  PassErrors errors;
  for (const ParsedFile& file : files) {
    for (const LocatedStmt& statement : file.body) {
      if (std::holds_alternative<s::StateDef>(statement.node)) {
        // The iterator moves one step per state block: with one block in each of two files, the
        // first takes entry 0 and the second entry 1. This loop and the one in declare_states must
        // pick the same statements in the same order, or fields would be entered at the wrong
        // block or the iterator would run past the end.
        errors.add_if_failed(enter_state_fields(*next_state++, module), statement, file);
        continue;
      }
      // Statements of the other kinds go here too, classes and constants included, not just
      // functions.
      errors.add_if_failed(codegen_function(statement, module), statement, file);
    }
  }
  if (!errors.empty()) return std::unexpected(std::move(errors).take());
  return {};
}

// One function of the Deployer kind is enough, and the search ends at the first.
bool has_deployer(const CodegenModule& module) {
  for (const ModuleFunction& f : module.functions) {
    if (f.kind == parser::FunctionKind::Deployer) return true;
  }
  return false;
}

// Every function's bytecode and, when asked, its listing, read back from
// that bytecode.
CompileResult<void> encode_functions(const CodegenModule& module, Listings listings, CompiledModule& out) {
  out.function_bytecode.reserve(module.functions.size());
  if (listings == Listings::Make) out.function_assembly.reserve(module.functions.size());
  for (const FunctionId id : function_indices(module)) {
    std::string path = function_path(module.functions[id.value()]);
    // The first function that cannot be encoded ends the loop with its error; unlike the passes,
    // this step gathers nothing.
    auto code = TRY_EXPECTED(encode_function(module, id));
    if (listings == Listings::Skip) {
      out.function_bytecode.emplace(std::move(path), std::move(code));
      continue;
    }
    const auto decoded = TRY_EXPECTED(decode_function(code));
    // The path is copied as the key here because the bytecode entry below still needs it; only the
    // branch without a listing can move it.
    auto& listing = out.function_assembly[path];
    for (AssemblyLine& line : assembly_lines(decoded)) listing.emplace_back(line.ordinal, std::move(line.text));
    out.function_bytecode.emplace(path, std::move(code));
  }
  return {};
}

}  // namespace

// The order follows from what each step needs: a first file before its module name is read,
// functions before the endpoint check, classes before their members, and members before the bodies
// that use them.
LocatedResult<CodegenModule> build_module(const std::vector<ParsedFile>& files) {
  if (files.empty()) return failed(CompileError(Kind::MissingSource));
  if (auto members = check_membership(files); !members) return std::unexpected(std::move(members.error()));
  CodegenModule module = create_module(files.front().module);
  module.outline = read_outline(files);
  if (auto declared = declare_items(module, files); !declared) return std::unexpected(std::move(declared.error()));
  // Asked as soon as pass 1 has declared the functions, so a module without endpoints fails before
  // its members and bodies are compiled.
  if (!has_endpoints(module.functions, function_indices(module))) {
    return failed(CompileError(Kind::InvalidModule, "no endpoints in module"));
  }
  if (auto declared = declare_members(module, files); !declared) return std::unexpected(std::move(declared.error()));
  if (auto compiled = compile_bodies(module, files); !compiled) return std::unexpected(std::move(compiled.error()));
  return module;
}

// Any kind other than Local counts, so a deployer alone is enough. An id outside the table is
// passed over: with 3 functions, id 3 is never looked up. An empty list of ids answers false.
bool has_endpoints(const std::vector<ModuleFunction>& functions, const std::vector<FunctionId>& indexes) {
  for (const FunctionId id : indexes) {
    if (id.value() < functions.size() && functions[id.value()].kind != parser::FunctionKind::Local) return true;
  }
  return false;
}

// The module lives only for this call; a caller that wants to keep it runs the two halves itself.
LocatedResult<CompileOutput> compile_module(const std::vector<ParsedFile>& files, Listings listings) {
  CodegenModule module = TRY_EXPECTED(build_module(files));
  return compile_built_module(module, listings);
}

// Works on the caller's module itself, not on a copy, so the module passed in should be one that
// build_module has finished.
LocatedResult<CompileOutput> compile_built_module(CodegenModule& module, Listings listings) {
  // Only a module with state variables needs a deployer; one without them goes on.
  if (!module.state_variables.empty() && !has_deployer(module)) return failed(CompileError(Kind::MissingDeployer));

  // The layout comes first because assembly takes it. Encoding comes after optimizing, so the
  // bytecode, and the listings read back from it, are those of the optimized functions.
  auto layout = TRY_EXPECTED(walk_module_elements(module));
  assemble_functions(module, layout);
  if (auto optimized = optimize_functions(module); !optimized) return failed(optimized.error());

  // Assembly was the last step to read the layout, so it can be moved into the output here. The
  // name compiled refers into out, and filling it fills the result.
  CompileOutput out{.module = {}, .layout = std::move(layout)};
  CompiledModule& compiled = out.module;
  // The outline is copied, not moved, so the caller's module keeps its own.
  compiled.routines = module.outline.routines;
  compiled.states = module.outline.states;
  if (auto encoded = encode_functions(module, listings, compiled); !encoded) return failed(encoded.error());
  // The tables are exported only after encoding has succeeded; a failure above returns the error
  // without a partly filled output.
  compiled.constant_deps = export_constant_deps(module, 0);
  compiled.state_deps = export_state_deps(module);
  compiled.typedef_deps = export_typedef_deps(module);
  compiled.class_deps = export_class_deps(module);
  compiled.class_field_deps = export_class_field_deps(module);
  compiled.state_class_deps = export_state_class_deps(module);
  compiled.function_deps = export_function_deps(module);
  compiled.constants = export_constants(module.constants);
  compiled.typedefs = export_typedef_table(module, 0);
  compiled.classes = export_class_table(module);
  return out;
}

}  // namespace codegen::compiler
