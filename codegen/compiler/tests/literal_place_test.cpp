#include "codegen/compiler/literal_place.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/compiler/driver.h"
#include "parser/parse.h"

namespace codegen::compiler {
namespace {

// The module `m.mirel` compiled: "compiled", or its errors as printed.
// An endpoint at its end keeps a module of declarations alone whole.
std::string compiled(const std::string& body) {
  auto file = parser::parse_program("mirel M\n\n" + body + "\nendpoint invokable Ping():\n    pass\n");
  if (!file) return "does not parse: " + diagnostics::parse_error_text(file.error());
  file->file_name = "m.mirel";
  std::vector<parser::ParsedFile> files;
  files.push_back(std::move(*file));
  auto out = compile_module(files);
  if (out) return "compiled";
  return diagnostics::located_errors_text(out.error());
}

constexpr const char* kClasses =
    "class P:\n"
    "    field w U256\n"
    "\n"
    "state persistent:\n"
    "    si I64\n"
    "    sc U64\n"
    "\n"
    "endpoint deployer Init!():\n"
    "    pass\n"
    "\n";

// Each number literal takes the type of its place or of the other operand.
TEST(LiteralPlace, EveryPlaceGivesItsType) {
  const char* bodies[] = {
      // beside an operand, on either side, every operator, in a comparison
      "endpoint invokable F(a I64) -> (r I64):\n    var y = a + 2\n    yield r y\n",
      "endpoint invokable F(a I64) -> (r I64):\n    var y = 2 - a\n    yield r y\n",
      "endpoint invokable F(c U256) -> (r U256):\n    var y = (c % 7) | (3 & c) ^ (c / 2) * 5\n    yield r y\n",
      "endpoint invokable F(j I256) -> (r Bool):\n    yield r (j * -3) < -8\n",
      "endpoint invokable F(a I64) -> (r Bool):\n    yield r (a + 1) > 3\n",
      "endpoint invokable F(a I64) -> (r I64):\n    var y = (1 + 2) * a\n    yield r y\n",
      // an f-string part, a conversion's argument
      "endpoint invokable F(a I64) -> (r String):\n    yield r f\"{a + 2}\"\n",
      "endpoint invokable F(m I64) -> (r U64):\n    yield r U64(m + 2)\n",
      // the targets of a multiple assignment, a one-line mutate
      "endpoint invokable F() -> (r I64):\n    var z I64\n    var y U64\n    z, y = 6, 5\n    yield r z\n",
      "endpoint invokable F() -> (r U256):\n    var p P\n    var y U64\n    p.w, y = 4, 5\n    yield r p.w\n",
      "endpoint invokable F!():\n    mutate -6, 7 -> M.State.si, M.State.sc\n",
      // array literals
      "endpoint invokable F() -> (r []I64):\n    yield r []I64{1, 2}\n",
      "endpoint invokable F() -> (r [2]I64):\n    yield r [2]I64{1, -2}\n",
      "endpoint invokable F() -> (r []I256):\n    yield r []I256{-1, 2}\n",
      "endpoint invokable F() -> (r []U256):\n    yield r []U256{7}\n",
  };
  for (const char* body : bodies) EXPECT_EQ(compiled(std::string(kClasses) + body), "compiled") << body;
}

// A mistake the lab would only meet at run time, or could not load, is
// refused with its place.
TEST(LiteralPlace, RefusedAtCompileTimeWithTheirPlaces) {
  const struct {
    const char* body;
    const char* error;
  } cases[] = {
      {"endpoint invokable F() -> (r I64):\n    var z I64 = 18446744073709551615\n",
       "m.mirel: type mismatc: expected type i64, passed u64 at line 4 column 17"},
      {"endpoint invokable F() -> (r I64):\n    var z I64 = -9223372036854775809\n",
       "m.mirel: type mismatc: expected type i64, passed u64 at line 4 column 18"},
      {"endpoint invokable F(a I64) -> (r I64):\n    yield r a + 18446744073709551615\n",
       "m.mirel: type mismatc: expected type i64, passed u64 at line 4 column 17"},
      // an augmented assignment as its plain form
      {"class A:\n    field debt U256\n\nendpoint invokable F(amount U64) -> (r U256):\n"
       "    var a = A{}\n    a.debt += amount\n    yield r a.debt\n",
       "m.mirel: type mismatc: expected type u256, passed u64 at line 8 column 5"},
      {"endpoint invokable F(x I64, y U64) -> (r I64):\n    x %= y\n    yield r x\n",
       "m.mirel: type mismatc: expected type i64, passed u64 at line 4 column 5"},
      // an f-string part's error at the f-string
      {"endpoint invokable F(m Map[String]U64) -> (r String):\n    yield r f\"n: {m[k]}\"\n",
       "m.mirel: variable not found: k at line 4 column 13"},
      // what the lab cannot load
      {"endpoint invokable F() -> (r U64):\n    var big [1048577]Bool\n    yield r 1\n",
       "m.mirel: invalid type: [1048577]bool: array size 1048577 exceeds the limit of 1048576 elements at line 4 "
       "column 5"},
      {"state persistent:\n    grid [2000000]U64\n\nendpoint deployer Init!():\n    pass\n",
       "m.mirel: invalid type: [2000000]u64: array size 2000000 exceeds the limit of 1048576 elements at line 4 "
       "column 5"},
      {"class C:\n    field big [1048577]Bool\n",
       "m.mirel: invalid type: [1048577]bool: array size 1048577 exceeds the limit of 1048576 elements at line 4 "
       "column 5"},
  };
  for (const auto& c : cases) EXPECT_EQ(compiled(c.body), c.error) << c.body;
}

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int k = 0; k < times; ++k) out += text;
  return out;
}

// Arrays, maps and classes that the lab decodes at most 64 levels deep.
TEST(LiteralPlace, TypesNestedDeeperThanTheLabLoads) {
  const std::string deep = "endpoint invokable F() -> (r U64):\n    var x " + repeated("[]", 65) + "U64\n    yield r 1\n";
  EXPECT_EQ(compiled(deep),
            "m.mirel: invalid type: " + repeated("[]", 65) +
                "u64 is nested 65 levels deep: datatype nested more than 64 levels deep at line 4 column 5");
  const std::string fits = "endpoint invokable F() -> (r U64):\n    var x " + repeated("[]", 64) + "U64\n    yield r 1\n";
  EXPECT_EQ(compiled(fits), "compiled");

  // A chain of classes, each holding the next (or an array of it): the
  // first class is as deep as the chain.
  const auto chain = [](int count, const std::string& holder) {
    std::string out;
    for (int k = 1; k <= count; ++k) {
      out += "class C" + std::to_string(k) + ":\n    field " +
             (k < count ? "c " + holder + "C" + std::to_string(k + 1) : std::string("n U64")) + "\n\n";
    }
    return out;
  };
  EXPECT_EQ(compiled(chain(64, "")), "compiled");
  EXPECT_EQ(compiled(chain(65, "")),
            "m.mirel: class error: class C1 is nested 65 levels deep: datatype nested more than 64 levels deep at "
            "line 3 column 1");
  EXPECT_EQ(compiled(chain(32, "[]")), "compiled");
  EXPECT_EQ(compiled(chain(34, "[]")).substr(0, 92),
            "m.mirel: class error: class C1 is nested 67 levels deep: datatype nested more than 64 levels");
}

// A field set of the lab holds 255 fields; a method's receiver is one.
TEST(LiteralPlace, FieldListsPastTheLabsLimit) {
  const auto list = [](const std::string& prefix, int count) {
    std::string out;
    for (int k = 0; k < count; ++k) out += (k == 0 ? "" : ", ") + prefix + std::to_string(k) + " U64";
    return out;
  };
  EXPECT_EQ(compiled("endpoint invokable F(" + list("a", 255) + "):\n    pass\n"), "compiled");
  EXPECT_EQ(compiled("endpoint invokable F(" + list("a", 256) + "):\n    pass\n"),
            "m.mirel: too many fields in F: 256 (the lab loads at most 255) at line 3 column 1");
  EXPECT_EQ(compiled("endpoint invokable F() -> (" + list("o", 256) + "):\n    pass\n"),
            "m.mirel: too many fields in F: 256 (the lab loads at most 255) at line 3 column 1");
  EXPECT_EQ(compiled("class C:\n    field n U64\n    method m(self, " + list("a", 255) + "):\n        pass\n"),
            "m.mirel: too many fields in m: 256 (the lab loads at most 255) at line 5 column 5");
  std::string state = "state persistent:\n";
  for (int k = 0; k < 256; ++k) state += "    f" + std::to_string(k) + " U64\n";
  EXPECT_EQ(compiled(state + "\nendpoint deployer Init!():\n    pass\n"),
            "m.mirel: too many fields in State persistent: 256 (the lab loads at most 255) at line 3 column 1");
}

}  // namespace
}  // namespace codegen::compiler
