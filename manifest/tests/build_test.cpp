/*
 * Turns small modules into manifests and checks the resulting element list, in which an element's
 * index is the pointer other elements use to refer to it. In the hand-made tests the sources are
 * really parsed, while the ids, tables and bytecode are filled in by the test; build() then
 * outlines the files, lays the elements out in walk order and builds. The paths must be set before
 * empty_code(), which gives code only to the functions listed there. The CompileManifest tests run
 * the whole compiler instead, and the last test numbers a manifest written out by hand.
 */
#include "manifest/build.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manifest/tests/fixture.h"

namespace manifest {
namespace {

using testing::Compiled;
using testing::compile_manifest;
using testing::field;
using testing::parse_files;
using testing::routine;

// A path without bytecode makes at() throw, so a misspelt name fails the test instead of comparing
// against empty code.
std::vector<std::uint8_t> code_of(const Compiled& c, const std::string& path) {
  return c.module.function_bytecode.at(path);
}

// Checks for success first, because error() may only be read when the result holds no manifest. A
// build that unexpectedly succeeds therefore shows up as "no error" in a comparison.
std::string error_text(const diagnostics::LocatedResult<Manifest>& m) {
  return m ? std::string("no error") : diagnostics::located_errors_text(m.error());
}

TEST(BuildManifest, VaultElementsInWalkOrderWithDependencies) {
  const Compiled c = testing::vault();
  const auto m = c.build();
  ASSERT_TRUE(m.has_value()) << error_text(m);
  // Positions here are the pointers: constants 0-1, Coin 2, clamp 3, the state 4, Init! 5, Cap 6,
  // worth 7. So Coin's {7, 16} points at worth, Init!'s {4} at the state, and worth's {2} back at
  // Coin.
  const std::vector<ElementData> want{
      BuiltConstant{"u64", "0x0301f4"},
      BuiltConstant{"string", "0x067661756c74"},
      BuiltClass{"Coin", {field(0, "value", "u64")}, {{7, 16}}, {}},
      routine("clamp", "local", "", {field(0, "v", "u64")}, {field(0, "out", "u64")}, code_of(c, "//clamp"), {}),
      BuiltState{"persistent", {field(0, "total", "u64")}, {}},
      routine("Init!", "deployer", "", {}, {}, {}, {4}),
      // The callee's element pointer, not its function id plus a base.
      routine("Cap", "invokable", "", {field(0, "v", "u64")}, {field(0, "c", "u64")}, code_of(c, "//Cap"), {3}),
      routine("worth", "local", "Coin", {field(0, "self", "Coin")}, {field(0, "w", "u64")}, code_of(c, "Coin/worth"),
              {2}),
  };
  // Must stop the test on a mismatch, since the loop below indexes the built elements by the size
  // of the expected list.
  ASSERT_EQ(m->elements.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(m->elements[i], want[i]) << "element " << i;
}

// Dependencies come in a fixed order: constants, typedefs, classes,
// functions, states; each kind through its own element pointers.
TEST(BuildManifest, DependencyOrderAndPointers) {
  Compiled c;
  c.files = parse_files({R"(mirel M
class A:
    field x U64
class B:
    field a A
state persistent:
    b B
endpoint deployer Init!():
    pass
func g():
    pass
endpoint invokable f():
    pass
)"});
  // A function's index here is its id: g is 0, Init! is 1, f is 2. The order differs from the
  // source on purpose of the check: g has id 0 but stands at pointer 8, so an id taken for a
  // pointer would be noticed.
  c.paths = {"//g", "//Init!", "//f"};
  c.empty_code();
  auto& m = c.module;
  // The table sizes set where each kind starts: two constants take 0-1, so typedefs start at 2 and
  // classes at 4. Class id 1 (B) is therefore pointer 5.
  m.constants = {{0, {"u64", "0x0301"}}, {1, {"u64", "0x0302"}}};
  m.typedefs = {{0, {"u64", {}}}, {1, {"map[string]B", {codegen::ClassId(1)}}}};
  m.classes = {{codegen::ClassId(0), {codegen::ClassId(0), "A", {{"x", "u64"}}, {}}},
               {codegen::ClassId(1), {codegen::ClassId(1), "B", {{"a", "A"}}, {}}}};
  // Keyed by the class's name, while state_class_deps below is a plain list for the module's
  // states. B's field of type A gives pointer 4, and the state's field of type B gives pointer 5.
  m.class_field_deps = {{"B", {codegen::ClassId(0)}}};
  m.state_class_deps = {codegen::ClassId(1)};
  // Constants and classes are listed as 1, 0 to show that the order within a kind is kept and not
  // sorted.
  m.constant_deps = {{"//f", {1, 0}}};
  m.typedef_deps = {{"//f", {1}}};
  m.class_deps = {{"//f", {codegen::ClassId(1), codegen::ClassId(0)}}};
  m.function_deps = {{"//f", {codegen::FunctionId(0)}}};
  m.state_deps = {{"//f", {0}}, {"//Init!", {0}}};

  const auto built = c.build();
  ASSERT_TRUE(built.has_value()) << error_text(built);
  const auto& e = built->elements;
  ASSERT_EQ(e.size(), 10u);
  // 0-1 constants, 2-3 typedefs, 4-5 classes, 6 state, 7 Init!, 8 g, 9 f.
  EXPECT_EQ(std::get<BuiltTypedef>(e[3]), (BuiltTypedef{"map[string]B", {5}}));
  EXPECT_EQ(std::get<BuiltClass>(e[5]).deps, (Deps{4}));
  EXPECT_EQ(std::get<BuiltState>(e[6]).deps, (Deps{5}));
  // Traced by kind: constants 1, 0 stay 1, 0; typedef 1 becomes 2 + 1 = 3; classes 1, 0 become 5,
  // 4; function id 0 is g at 8; state kind 0 is at 6.
  EXPECT_EQ(std::get<BuiltRoutine>(e[9]).deps, (Deps{1, 0, 3, 5, 4, 8, 6}));
}

TEST(BuildManifest, MethodsFollowEveryStateAndFunction) {
  Compiled c;
  c.files = parse_files({R"(mirel M
class A:
    field x U64
    method a1(self):
        pass
    method a2(self):
        pass
endpoint invokable f():
    pass
class B:
    method b1(self):
        pass
    method b2(self, k U64, m U64):
        pass
)",
                         R"(mirel M
class C:
    method c1(self):
        pass
endpoint invokable g():
    pass
)"});
  c.paths = {"A/a1", "A/a2", "//f", "B/b1", "B/b2", "C/c1", "//g"};
  c.empty_code();
  auto& m = c.module;
  // A lists a method that no source defines: it keeps pointer 0.
  m.classes = {{codegen::ClassId(0),
                {codegen::ClassId(0), "A", {{"x", "u64"}}, {{"a1", 16}, {"a2", 17}, {"ghost", 18}}}},
               {codegen::ClassId(1), {codegen::ClassId(1), "B", {}, {{"b1", 16}, {"b2", 17}}}},
               {codegen::ClassId(2), {codegen::ClassId(2), "C", {}, {{"c1", 16}}}}};

  const auto built = c.build();
  ASSERT_TRUE(built.has_value()) << error_text(built);
  std::vector<std::string> names;
  // Starts at 3 to skip the three classes. From there on std::get throws if an element is not a
  // routine, so this also checks that nothing else is mixed in.
  for (std::size_t i = 3; i < built->elements.size(); ++i) {
    names.push_back(std::get<BuiltRoutine>(built->elements[i]).name);
  }
  // Classes at 0-2; f, g, then a2 and a1 (taken at f, newest first), b1, b2
  // (end of the first file), c1 (taken at g).
  EXPECT_EQ(names, (std::vector<std::string>{"f", "g", "a2", "a1", "b1", "b2", "c1"}));
  // The method table keeps its own order, a1 before a2, even though the walk places a2 at 5 and a1
  // at 6. The second number of each pair is the method code from the module's table, passed
  // through as it is.
  EXPECT_EQ(std::get<BuiltClass>(built->elements[0]).methods,
            (std::vector<BuiltMethodField>{{6, 16}, {5, 17}, {0, 18}}));
  EXPECT_EQ(std::get<BuiltClass>(built->elements[1]).methods, (std::vector<BuiltMethodField>{{7, 16}, {8, 17}}));
  EXPECT_EQ(std::get<BuiltClass>(built->elements[2]).methods, (std::vector<BuiltMethodField>{{9, 16}}));
  // The receiver becomes "self" typed by the class; the other arguments keep
  // their declared positions.
  EXPECT_EQ(std::get<BuiltRoutine>(built->elements[8]).accepts,
            (std::vector<BuiltTypefield>{field(0, "self", "B"), field(1, "k", "u64"), field(2, "m", "u64")}));
}

TEST(BuildManifest, CodeForms) {
  Compiled c;
  c.files = parse_files({"mirel M\nendpoint invokable f():\n    pass\nendpoint invokable g():\n    pass\n"});
  c.paths = {"//f", "//g"};
  // The listing and the bytes are both stored, because the ASM form is expected to return the
  // former and the BIN form the latter.
  testing::set_code(c.module, "//f", {"LDPTR1 $0 0xAB", "CARGS $1"});
  testing::set_code(c.module, "//g", {});
  const auto bin_f = code_of(c, "//f");

  struct Case {
    BinFormat format;
    BuiltInstructions f, g;
  };
  // Only the requested form is filled, and the other two stay empty. In HEX the bytes 11 00 ab and
  // 0a 01 are joined behind one "0x", so a function without code still gives "0x", while in BIN
  // and ASM it gives a wholly empty record.
  const Case cases[] = {
      {BinFormat::BIN, {bin_f, "", {}}, {}},
      {BinFormat::HEX, {{}, "0x1100ab0a01", {}}, {{}, "0x", {}}},
      {BinFormat::ASM, {{}, "", {"LDPTR1 $0 0xAB", "CARGS $1"}}, {}},
  };
  for (const Case& k : cases) {
    // build() is const and works on a copy of the module, so one compiled module can serve all
    // three forms.
    const auto built = c.build(k.format);
    ASSERT_TRUE(built.has_value()) << error_text(built);
    EXPECT_EQ(std::get<BuiltRoutine>(built->elements[0]).executes, k.f) << bin_format_name(k.format);
    EXPECT_EQ(std::get<BuiltRoutine>(built->elements[1]).executes, k.g) << bin_format_name(k.format);
  }
}

TEST(BuildManifest, StateKindNotDefinedAtTheRoutinesPlace) {
  struct Case {
    const char* source;
    std::vector<std::string> paths;
    std::string path;
    // The state's kind as the dependency table stores it: 0 is persistent and 1 is ephemeral, as
    // the expected messages show.
    std::uint8_t kind;
    std::string error;  // empty: builds
  };
  const Case cases[] = {
      {"mirel M\nendpoint deployer Init!():\n    pass\n", {"//Init!"}, "//Init!", 0, "State persistent not defined"},
      // The state stands after the routine in the walk.
      {"mirel M\nendpoint deployer Init!():\n    pass\nstate persistent:\n    t U64\n", {"//Init!"}, "//Init!", 0,
       "State persistent not defined"},
      {"mirel M\nstate persistent:\n    t U64\nendpoint invokable f():\n    pass\n", {"//f"}, "//f", 1,
       "State ephemeral not defined"},
      // A method taken at a function after the state sees it.
      {"mirel M\nstate persistent:\n    t U64\nclass A:\n    method m(self):\n        pass\nfunc f():\n    pass\n",
       {"A/m", "//f"}, "A/m", 0, ""},
  };
  for (const Case& k : cases) {
    Compiled c;
    c.files = parse_files({k.source});
    c.paths = k.paths;
    c.empty_code();
    // Only the method case needs a class entry; the other sources declare no class.
    if (k.path == "A/m") c.module.classes = {{codegen::ClassId(0), {codegen::ClassId(0), "A", {}, {{"m", 16}}}}};
    c.module.state_deps = {{k.path, {k.kind}}};
    const auto built = c.build();
    // Success is mapped to an empty string here, not to the "no error" of error_text, so that it
    // matches the empty error of a case that builds.
    EXPECT_EQ(built ? "" : error_text(built), k.error) << k.source;
  }
}

// One-byte slots never wrap: a 257th field is refused.
TEST(BuildManifest, TooManyFields) {
  // Writes n numbered fields with the separator only between them: prefix "a", n = 3 and ", " give
  // "a0 U64, a1 U64, a2 U64".
  const auto fields = [](const std::string& prefix, int n, const std::string& sep) {
    std::string out;
    for (int i = 0; i < n; ++i) out += (i ? sep : "") + prefix + std::to_string(i) + " U64";
    return out;
  };
  struct Case {
    std::string source;
    std::vector<std::string> paths;
    std::string error;
  };
  // 256 fields fill slots 0 to 255; one more would need slot 256, which a std::uint8_t cannot
  // hold. The limit is tried on arguments, returns and state fields, and the state's separator
  // puts each field on its own indented line.
  const Case cases[] = {
      {"mirel M\nendpoint invokable f(" + fields("a", 256, ", ") + "):\n    pass\n", {"//f"}, ""},
      {"mirel M\nendpoint invokable f(" + fields("a", 257, ", ") + "):\n    pass\n", {"//f"},
       "too many fields in f: 257"},
      {"mirel M\nendpoint invokable f() -> (" + fields("r", 257, ", ") + "):\n    pass\n", {"//f"},
       "too many fields in f: 257"},
      {"mirel M\nstate persistent:\n    " + fields("s", 257, "\n    ") + "\n", {},
       "too many fields in State persistent: 257"},
  };
  for (const Case& k : cases) {
    Compiled c;
    c.files = parse_files({k.source});
    c.paths = k.paths;
    c.empty_code();
    const auto built = c.build();
    EXPECT_EQ(built ? "" : error_text(built), k.error);
  }

  Compiled c;
  c.files = parse_files({"mirel M\n"});
  // A class's fields come from the module's table, so the source can stay empty. All 257 share the
  // name x, which shows that the count alone decides.
  std::vector<std::pair<std::string, std::string>> many(257, {"x", "u64"});
  c.module.classes = {{codegen::ClassId(0), {codegen::ClassId(0), "Coin", many, {}}}};
  EXPECT_EQ(error_text(c.build()), "too many fields in Coin: 257");
  many.pop_back();
  // The table holds its own copy of the list, so the shortened one has to be assigned again.
  c.module.classes.at(codegen::ClassId(0)).fields = many;
  const auto built = c.build();
  ASSERT_TRUE(built.has_value()) << error_text(built);
  EXPECT_EQ(std::get<BuiltClass>(built->elements[0]).fields.back().slot, 255);
}

TEST(CompileManifest, NoFiles) {
  const auto m = compile_manifest({}, BinFormat::BIN);
  EXPECT_EQ(error_text(m), "no source files to compile");
}

// The Vault module compiled for real, without the mutate and the call:
// the elements stand where the walk puts them, and the deployer still
// depends on the state.
TEST(CompileManifest, CompiledVault) {
  std::string source = testing::kVaultSource;
  // Replaces the first match only. If the text is not found, find gives npos and
  // std::string::replace throws, so a changed Vault source fails here instead of being compiled
  // unedited.
  const auto replace = [&source](const std::string& from, const std::string& to) {
    source.replace(source.find(from), from.size(), to);
  };
  // Init! keeps a body but no longer touches the state, yet element 5 is still expected to depend
  // on 4. Without its call to clamp, Cap at 6 has no dependencies, unlike in the hand-made Vault.
  replace("    mutate 0 -> Vault.State.total\n", "    pass\n");
  replace("    out = clamp(v)\n", "");
  const auto m = compile_manifest(parse_files({source}), BinFormat::BIN);
  ASSERT_TRUE(m.has_value()) << error_text(m);
  std::vector<std::string> kinds;
  for (const Element& e : manifest_elements(*m, 0)) {
    std::string deps;
    for (const std::uint64_t d : e.deps) deps += " " + std::to_string(d);
    // Gives one line per element as pointer, kind and dependencies: worth becomes "7 method 2".
    kinds.push_back(std::to_string(*e.ptr) + " " + e.kind + deps);
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"0 constant", "1 constant", "2 class", "3 routine", "4 state",
                                             "5 routine 4", "6 routine", "7 method 2"}));
  EXPECT_EQ(m->elements[0], ElementData(BuiltConstant{"u64", "0x0301f4"}));
  EXPECT_EQ(m->elements[1], ElementData(BuiltConstant{"string", "0x067661756c74"}));
  EXPECT_EQ(std::get<BuiltClass>(m->elements[2]).methods, (std::vector<BuiltMethodField>{{7, 16}}));
  EXPECT_EQ(std::get<BuiltRoutine>(m->elements[6]).name, "Cap");
}

TEST(CompileManifest, CompileErrorsComeBackUnchanged) {
  auto files = parse_files({"mirel M\nendpoint deployer Init!():\n    pass\n"});
  // Even a deployer that only passes needs a persistent state.
  EXPECT_EQ(error_text(compile_manifest(files, BinFormat::BIN)), "State persistent not defined");
  files = parse_files({"mirel M\nfunc f():\n    pass\n"});
  EXPECT_EQ(error_text(compile_manifest(files, BinFormat::BIN)), "invalid module: no endpoints in module");
}

TEST(ManifestElements, KindsPointersAndDeps) {
  Manifest m;
  m.elements = {BuiltConstant{"u64", "0x0301"},
                BuiltTypedef{"[]u64", {1}},
                BuiltRoutine{"f", "local", "", {}, {}, {}, {}, {2}},
                BuiltRoutine{"m", "local", "A", {}, {}, {}, {}, {}},
                BuiltClass{"A", {}, {}, {3}},
                BuiltState{"ephemeral", {}, {4}}};
  // The base of 10 shifts only the elements' own pointers, to 10 through 15. Dependencies are
  // passed on as stored, so the typedef at 11 still lists 1.
  const auto elements = manifest_elements(m, 10);
  const std::vector<std::string> kinds{"constant", "typedef", "routine", "method", "class", "state"};
  const std::vector<Deps> deps{{}, {1}, {2}, {}, {3}, {4}};
  ASSERT_EQ(elements.size(), kinds.size());
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    EXPECT_EQ(elements[i].ptr, 10 + i);
    EXPECT_EQ(elements[i].kind, kinds[i]);
    EXPECT_EQ(elements[i].deps, deps[i]);
    EXPECT_EQ(elements[i].data, m.elements[i]);
  }
  // A record made from a single payload has a kind but no pointer, because its position in the
  // list is not known there.
  EXPECT_EQ(element_kind_record(m.elements[0]).ptr, std::nullopt);
}

}  // namespace
}  // namespace manifest
