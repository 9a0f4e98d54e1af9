/*
 * Holds the compiler's table of crypto builtins against the VM's standard library, then checks the
 * code and errors of calls to them. The first tests query the table directly; the later ones
 * mostly compile whole functions through Compiled and read the code of //f. A call fills an
 * argument register slot by slot, loads the library pointer, runs CallB and reads the result from
 * slot 0. Pointers, field order and types therefore have to agree with the VM, because the emitted
 * code carries slots and numbers, not names.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "codegen/compiler/library_calls.h"
#include "codegen/compiler/tests/body_fixture.h"
#include "codegen/tests/module_fixture.h"
#include "volm/runtime/library.h"

namespace codegen {
namespace {

using compiler::crypto_builtin_functions;
using compiler::find_crypto_builtin;
using compiler::is_crypto_builtin;
using compiler::library_functions;
using testing::Compiled;
using testing::matches_roles;

// "(bytes, bytes)->(bool)", as the VM writes a builtin's call fields.
std::string signature_text(const compiler::LibraryFunction& f) {
  // Generic because parameters and returns are both lists of pairs; only the second half, the
  // type, is printed. For sigverify the two lists join to "(bytes, bytes, bytes)->(bool)", and an
  // empty list gives "()".
  auto list = [](const auto& pairs) {
    std::string out = "(";
    for (std::size_t i = 0; i < pairs.size(); ++i) out += (i ? ", " : "") + pairs[i].second.text();
    return out + ")";
  };
  return list(f.parameters) + "->" + list(f.returns);
}

TEST(LibraryFunctions, PointersNamesAndFieldsAgreeWithTheVmLibrary) {
  // Maps the compiler's names to the VM's. The lookup below uses at(), which throws for a name
  // without a row, so a function added to the library needs a row here as well.
  const std::map<std::string, std::string> vm_name = {{"sha256", "SHA256"},
                                                      {"keccak", "Keccak256"},
                                                      {"blake2b", "BLAKE2b"},
                                                      {"sigverify", "SignatureVerify"}};
  const std::vector<volm::runtime::Builtin> library = volm::runtime::StandardLibrary();
  // The loop only starts from the compiler's functions, so this size check is what notices a VM
  // builtin that the compiler lacks.
  ASSERT_EQ(library_functions().size(), library.size());
  for (const compiler::LibraryFunction& f : library_functions()) {
    const volm::runtime::Builtin* builtin = nullptr;
    for (const auto& b : library) {
      // Functions are paired by pointer and not by name, since the pointer is what the emitted
      // LoadPtr carries.
      if (b.point == f.library_pointer) builtin = &b;
    }
    ASSERT_NE(builtin, nullptr) << f.name;
    EXPECT_EQ(builtin->name, vm_name.at(f.name));
    EXPECT_EQ(builtin->fields.Signature(), signature_text(f)) << f.name;
    std::vector<std::string> vm_inputs;
    for (const auto* field : builtin->fields.Inputs.Iter()) vm_inputs.push_back(field->Name);
    // Compares names in order as well as content: the position of a field is the slot its argument
    // is stored in.
    EXPECT_EQ(*find_crypto_builtin(f.name), vm_inputs) << f.name;
  }
}

TEST(LibraryFunctions, NamesMatchExactly) {
  for (const char* name : {"sha256", "keccak", "blake2b", "sigverify"}) {
    EXPECT_TRUE(is_crypto_builtin(name)) << name;
    ASSERT_NE(crypto_builtin_functions(name), nullptr);
    EXPECT_EQ(crypto_builtin_functions(name)->name, name);
  }
  // A prefix, a longer name, another case and the empty string are all rejected.
  for (const char* name : {"SHA256", "sha", "sha2566", "", "Keccak"}) EXPECT_FALSE(is_crypto_builtin(name)) << name;
  auto missing = find_crypto_builtin("sha");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(diagnostics::located_errors_text(missing.error()), "invalid function: sha is not a builtin function");
  EXPECT_EQ(*find_crypto_builtin("sigverify"), (std::vector<std::string>{"data", "signature", "pubkey"}));
}

TEST(LibraryCalls, EachDigestLoadsItsLibraryPointerAndReadsOneU256) {
  const struct {
    std::string name;
    std::string pointer;
  } digests[] = {{"sha256", "Constant(0)"}, {"keccak", "Constant(1)"}, {"blake2b", "Constant(2)"}};
  for (const auto& d : digests) {
    // The argument is named because the variable d doesn't have the parameter's name, data;
    // passing it unnamed would be refused.
    Compiled c("func f(d Bytes) -> (h U256):\n    yield h " + d.name + "(data: d)\n");
    ASSERT_EQ(c.error_text(), "") << d.name;
    const auto& code = c.code("//f");
    // A is the argument set and O the output set. The indexes used below follow this list: 0 is
    // Cargs, 3 LoadPtr, 4 CallB and 5 Getfld.
    EXPECT_TRUE(matches_roles(code, {"Cargs A", "Obtain D Address(0)", "Setfld A Slot(0) D", "LoadPtr P " + d.pointer,
                                     "CallB O P A", "Getfld H O Slot(0)", "Yield H Address(0)"}))
        << d.name;
    EXPECT_EQ(testing::reg(c.module, code[0].reg(0).id()).ty, CodegenType::callargs({CodegenType(TypeKind::Bytes)}));
    EXPECT_EQ(testing::reg(c.module, code[3].reg(0).id()).ty, CodegenType(TypeKind::Ptr));
    EXPECT_EQ(testing::reg(c.module, code[4].reg(0).id()).ty, CodegenType::callargs({CodegenType(TypeKind::U256)}));
    EXPECT_EQ(testing::reg(c.module, code[5].reg(0).id()).ty, CodegenType(TypeKind::U256));
    // The pointer is the library's own number: no module constant stands for it.
    EXPECT_TRUE(c.module.constants.empty()) << d.name;
    EXPECT_TRUE(c.function("//f").constants.empty()) << d.name;
  }
}

TEST(LibraryCalls, SigverifyFillsThreeFieldsInOrderAndGivesOneBool) {
  // The first argument may go unnamed because its variable is itself called data; s and k need the
  // parameter names.
  Compiled c(
      "func f(data Bytes, s Bytes, k Bytes) -> (ok Bool):\n"
      "    yield ok sigverify(data, signature: s, pubkey: k)\n");
  ASSERT_EQ(c.error_text(), "");
  const auto& code = c.code("//f");
  EXPECT_TRUE(
      matches_roles(code, {"Cargs A", "Obtain D Address(0)", "Obtain S Address(1)", "Obtain K Address(2)",
                           "Setfld A Slot(0) D", "Setfld A Slot(1) S", "Setfld A Slot(2) K", "LoadPtr P Constant(3)",
                           "CallB O P A", "Getfld R O Slot(0)", "Yield R Address(0)"}));
  const CodegenType bytes(TypeKind::Bytes);
  EXPECT_EQ(testing::reg(c.module, code[0].reg(0).id()).ty, CodegenType::callargs({bytes, bytes, bytes}));
  EXPECT_EQ(testing::reg(c.module, code[8].reg(0).id()).ty, CodegenType::callargs({CodegenType(TypeKind::Bool)}));
  EXPECT_EQ(testing::written(c.module, code, 9).ty, CodegenType(TypeKind::Bool));
}

TEST(LibraryCalls, ArgumentNamesAndCountAreCheckedAtTheCall) {
  // split returns two values, which the last case needs to make one argument yield two registers.
  const std::string head =
      "func split(v U64) -> (a Bytes, b Bytes):\n    pass\n"
      "func f(data Bytes, x Bytes, n U64) -> (h U256):\n    yield h ";
  // The call begins at column 13 of line 5.
  const struct {
    std::string call;
    std::string error;
  } cases[] = {
      {"sha256(data)", ""},
      {"sha256(data: x)", ""},
      // Any value may go unnamed but a variable of another name.
      {"sha256(x + data)", ""},
      {"sha256(x)", "invalid argument no argument name provided for argument data at position 0 at line 5 column 13"},
      {"sha256(d: x)", "invalid argument expected argument name data at position 0, called with d at line 5 column 13"},
      {"sha256(x, data)",
       "invalid argument builtin function sha256 requires 1 arguments, called with 2 at line 5 column 13"},
      {"sha256()", "invalid argument builtin function sha256 requires 1 arguments, called with 0 at line 5 column 13"},
      {"sigverify(x, s: data, pubkey: x)",
       "invalid argument no argument name provided for argument data at position 0; expected argument name "
       "signature at position 1, called with s at line 5 column 13"},
      {"sha256(data: n)",
       "invalid argument expected type 'bytes' for argument 'data', called with type 'u64' at line 5 column 26"},
      // One argument giving two registers fails the count at that argument.
      {"sha256(data: (a, b)<- split(v: n))",
       "invalid argument builtin function sha256 expects 1 arguments, 2 given at line 5 column 26"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Compiled(head + c.call + "\n").error_text(), c.error) << c.call;
  }
}

TEST(LibraryCalls, WithoutArgumentsTheCountErrorHasNoPlace) {
  Compiled c("func f():\n    pass\n");
  ASSERT_EQ(c.error_text(), "");
  // Calls the generator directly with no arguments, so the message is the inner check's "expects"
  // and not the "requires" seen for a compiled call. There is no argument whose place the error
  // could take.
  auto none = compiler::codegen_builtin_call({c.module, c.function("//f").id, "/", std::nullopt}, "keccak", {});
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(diagnostics::located_errors_text(none.error()),
            "invalid argument builtin function keccak expects 1 arguments, 0 given");
  // The name is looked up before the arguments are counted: with none given, md5 is still reported
  // as unknown.
  auto unknown = compiler::codegen_builtin_call({c.module, c.function("//f").id, "/", std::nullopt}, "md5", {});
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(diagnostics::located_errors_text(unknown.error()), "invalid function: md5 is not a builtin function");
}

}  // namespace
}  // namespace codegen
