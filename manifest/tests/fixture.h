#pragma once
// Compiled modules made by hand for the builder's tests: the sources are
// parsed and outlined for real, the tables a compile would fill are written
// out, and the code is assembled from its listing so that the lab can run
// it. Whole compiles go through the compiler's driver.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "codegen/compiled_module.h"
#include "codegen/compiler/driver.h"
#include "codegen/compiler/read_outline.h"
#include "codegen/element_order.h"
#include "manifest/build.h"
#include "manifest/tests/vault_source.h"
#include "parser/parse.h"
#include "volm/opcode/convert.h"

namespace manifest::testing {

inline std::vector<parser::ParsedFile> parse_files(const std::vector<std::string>& sources) {
  std::vector<parser::ParsedFile> files;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    auto file = parser::parse_program(sources[i]);
    EXPECT_TRUE(file.has_value()) << (file ? "" : diagnostics::parse_error_text(file.error()));
    if (!file) return {};
    file->file_name = "f" + std::to_string(i) + ".mirel";
    files.push_back(std::move(*file));
  }
  return files;
}

// Compiles a module's files and builds its manifest, as the compiler
// program does.
inline diagnostics::LocatedResult<Manifest> compile_manifest(const std::vector<parser::ParsedFile>& files,
                                                             BinFormat format) {
  auto compiled = codegen::compiler::compile_module(files);
  if (!compiled) return std::unexpected(std::move(compiled.error()));
  return build_manifest(compiled->module, compiled->layout, format);
}

// Gives a function its listing and the bytes assembled from it.
inline void set_code(codegen::CompiledModule& m, const std::string& path, const std::vector<std::string>& lines) {
  auto bin = volm::opcode::Asm2Bin(lines);
  ASSERT_TRUE(bin.has_value()) << path << ": " << bin.error().Message();
  m.function_bytecode[path] = *bin;
  auto& listing = m.function_assembly[path];
  listing.clear();
  for (std::size_t i = 0; i < lines.size(); ++i) listing.emplace_back(i, lines[i]);
}

// A module as it was compiled: its files, tables and function ids.
struct Compiled {
  std::vector<parser::ParsedFile> files;
  codegen::CompiledModule module;
  // Full names at their FunctionId.
  std::vector<std::string> paths;

  codegen::ElementLayout layout() const {
    auto layout = codegen::walk_elements(codegen::compiler::read_outline(files),
                                         {module.constants.size(), module.typedefs.size(), module.classes.size()},
                                         paths);
    EXPECT_TRUE(layout.has_value()) << (layout ? "" : diagnostics::located_errors_text(layout.error()));
    return layout.value_or(codegen::ElementLayout{});
  }
  // The tables with the declarations a compile exports beside them.
  diagnostics::LocatedResult<Manifest> build(BinFormat format = BinFormat::BIN) const {
    codegen::CompiledModule declared = module;
    codegen::ModuleOutline outline = codegen::compiler::read_outline(files);
    declared.routines = std::move(outline.routines);
    declared.states = std::move(outline.states);
    return build_manifest(declared, layout(), format);
  }
  // Every function with an empty code and no dependencies.
  void empty_code() {
    for (const auto& path : paths) set_code(module, path, {});
  }
};

// The Vault module. Cap calls clamp, whose id (1) differs from its element
// pointer (3); worth reads its class; Init! its state.
inline Compiled vault() {
  Compiled c;
  c.files = parse_files({kVaultSource});
  c.paths = {"Coin/worth", "//clamp", "//Init!", "//Cap"};
  auto& m = c.module;
  m.constants = {{0, {"u64", "0x0301f4"}}, {1, {"string", "0x067661756c74"}}};
  m.classes = {{codegen::ClassId(0), {codegen::ClassId(0), "Coin", {{"value", "u64"}}, {{"worth", 16}}}}};
  set_code(m, "//clamp", {"OBTAIN $0 &0", "YIELD $0 &0"});
  set_code(m, "//Init!", {});
  set_code(m, "//Cap", {"OBTAIN $0 &0", "CARGS $1", "SETFLD $1 &0 $0", "LDPTR1 $2 0x3", "CALLR $3 $2 $1",
                        "GETFLD $4 $3 &0", "YIELD $4 &0"});
  set_code(m, "Coin/worth", {"PMAKE $0 &5", "YIELD $0 &0"});
  m.state_deps = {{"//Init!", {0}}};
  m.class_deps = {{"Coin/worth", {codegen::ClassId(0)}}};
  m.function_deps = {{"//Cap", {codegen::FunctionId(1)}}};
  return c;
}

inline BuiltTypefield field(std::uint8_t slot, std::string label, std::string type) {
  return {slot, std::move(label), std::move(type)};
}

// A routine with BIN code and no catches.
inline BuiltRoutine routine(std::string name, std::string kind, std::string class_name,
                            std::vector<BuiltTypefield> accepts, std::vector<BuiltTypefield> returns,
                            std::vector<std::uint8_t> bin, Deps deps) {
  return {std::move(name),    std::move(kind),     std::move(class_name), std::move(accepts),
          std::move(returns), {std::move(bin), {}, {}}, {},              std::move(deps)};
}

}  // namespace manifest::testing
