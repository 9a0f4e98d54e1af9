#include "codegen/compiler/driver.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "codegen/element_order.h"
#include "codegen/module_functions.h"
#include "parser/parse.h"
#include "support/format.h"

namespace codegen::compiler {
namespace {

// Files as the compiler program hands them over: parsed, with bare names.
std::vector<parser::ParsedFile> parse_files(const std::vector<std::pair<std::string, std::string>>& sources) {
  std::vector<parser::ParsedFile> files;
  for (const auto& [name, text] : sources) {
    auto file = parser::parse_program(text);
    EXPECT_TRUE(file.has_value()) << name << ": " << (file ? "" : diagnostics::parse_error_text(file.error()));
    if (!file) continue;
    file->file_name = name;
    files.push_back(std::move(*file));
  }
  return files;
}

std::string compile_error(const std::vector<std::pair<std::string, std::string>>& sources) {
  auto out = compile_module(parse_files(sources));
  if (out) return "compiled";
  return diagnostics::located_errors_text(out.error());
}

// The listing as compile --debug shows it: "0: OBTAIN $0 &0", ...
std::vector<std::string> listing(const CompiledModule& module, const std::string& path) {
  std::vector<std::string> lines;
  for (const auto& [ordinal, text] : module.function_assembly.at(path)) {
    lines.push_back(std::to_string(ordinal) + ": " + text);
  }
  return lines;
}

constexpr const char* kEndpoint = "endpoint invokable Ping():\n    pass\n";

TEST(BuildModule, RefusalsOfTheWholeModule) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> sources;
    std::string error;
  };
  const Case cases[] = {
      {"no files", {}, "no source files to compile"},
      // The stranger wins over the first file's own errors.
      {"two modules",
       {{"a.mirel", "mirel A\nclass C:\n    pass\nclass C:\n    pass\n"}, {"b.mirel", "mirel B\n"}},
       "invalid module: compiling module 'A', but file 'b.mirel' belongs to module 'B'"},
      {"only a local function", {{"f.mirel", "mirel M\nfunc f():\n    pass\n"}},
       "invalid module: no endpoints in module"},
      {"state without deployer", {{"s.mirel", std::string("mirel M\nstate persistent:\n    n U64\n") + kEndpoint}},
       "missing deployer function"},
      {"state and deployer",
       {{"s.mirel", std::string("mirel M\nstate persistent:\n    n U64\nendpoint deployer Init!():\n    pass\n") +
                        kEndpoint}},
       "compiled"},
      {"no state, no deployer", {{"p.mirel", std::string("mirel M\n") + kEndpoint}}, "compiled"},
      // A type that cannot be made ends the build with that error alone.
      {"constant of an unknown type",
       {{"m.mirel", std::string("mirel M\nclass C:\n    pass\nclass C:\n    pass\nconst X Foo = 5\n") + kEndpoint}},
       "invalid type: Foo"},
      {"constant literal past 256 bits",
       {{"m.mirel", std::string("mirel M\nconst X U256 = 0x1") + std::string(64, '0') + "\n" + kEndpoint}},
       "invalid type: Hex number too large: 0x1" + std::string(64, '0')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compile_error(c.sources), c.error) << c.what;
  }
}

TEST(BuildModule, TheStrangerCarriesItsFileName) {
  auto built = build_module(parse_files({{"a.mirel", "mirel A\n"}, {"a2.mirel", "mirel A\n"}, {"b.mirel", "mirel B\n"}}));
  ASSERT_FALSE(built.has_value());
  ASSERT_EQ(built.error().errors.size(), 1u);
  EXPECT_EQ(built.error().errors[0].file_name, "b.mirel");
  EXPECT_FALSE(built.error().errors[0].location.has_value());
}

// Pass 1 reports all it finds, each at its place and in its file; a pass
// with errors stops the build before the endpoint check and the bodies.
TEST(BuildModule, DeclarationErrorsTogether) {
  const std::string m = "mirel M\nconst X String = f\"a\"\nclass C:\n    pass\n";
  const std::string n =
      "mirel M\nclass C:\n    pass\nconst Y U64 = -1\nfunc f():\n    x = y\nfunc f():\n    pass\n";
  EXPECT_EQ(compile_error({{"m.mirel", m}, {"n.mirel", n}}),
            "m.mirel: invalid type: Error is not a constant at line 2 column 18\n"
            "n.mirel: duplicate name: class C defined twice at line 2 column 1\n"
            "n.mirel: invalid type: constant Y declared as type u64, -1 is of type i64 at line 4 column 1\n"
            "n.mirel: duplicate name: function 'f' at line 7 column 1");
}

TEST(BuildModule, BodyErrorsOfEveryFunction) {
  const std::string text =
      "mirel M\nendpoint invokable A():\n    var x U64 = 1\n    var x U64 = 2\n"
      "endpoint invokable B():\n    var s Foo = 1\n";
  EXPECT_EQ(compile_error({{"m.mirel", text}}),
            "m.mirel: variable id mismatch: variable 'x' is aslready declared at line 4 column 9\n"
            "m.mirel: class error: class not found Foo at line 6 column 5");
}

// Sources whose manifest the lab could not load: each is refused where the
// source says it.
TEST(BuildModule, TypesTheLabCannotDeclare) {
  struct Case {
    std::string source;
    std::string error;
  };
  const std::string init = "endpoint deployer Init!():\n    pass\n";
  const Case cases[] = {
      {"state persistent:\n    total Ptr\n" + init,
       "invalid type: total can't be of type Ptr: only local variables can hold it at line 3 column 5"},
      {"state persistent:\n    total Map[U64]Ptr\n" + init,
       "invalid type: map[u64]ptr can't hold Ptr at line 3 column 5"},
      {"state persistent:\n    total []Null\n" + init, "invalid type: []null can't hold Null at line 3 column 5"},
      {"class C:\n    field x Null\n" + std::string(kEndpoint),
       "invalid type: x can't be of type Null: only local variables can hold it at line 3 column 5"},
      {"endpoint invokable f(x Ptr):\n    pass\n",
       "invalid type: x can't be of type Ptr: only local variables can hold it at line 2 column 1"},
      {"func g() -> (r Null):\n    pass\n" + std::string(kEndpoint),
       "invalid type: r can't be of type Null: only local variables can hold it at line 2 column 1"},
      {"endpoint invokable f():\n    var m Map[Null]U64\n",
       "invalid type: map[null]u64 can't hold Null at line 3 column 5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compile_error({{"m.mirel", "mirel M\n" + c.source}}), "m.mirel: " + c.error) << c.source;
  }
  // A local variable may be a pointer or null: it never reaches the manifest.
  EXPECT_EQ(compile_error({{"m.mirel", "mirel M\nendpoint invokable f():\n    var p Ptr\n    var n Null\n"}}),
            "compiled");
}

// A class named like a builtin type would travel where the manifest declares
// the builtin: refused at the class, in either spelling of the name.
TEST(BuildModule, ClassesNamedLikeBuiltinTypes) {
  const auto source = [](const std::string& name) {
    return "mirel M\nclass " + name + ":\n    field x Bool\nendpoint invokable Get(a Bool) -> (r " + name +
           "):\n    var v " + name + "\n    v.x = a\n    yield r v\n";
  };
  // The uses of a refused "map" fail on their own too: only the first error is the class's.
  for (const std::string name : {"U64", "Address", "Bool", "Ptr", "u64", "address", "map"}) {
    const std::string error = compile_error({{"m.mirel", source(name)}});
    EXPECT_EQ(error.substr(0, error.find('\n')),
              "m.mirel: invalid type: class " + name + " takes the name of a builtin type at line 2 column 1");
  }
  EXPECT_EQ(compile_error({{"m.mirel", source("Token")}}), "compiled");
  EXPECT_EQ(compile_error({{"m.mirel", source("U64x")}}), "compiled");
}

TEST(HasEndpoints, AnyKindButLocal) {
  CodegenModule m = create_module("M");
  for (const auto& [name, kind] : {std::pair{"a", parser::FunctionKind::Local}, {"b", parser::FunctionKind::Enlister}}) {
    ASSERT_TRUE(create_function(m, name, false, "/", {}, {}, kind).has_value());
  }
  EXPECT_FALSE(has_endpoints(m.functions, {}));
  EXPECT_FALSE(has_endpoints(m.functions, {FunctionId(0)}));
  EXPECT_TRUE(has_endpoints(m.functions, {FunctionId(0), FunctionId(1)}));
}

// Constants, then typedefs, then classes, then the state block, then the
// functions: each pointer a load names is that element's place.
TEST(CompileModule, PointerBases) {
  const std::string bank =
      "mirel Bank\n"
      "const LIMIT U64 = 10\n"
      "class Coin:\n    field v U64\n"
      "state persistent:\n    total U64\n"
      "endpoint deployer Init!():\n    pass\n"
      "endpoint invokable Peek():\n    var m Map[String]U64\n    var c Coin\n    emit m\n    emit c\n";
  auto out = compile_module(parse_files({{"bank.mirel", bank}}));
  ASSERT_TRUE(out.has_value()) << diagnostics::located_errors_text(out.error());
  EXPECT_EQ(listing(out->module, "//Peek"), (std::vector<std::string>{"0: LDPTR1 $0 0x1", "1: MAKE $0 $0",
                                                                        "2: LDPTR1 $1 0x2", "3: MAKE $1 $1",
                                                                        "4: EMIT $0", "5: EMIT $1"}));
  EXPECT_EQ(out->layout.routines, (std::vector<std::uint64_t>{4, 5}));
  // With one state block before the functions the walk gives the bases.
  ElementLayout bases = ElementLayout::from_bases(1, 1, 1, 4, 2);
  bases.elements = out->layout.elements;
  EXPECT_EQ(out->layout, bases);
}

// A state block after a function keeps its place: the routines after it
// move one further.
TEST(CompileModule, StateBlockAfterAFunction) {
  const std::string text =
      "mirel M\n"
      "endpoint invokable A():\n    pass\n"
      "state persistent:\n    n U64\n"
      "endpoint deployer Init!():\n    pass\n";
  auto out = compile_module(parse_files({{"m.mirel", text}}));
  ASSERT_TRUE(out.has_value()) << diagnostics::located_errors_text(out.error());
  EXPECT_EQ(out->layout.routines, (std::vector<std::uint64_t>{0, 2}));
  ASSERT_EQ(out->layout.elements.size(), 3u);
  EXPECT_EQ(out->layout.elements[1].kind, LayoutKind::State);
}

// A routine reaches the fields of a state block in a later file, and depends
// on that block's element; before the block in the block's own file it does
// not depend on it.
TEST(CompileModule, AStateBlockIsKnownToTheModulesOtherFiles) {
  const std::string bump = "mirel M\nendpoint invokable Bump!():\n    mutate n <- M.State.n:\n        n += 1\n";
  const std::string state = "mirel M\nstate persistent:\n    n U64\nendpoint deployer Init!():\n    pass\n";
  auto out = compile_module(parse_files({{"a.mirel", bump}, {"b.mirel", state}}));
  ASSERT_TRUE(out.has_value()) << diagnostics::located_errors_text(out.error());
  const std::vector<OrderedElement>& elements = out->layout.elements;
  ASSERT_EQ(elements.size(), 3u);  // Bump!, the state, Init!
  EXPECT_EQ(elements[0].path, "//Bump!");
  EXPECT_EQ(elements[1].kind, LayoutKind::State);
  EXPECT_EQ(elements[0].states[0], 1u);
  EXPECT_EQ(elements[2].states[0], 1u);
  EXPECT_EQ(listing(out->module, "//Bump!").front(), "0: PLOAD $0 &0");

  auto one_file = compile_module(parse_files({{"m.mirel", bump + state.substr(state.find('\n'))}}));
  ASSERT_TRUE(one_file.has_value()) << diagnostics::located_errors_text(one_file.error());
  EXPECT_EQ(one_file->layout.elements[0].path, "//Bump!");
  EXPECT_EQ(one_file->layout.elements[0].states[0], std::nullopt);
}

// State fields are declared before the bodies, but their types enter the
// typedef table, and their errors the report, where the block stands.
TEST(CompileModule, AStateBlockKeepsItsPlaceInTheTypedefsAndErrors) {
  const std::string text =
      "mirel M\n"
      "endpoint invokable A():\n    var m Map[String]U64\n    emit m\n"
      "state persistent:\n    xs []U64\n    m Map[String]U64\n"
      "endpoint deployer Init!():\n    pass\n";
  auto out = compile_module(parse_files({{"m.mirel", text}}));
  ASSERT_TRUE(out.has_value()) << diagnostics::located_errors_text(out.error());
  std::vector<std::string> typedefs;
  for (const auto& [index, entry] : out->module.typedefs) typedefs.push_back(entry.text);
  EXPECT_EQ(typedefs, (std::vector<std::string>{"map[string]u64", "[]u64"}));

  EXPECT_EQ(compile_error({{"m.mirel",
                            "mirel M\n"
                            "endpoint invokable A():\n    emit nope\n"
                            "state persistent:\n    n U64\n    n U64\n    k U64\n"
                            "endpoint deployer Init!():\n    emit nada\n"}}),
            "m.mirel: variable not found: nope at line 3 column 10\n"
            "m.mirel: duplicate name: n at line 6 column 5\n"
            "m.mirel: variable not found: nada at line 9 column 10");
}

TEST(CompileModule, FirstWholeCompile) {
  const std::string calc =
      "mirel Calc\n\n"
      "endpoint invokable Avg(a U64, b U64) -> (m U64):\n    return (m: (a + b) / 2)\n\n"
      "endpoint invokable Triple(a U64) -> (r U64):\n    var t U64 = a * 3\n    return (r: t)\n";
  auto out = compile_module(parse_files({{"calc.mirel", calc}}));
  ASSERT_TRUE(out.has_value()) << diagnostics::located_errors_text(out.error());
  const CompiledModule& m = out->module;
  EXPECT_EQ(listing(m, "//Avg"), (std::vector<std::string>{"0: OBTAIN $0 &0", "1: OBTAIN $1 &1", "2: ADD $0 $0 $1",
                                                             "3: LDPTR1 $1 0x0", "4: CONST $1 $1", "5: DIV $0 $0 $1",
                                                             "6: YIELD $0 &0"}));
  EXPECT_EQ(support::HexEncode(m.function_bytecode.at("//Avg")), "0400000401016500000111010010010168000001050000");
  EXPECT_EQ(listing(m, "//Triple"), (std::vector<std::string>{"0: OBTAIN $0 &0", "1: LDPTR1 $1 0x1",
                                                                "2: CONST $1 $1", "3: MUL $0 $0 $1",
                                                                "4: YIELD $0 &0"}));
  ASSERT_EQ(m.constants.size(), 2u);
  EXPECT_EQ(m.constants.at(0), (ExportedConstant{"u64", "0x0302"}));
  EXPECT_EQ(m.constants.at(1), (ExportedConstant{"u64", "0x0303"}));
  EXPECT_EQ(out->layout.routines, (std::vector<std::uint64_t>{2, 3}));
  EXPECT_EQ(m.constant_deps.at("//Avg"), (std::vector<std::uint64_t>{0}));
  EXPECT_EQ(m.constant_deps.at("//Triple"), (std::vector<std::uint64_t>{1}));
  // The same files compile to the same bytes, with or without listings.
  auto again = compile_module(parse_files({{"calc.mirel", calc}}));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->module.function_bytecode, m.function_bytecode);
  auto unlisted = compile_module(parse_files({{"calc.mirel", calc}}), Listings::Skip);
  ASSERT_TRUE(unlisted.has_value());
  EXPECT_EQ(unlisted->module.function_bytecode, m.function_bytecode);
  EXPECT_TRUE(unlisted->module.function_assembly.empty());
}

// The position of the first line of `listing` that starts with `word`
// after its ordinal; the listing's size when none does.
std::size_t first_of(const std::vector<std::string>& listing, std::string_view word) {
  for (std::size_t i = 0; i < listing.size(); ++i) {
    if (listing[i].find(": " + std::string(word) + " ") != std::string::npos) return i;
  }
  return listing.size();
}

std::string lines_text(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// A level handed to a call is set into its holder before the call, and the
// optimizer keeps that store although nothing reads the holder afterwards;
// nothing is written after the call.
TEST(CompileModule, ALevelHandedOnIsHeldBeforeTheCallAfterOptimizing) {
  const std::string text =
      "mirel M\n"
      "class Cell:\n    field n U64\n    method bump(self):\n        self.n += 1\n"
      "class Box:\n    field c Cell\n"
      "func take(c Cell):\n    c.n = 1\n"
      "func g():\n    var xs = make([]Cell, 2)\n    take(c: xs[0])\n"
      "func h():\n    var b Box\n    b.c.bump()\n"
      "endpoint deployer Init!():\n    pass\n";
  auto out = compile_module(parse_files({{"m.mirel", text}}));
  ASSERT_TRUE(out.has_value()) << diagnostics::located_errors_text(out.error());
  const struct { std::string path, store, call; } cases[] = {{"//g", "SETIDX", "CALLR"}, {"//h", "SETFLD", "CALLM"}};
  for (const auto& c : cases) {
    const std::vector<std::string> lines = listing(out->module, c.path);
    const std::size_t call = first_of(lines, c.call);
    ASSERT_LT(call, lines.size()) << c.path << "\n" << lines_text(lines);
    EXPECT_LT(first_of(lines, c.store), call) << c.path << "\n" << lines_text(lines);
    for (std::size_t i = call + 1; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].find(": " + c.store + " "), std::string::npos) << c.path << "\n" << lines_text(lines);
    }
  }
}

}  // namespace
}  // namespace codegen::compiler
