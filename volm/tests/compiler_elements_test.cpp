// The checks of each element kind, of field lists and of code.
#include <gtest/gtest.h>

#include <functional>

#include "volm/compiler.h"
#include "volm/datatypes/codec.h"
#include "volm/datatypes/named.h"
#include "volm/runtime/routine.h"
#include "volm/testing/manifest_builder.h"

namespace volm {
namespace {

using engineio::DeployerCallsite;
using engineio::InvokableCallsite;
using testing::Asm;
using testing::Bin;
using testing::CompileError;
using testing::Field;
using testing::ManifestBuilder;
using Fields = std::vector<TypefieldSchema>;
using Methods = std::vector<MethodFieldSchema>;

// Each case gets its manifest from its own build callback, so nothing added for one case shows in
// another. The name only labels a failed expectation.
struct Case {
  std::string name;
  std::function<void(ManifestBuilder&)> build;
  std::string err;  // after "compile error: "; "" when it compiles
};

// Compares the whole message, not a part of it, so a change to an error's wording, or to which of
// two checks reports first, shows up here. CompileError gives an empty string for a manifest that
// compiles. A mismatch does not stop the loop, and the remaining cases still run.
void runCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    ManifestBuilder b;
    c.build(b);
    const std::string got = CompileError(b.Get());
    // An empty err must stay empty: with the prefix added, a case that compiles would be compared
    // with the bare prefix and fail.
    EXPECT_EQ(got, c.err.empty() ? "" : "compile error: " + c.err) << c.name;
  }
}

// Makes n u64 fields named f0, f1 and so on, with the index as slot. A slot is one byte, so the
// cast wraps from 256 on: numbered(257) ends with f256 in slot 0 again. The case with 257 inputs
// still expects the error about too many fields, so the count has to be checked before duplicate
// slots are.
Fields numbered(std::size_t n) {
  Fields f;
  for (std::size_t i = 0; i < n; ++i) f.push_back(Field(static_cast<std::uint8_t>(i), "f" + std::to_string(i), "u64"));
  return f;
}

// The Invokable at the next free pointer gives a manifest the callsite it needs to compile;
// without it the cases that expect success would fail. When an element is added to a case, the
// pointers must still run from 0 without a gap.
TEST(CompileElements, State) {
  runCases({
      {"persistent with fields", [](ManifestBuilder& b) { b.State(0, {}, Fields{Field(0, "a", "u64")}).Invokable(1); },
       ""},
      {"ephemeral", [](ManifestBuilder& b) { b.State(0, {}, std::nullopt, engineio::EphemeralState).Invokable(1); },
       "state element [0x0] compile failed: ephemeral state elements are not supported"},
      {"second persistent",
       [](ManifestBuilder& b) { b.State(0, {}, std::nullopt).State(1, {}, std::nullopt).Invokable(2); },
       "state element [0x1] compile failed: invalid state element: duplicate persistent state"},
      {"non-class dependency",
       [](ManifestBuilder& b) { b.Typedef(0, {}, "u64").State(1, {0}, std::nullopt).Invokable(2); },
       "state element [0x1] compile failed: invalid state element: cannot have 'typedef' as dependency"},
      {"bad field", [](ManifestBuilder& b) { b.State(0, {}, Fields{Field(0, "a", "u65")}).Invokable(1); },
       "state element [0x0] compile failed: invalid state element: invalid fields: invalid typefield for slot '0': "
       "invalid type field type data: invalid class reference: 'u65' not found"},
      {"class-typed field of a class it depends on",
       [](ManifestBuilder& b) {
         // P resolves inside the map type because the state lists element 0 as a dependency, which
         // puts the class ahead of it in the compile order.
         b.Class(0, {}, "P", std::nullopt).State(1, {0}, Fields{Field(0, "p", "map[u64]P")}).Invokable(2);
       },
       ""},
  });
}

TEST(CompileElements, FieldLists) {
  runCases({
      {"slots out of list order",
       [](ManifestBuilder& b) {
         // Slots 1 and 0 together fill the range 0 to 1, and that is all the check asks of a list
         // of two; the order of the entries is free.
         b.State(0, {}, Fields{Field(1, "b", "u64"), Field(0, "a", "u64")}).Invokable(1);
       },
       ""},
      {"slot gap",
       [](ManifestBuilder& b) {
         // Two fields must fill slots 0 and 1. Here slot 1 is missing and slot 2 lies past the
         // end.
         b.State(0, {}, Fields{Field(0, "a", "u64"), Field(2, "c", "u64")}).Invokable(1);
       },
       "state element [0x0] compile failed: invalid state element: invalid fields: invalid field set: slot gaps "
       "detected"},
      {"duplicate slot",
       [](ManifestBuilder& b) {
         // Slot 1 is missing here as well, yet the repeated slot 0 is what gets reported, so
         // duplicates are found before gaps.
         b.State(0, {}, Fields{Field(0, "a", "u64"), Field(0, "b", "u64")}).Invokable(1);
       },
       "state element [0x0] compile failed: invalid state element: invalid fields: invalid typefield for slot '0': "
       "duplicate type field"},
      {"255 fields", [](ManifestBuilder& b) { b.State(0, {}, numbered(255)).Invokable(1); }, ""},
      // 256 would wrap the one-byte field count to 0.
      {"256 fields", [](ManifestBuilder& b) { b.State(0, {}, numbered(256)).Invokable(1); },
       "state element [0x0] compile failed: invalid state element: invalid fields: invalid field set: too many "
       "typefield schema (max 256)"},
      {"257 inputs", [](ManifestBuilder& b) { b.Routine(0, {}, "F", InvokableCallsite, Asm({}), numbered(257)); },
       "routine element [0x0] compile failed: invalid routine element: invalid accept fields: invalid field set: too "
       "many typefield schema (max 256)"},
      {"bad output",
       [](ManifestBuilder& b) {
         // The inputs are absent, so the error can only come from the outputs. "[]" is a sequence
         // with no element type after the brackets.
         b.Routine(0, {}, "F", InvokableCallsite, Asm({}), std::nullopt, Fields{Field(0, "r", "[]")});
       },
       "routine element [0x0] compile failed: invalid routine element: invalid return fields: invalid typefield for "
       "slot '0': invalid type field type data: invalid type data for sequence: invalid element type: not a datatype"},
  });

  // Entries keep their list positions.
  ManifestBuilder b;
  // The index given to Get below is a place in the list, not a slot: Get(0) is "b", which has slot
  // 1. Code that wants a field by its slot cannot use the index for it unless the list happens to
  // be in slot order.
  b.Routine(0, {}, "F", InvokableCallsite, Asm({}), Fields{Field(1, "b", "string"), Field(0, "a", "u64")});
  auto r = CompileManifest(100000, b.Get());
  ASSERT_TRUE(r.descriptor);
  auto routine = runtime::DecodeRoutine(*r.descriptor->elements.at(0).data);
  ASSERT_TRUE(routine);
  EXPECT_EQ(routine->fields.Inputs.Get(0)->Name, "b");
  EXPECT_EQ(routine->fields.Inputs.Get(1)->Name, "a");
}

// A typedef may depend on a class but not on a routine, while a constant may have no dependency at
// all, not even a class. The constant cases also pin the order of the checks: "[]u64" is refused
// for not being scalar before its value is looked at, and a value must first be valid hex and then
// decode as the declared type.
TEST(CompileElements, TypedefAndConstant) {
  runCases({
      {"typedef of a class",
       [](ManifestBuilder& b) { b.Class(0, {}, "P", std::nullopt).Typedef(1, {0}, "[4]P").Invokable(2); }, ""},
      {"typedef of an unknown class", [](ManifestBuilder& b) { b.Typedef(0, {}, "Q").Invokable(1); },
       "typedef element [0x0] compile failed: invalid typedef element: invalid type expression: invalid class "
       "reference: 'Q' not found"},
      {"typedef with a routine dependency", [](ManifestBuilder& b) { b.Invokable(0).Typedef(1, {0}, "u64"); },
       "typedef element [0x1] compile failed: invalid typedef element: cannot have a 'routine' as dependency"},
      {"constant not scalar", [](ManifestBuilder& b) { b.Constant(0, {}, "[]u64", "0e").Invokable(1); },
       "constant element [0x0] compile failed: invalid constant element: constant datatype is not scalar"},
      {"constant type", [](ManifestBuilder& b) { b.Constant(0, {}, "u", "03").Invokable(1); },
       "constant element [0x0] compile failed: invalid constant element: invalid constant datatype: invalid class "
       "reference: 'u' not found"},
      {"constant hex", [](ManifestBuilder& b) { b.Constant(0, {}, "u64", "0x03zz").Invokable(1); },
       "constant element [0x0] compile failed: invalid constant element: invalid constant value: invalid "
       "hexadecimal: encoding/hex: invalid byte: U+007A 'z'"},
      {"constant data", [](ManifestBuilder& b) { b.Constant(0, {}, "u64", "0x0661").Invokable(1); },
       "constant element [0x0] compile failed: invalid constant element: invalid constant value: invalid data for "
       "type: data does not decode to a u64"},
      {"constant without data", [](ManifestBuilder& b) { b.Constant(0, {}, "string", "").Invokable(1); },
       "constant element [0x0] compile failed: invalid constant element: invalid constant value: invalid data for "
       "type: data does not decode to a string"},
      {"constant with a dependency",
       [](ManifestBuilder& b) { b.Class(0, {}, "P", std::nullopt).Constant(1, {0}, "u64", "032a").Invokable(2); },
       "constant element [0x1] compile failed: invalid constant element: cannot have dependencies"},
  });

  // With and without "0x" the value is the same.
  ManifestBuilder b;
  // Both spellings must end up as the same stored data. If the prefix or the text itself were
  // kept, the two elements would differ.
  b.Constant(0, {}, "u64", "0x032a").Constant(1, {}, "u64", "032a").Invokable(2);
  auto r = CompileManifest(100000, b.Get());
  ASSERT_TRUE(r.descriptor) << r.descriptor.error().Message();
  EXPECT_EQ(r.descriptor->elements.at(0).data, r.descriptor->elements.at(1).data);
}

// Class names are shared by the whole manifest, so a second "P" fails even though the two elements
// have different pointers and do not depend on each other.
TEST(CompileElements, Class) {
  runCases({
      {"duplicate name",
       [](ManifestBuilder& b) { b.Class(0, {}, "P", std::nullopt).Class(1, {}, "P", std::nullopt).Invokable(2); },
       "class element [0x1] compile failed: invalid class element: duplicate class with name 'P'"},
      {"non-class dependency",
       [](ManifestBuilder& b) { b.Constant(0, {}, "u64", "0300").Class(1, {0}, "P", std::nullopt).Invokable(2); },
       "class element [0x1] compile failed: invalid class element: cannot have a 'constant' as dependency"},
      // The name is known only once the fields compiled.
      {"field of its own type",
       [](ManifestBuilder& b) { b.Class(0, {}, "P", Fields{Field(0, "next", "P")}).Invokable(1); },
       "class element [0x0] compile failed: invalid class element: invalid fields: invalid typefield for slot '0': "
       "invalid type field type data: invalid class reference: 'P' not found"},
      // Classes compile before the classes that name them when they depend
      // on them.
      {"field of another class",
       [](ManifestBuilder& b) {
         // A has the lower pointer but needs B. The dependency on element 1 makes B compile first,
         // so its name is known when the field of A is resolved.
         b.Class(0, {1}, "A", Fields{Field(0, "b", "B")}).Class(1, {}, "B", std::nullopt).Invokable(2);
       },
       ""},
  });

  // The method table keeps the low byte of each code; a later entry of the
  // same code wins; pointers are not checked here.
  ManifestBuilder b;
  // Each entry is a pointer followed by a code. 259 is 256 + 3, so pointer 7 lands under code 3,
  // which is Join. Code 20 first gets pointer 8 and then 9, and 9 stays. No elements 7, 8 or 9
  // exist in this manifest, and it still compiles.
  b.Class(0, {}, "P", Fields{Field(0, "x", "u64")}, Methods{{7, 259}, {8, 20}, {9, 20}}).Invokable(1);
  auto r = CompileManifest(100000, b.Get());
  ASSERT_TRUE(r.descriptor) << r.descriptor.error().Message();
  // classdefs leads from the class name to the pointer of its element, here 0.
  EXPECT_EQ(r.descriptor->classdefs.at("P").ptr, 0u);
  auto type = datatypes::Decode(*r.descriptor->elements.at(0).data);
  ASSERT_TRUE(type);
  // A cast to a reference throws std::bad_cast when the decoded type is not a class, so the test
  // fails here instead of reading the wrong type.
  const auto& cls = dynamic_cast<const datatypes::Class&>(**type);
  EXPECT_EQ(cls.Name(), "P");
  EXPECT_EQ(cls.Fields().Size(), 1u);
  EXPECT_EQ(cls.Methods(), (datatypes::MethodMap{{opcode::MethodCode::Join, 7}, {opcode::MethodCode(20), 9}}));
}

// The deployer cases each break one rule and keep the others: a name ending in "!", a persistent
// state in the manifest, and exactly one dependency on it. Keep it that way when adding cases,
// since only the first failing check is reported.
TEST(CompileElements, Routine) {
  const std::string prefix = "routine element [0x1] compile failed: ";
  runCases({
      {"deployer",
       [](ManifestBuilder& b) { b.State(0, {}, std::nullopt).Routine(1, {0}, "Init!", DeployerCallsite, Asm({})); },
       ""},
      {"deployer without '!'",
       [](ManifestBuilder& b) { b.State(0, {}, std::nullopt).Routine(1, {0}, "Init", DeployerCallsite, Asm({})); },
       prefix + "invalid routine element: invalid name 'Init' for deployer routine"},
      {"deployer without persistent state",
       [](ManifestBuilder& b) { b.Invokable(0).Routine(1, {}, "Init!", DeployerCallsite, Asm({})); },
       prefix + "invalid routine element: deployer routine for non-existent persistent storage"},
      {"deployer without state dependency",
       [](ManifestBuilder& b) {
         // The state exists and, having no dependencies, compiles before the deployer, but the
         // deployer depends only on routine 2. A state elsewhere in the manifest is therefore not
         // enough; the deployer must list it.
         b.State(0, {}, std::nullopt).Routine(1, {2}, "Init!", DeployerCallsite, Asm({})).Invokable(2);
       },
       prefix + "invalid routine element: missing state dependency for deployer routine"},
      {"deployer listing the state twice",
       [](ManifestBuilder& b) {
         // The list is not reduced to distinct pointers before it is counted, so naming state 0
         // twice counts as two state elements.
         b.State(0, {}, std::nullopt).Routine(1, {0, 0}, "Init!", DeployerCallsite, Asm({}));
       },
       prefix + "invalid routine element: dependency on multiple state elements"},
      {"interactable",
       [](ManifestBuilder& b) { b.Invokable(0).Routine(1, {}, "F", engineio::InteractableCallsite, Asm({})); },
       prefix + "interactable routine elements are not supported"},
      {"enlister", [](ManifestBuilder& b) { b.Invokable(0).Routine(1, {}, "F", engineio::EnlisterCallsite, Asm({})); },
       prefix + "enlister routine elements are not supported"},
      {"no code",
       [](ManifestBuilder& b) { b.Invokable(0).Routine(1, {}, "F", InvokableCallsite, InstructionsSchema{}); },
       prefix + "invalid routine element: invalid instructions: no instructions found"},
  });
}

TEST(CompileElements, Code) {
  // len is compared only for cases that compile, so the failing ones leave it at 0.
  struct CodeCase {
    std::string name;
    InstructionsSchema code;
    std::string err;  // after "...invalid instructions: "
    std::size_t len = 0;
  };
  // Binary wins over hex, hex over assembly.
  InstructionsSchema all = Bin({0x00});
  // The three forms hold different numbers of instructions, one in binary, two in hex and three in
  // assembly, so the decoded length alone tells which form was used.
  all.hex = "0000";
  all.asmLines = std::vector<std::string>{"TERM", "TERM", "TERM"};
  InstructionsSchema hexAsm = testing::Hex("0000");
  hexAsm.asmLines = std::vector<std::string>{"TERM", "TERM", "TERM"};
  // The binary list is present but empty and there is no hex, so the choice falls through to the
  // three lines of assembly.
  InstructionsSchema emptyBinAsm = Bin({});
  emptyBinAsm.asmLines = std::vector<std::string>{"TERM", "TERM", "TERM"};
  // The line in an error counts from 0. In the case cut short, CONST takes two operand bytes and
  // finds one. In "0x10000100" the same opcode takes 00 and 01, and the last 00 is a second
  // instruction, which gives the length 2. "0x1" is odd because only one digit remains after the
  // prefix.
  const CodeCase cases[] = {
      {"bin first", all, "", 1},
      {"hex before asm", hexAsm, "", 2},
      {"empty bin defers to asm", emptyBinAsm, "", 3},
      {"hex with 0x", testing::Hex("0x10000100"), "", 2},
      {"EMIT at line 4", Bin({0x00, 0x01, 0x00, 0x01, 0x42}), "invalid opcode '0x42' [line 4]"},
      {"BMAKE", testing::Hex("2b"), "invalid opcode '0x2b' [line 0]"},
      {"CONST cut short", Bin({0x00, 0x10, 0x01}), "insufficient operands for '0x10' [line 1]"},
      {"bad hex", testing::Hex("0x1"), "invalid hex instructions: encoding/hex: odd length hex string"},
      {"unknown mnemonic", Asm({"TERM", "FLY $1"}), "undefined opcode: FLY"},
      {"name-only mnemonic", Asm({"EMIT"}), "wrong prefix of opcode: EMIT"},
  };
  for (const CodeCase& c : cases) {
    ManifestBuilder b;
    b.Routine(0, {}, "F", InvokableCallsite, c.code);
    auto r = CompileManifest(100000, b.Get());
    if (!c.err.empty()) {
      ASSERT_FALSE(r.descriptor) << c.name;
      EXPECT_EQ(r.descriptor.error().Message(),
                "compile error: routine element [0x0] compile failed: invalid routine element: invalid instructions: " +
                    c.err)
          << c.name;
      // A failed compile has no descriptor, so the checks below must not be reached.
      continue;
    }
    ASSERT_TRUE(r.descriptor) << c.name << ": " << r.descriptor.error().Message();
    EXPECT_EQ(runtime::DecodeRoutine(*r.descriptor->elements.at(0).data)->instructs.Len(), c.len) << c.name;
  }
}

// A class P with field x, methods at pointers 1 and up, and an invokable
// routine at the end so that the manifest has a callsite.
void withClass(ManifestBuilder& b, Methods methods) {
  // The class takes pointer 0, so callers put the method at pointer 1 and the Invokable at 2. The
  // first number of each method entry has to be 1 for the table to name that method.
  b.Class(0, {}, "P", Fields{Field(0, "x", "u64")}, std::move(methods));
}

TEST(CompileElements, Method) {
  // The cases capture self and prefix by reference. That holds because runCases calls every build
  // callback before it returns; the callbacks must not be kept longer than this test.
  const Fields self{Field(0, "self", "P")};
  const std::string prefix = "method element [0x1] compile failed: ";
  runCases({
      {"ordinary method",
       [&](ManifestBuilder& b) {
         // Code 20 belongs to no special method, so the name and the outputs are free; only "self"
         // as first input is asked for.
         withClass(b, {{1, 20}});
         b.Method(1, {0}, "Get", "P", self, Fields{Field(0, "x", "u64")}).Invokable(2);
       },
       ""},
      {"special method",
       [&](ManifestBuilder& b) {
         withClass(b, {{1, 8}});
         b.Method(1, {0}, "__str__", "P", self, Fields{Field(0, "s", "string")}).Invokable(2);
       },
       ""},
      {"unknown class",
       [&](ManifestBuilder& b) {
         // The lookup goes by class name. "Q" is not found although the method depends on a class
         // and is listed in that class's table.
         withClass(b, {{1, 20}});
         b.Method(1, {0}, "Get", "Q", self, std::nullopt).Invokable(2);
       },
       prefix + "class ptr not found"},
      {"class compiled earlier but not a dependency",
       [&](ManifestBuilder& b) {
         withClass(b, {{1, 20}});
         // The method depends on 2 and element 2 depends on 0, so P is compiled by the time the
         // method is. It is still refused, because the class must be among the method's own
         // dependencies and not just reached through another element.
         b.Method(1, {2}, "Get", "P", self, std::nullopt).Invokable(2, {0});
       },
       prefix + "class dependency not assigned"},
      {"not in the method table",
       [&](ManifestBuilder& b) {
         // The table of P names element 5, while the method is element 1. Having "P" as its class
         // does not make a method part of it; the class must list its pointer.
         withClass(b, {{5, 20}});
         b.Method(1, {0}, "Get", "P", self, std::nullopt).Invokable(2);
       },
       prefix + "invalid method element: method not declared on class 'P'"},
      {"first input this",
       [&](ManifestBuilder& b) {
         // The type P is right here; it is the name of the first input that must be "self".
         withClass(b, {{1, 20}});
         b.Method(1, {0}, "Get", "P", Fields{Field(0, "this", "P")}, std::nullopt).Invokable(2);
       },
       prefix + "invalid method element: invalid method inputs: first field must be 'self'"},
      {"no inputs",
       [&](ManifestBuilder& b) {
         // The outputs that __str__ needs are missing too, but the "self" check comes first and is
         // the one reported.
         withClass(b, {{1, 8}});
         b.Method(1, {0}, "__str__", "P", std::nullopt, std::nullopt).Invokable(2);
       },
       prefix + "invalid method element: invalid method inputs: missing 'self' field"},
      {"__str__ returning u64",
       [&](ManifestBuilder& b) {
         withClass(b, {{1, 8}});
         b.Method(1, {0}, "__str__", "P", self, Fields{Field(0, "s", "u64")}).Invokable(2);
       },
       prefix + "invalid method element: invalid special method: invalid method outputs: first field must be of type "
                "'string'"},
      {"code 7 named truthy",
       [&](ManifestBuilder& b) {
         // The signature would suit a truth test. Code 7 also fixes the name, so "truthy" is
         // refused.
         withClass(b, {{1, 7}});
         b.Method(1, {0}, "truthy", "P", self, Fields{Field(0, "b", "bool")}).Invokable(2);
       },
       prefix + "invalid method element: invalid special method: invalid method Name: must be __bool__"},
      {"code 263 is code 7",
       [&](ManifestBuilder& b) {
         // 263 is 256 + 7 and only the low byte counts, so the rules of code 7 apply. A large
         // number is no way around the special names.
         withClass(b, {{1, 263}});
         b.Method(1, {0}, "truthy", "P", self, Fields{Field(0, "b", "bool")}).Invokable(2);
       },
       prefix + "invalid method element: invalid special method: invalid method Name: must be __bool__"},
      {"build",
       [&](ManifestBuilder& b) {
         withClass(b, {{1, 0}});
         b.Method(1, {0}, "__build__", "P", self, std::nullopt).Invokable(2);
       },
       prefix + "invalid method element: unsupported special method __build__"},
      {"emit",
       [&](ManifestBuilder& b) {
         withClass(b, {{1, 2}});
         b.Method(1, {0}, "__emit__", "P", self, std::nullopt).Invokable(2);
       },
       prefix + "invalid method element: unsupported special method __emit__"},
      {"code 11",
       [&](ManifestBuilder& b) {
         // Code 11 has no name of its own, so the error prints it as a number, 0xb. It is still
         // refused as special, unlike 20 or 30 in other cases.
         withClass(b, {{1, 11}});
         b.Method(1, {0}, "M", "P", self, std::nullopt).Invokable(2);
       },
       prefix + "invalid method element: unsupported special method method(0xb)"},
      {"code 14",
       [&](ManifestBuilder& b) {
         withClass(b, {{1, 14}});
         b.Method(1, {0}, "M", "P", self, std::nullopt).Invokable(2);
       },
       prefix + "invalid method element: unsupported special method method(0xe)"},
      // Under several codes the method must meet the rule of each.
      {"__str__ also under __bool__",
       [&](ManifestBuilder& b) {
         // The name satisfies code 8 but not code 7, and no one name can satisfy both.
         withClass(b, {{1, 8}, {1, 7}});
         b.Method(1, {0}, "__str__", "P", self, Fields{Field(0, "s", "string")}).Invokable(2);
       },
       prefix + "invalid method element: invalid special method: invalid method Name: must be __bool__"},
      {"__str__ also as an ordinary code",
       [&](ManifestBuilder& b) {
         withClass(b, {{1, 30}, {1, 8}});
         b.Method(1, {0}, "__str__", "P", self, Fields{Field(0, "s", "string")}).Invokable(2);
       },
       ""},
      {"bad code",
       [&](ManifestBuilder& b) {
         withClass(b, {{1, 20}});
         b.Method(1, {0}, "Get", "P", self, std::nullopt, Bin({0x42})).Invokable(2);
       },
       prefix + "invalid method element: invalid instructions: invalid opcode '0x42' [line 0]"},
  });

  ManifestBuilder b;
  // Code 30 is listed before 8, so finding Str in the decoded method shows that the lowest code is
  // taken and not the first one listed.
  withClass(b, {{1, 30}, {1, 8}});
  b.Method(1, {0}, "__str__", "P", self, Fields{Field(0, "s", "string")}).Invokable(2);
  auto r = CompileManifest(100000, b.Get());
  ASSERT_TRUE(r.descriptor) << r.descriptor.error().Message();
  auto m = runtime::DecodeRoutineMethod(*r.descriptor->elements.at(1).data);
  ASSERT_TRUE(m) << m.error().Message();
  EXPECT_EQ(m->name, "__str__");
  EXPECT_EQ(m->point, 1u);
  EXPECT_EQ(m->code, opcode::MethodCode::Str);  // the lowest of its codes
  ASSERT_TRUE(m->datatype);
  EXPECT_EQ(m->datatype->String(), "P");
  // The type of "self" and the method's datatype must still be equal after decoding, and both come
  // from class P.
  EXPECT_TRUE(m->fields.Inputs.Get(0)->Type->Equals(*m->datatype));
}

TEST(CompileElements, DataOfAnotherKindIsRefused) {
  // The table is const, so a unique_ptr stored in it could not be moved into the builder. A
  // function pointer makes a fresh payload instead, and lambdas without captures convert to it.
  struct KindCase {
    std::string kind;
    std::unique_ptr<engineio::ManifestElementObject> (*make)();
  };
  const KindCase cases[] = {
      {"state", [] -> std::unique_ptr<engineio::ManifestElementObject> { return std::make_unique<TypedefSchema>(); }},
      {"typedef", [] -> std::unique_ptr<engineio::ManifestElementObject> { return std::make_unique<StateSchema>(); }},
      {"constant", [] -> std::unique_ptr<engineio::ManifestElementObject> { return std::make_unique<StateSchema>(); }},
      {"class", [] -> std::unique_ptr<engineio::ManifestElementObject> { return std::make_unique<StateSchema>(); }},
      {"routine", [] -> std::unique_ptr<engineio::ManifestElementObject> { return std::make_unique<MethodSchema>(); }},
      {"method", [] -> std::unique_ptr<engineio::ManifestElementObject> { return std::make_unique<RoutineSchema>(); }},
  };
  for (const KindCase& c : cases) {
    ManifestBuilder b;
    // Raw takes the kind and the payload separately, which allows a pair that does not match. Each
    // compile step must check the payload's type before using it.
    b.Raw(0, {}, c.kind, c.make()).Invokable(1);
    EXPECT_EQ(
        CompileError(b.Get()),
        "compile error: " + c.kind + " element [0x0] compile failed: invalid element data for '" + c.kind + "' kind");
  }
  ManifestBuilder b;
  // An unknown kind is reported with its pointer and without the "element ... compile failed"
  // wrapping, since no step for that kind exists to fail.
  b.Raw(0, {}, "event", std::make_unique<StateSchema>()).Invokable(1);
  EXPECT_EQ(CompileError(b.Get()), "compile error: invalid element kind [0x0]: event");
}

TEST(CompileElements, ClassesAreKnownOnceCompiled) {
  ManifestBuilder b;
  b.Class(0, {}, "P", Fields{Field(0, "x", "u64")}).Invokable(1);
  // New and Compile are called separately here, unlike in CompileManifest, so that the class table
  // can be looked at both before and after the compile.
  auto c = ManifestCompiler::New(100000, b.Get());
  ASSERT_TRUE(c);
  // Creating the compiler reads no classes yet; a name not compiled so far gives null, not an
  // error.
  EXPECT_EQ((*c)->GetClassDatatype("P"), nullptr);
  ASSERT_TRUE((*c)->Compile());
  auto p = (*c)->GetClassDatatype("P");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Name(), "P");
  EXPECT_EQ(p->Fields().Get(0)->Name, "x");
  // Class names are matched with case, so "p" does not find "P".
  EXPECT_EQ((*c)->GetClassDatatype("p"), nullptr);
}

}  // namespace
}  // namespace volm
