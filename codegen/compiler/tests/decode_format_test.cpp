/*
 * Compiles functions that yield a dezunarize call or a formatted string and checks the
 * instructions, or the error when the input is refused. Decoding first prepares a target register
 * according to the type and then runs Deserial on it. A formatted string gathers its chunks in one
 * accumulator register through Join, so the cases turn on which register may be written: one that
 * holds a variable has to be left as it was.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/compiler/tests/body_fixture.h"

namespace codegen {
namespace {

using namespace codegen::testing;
using Lines = std::vector<std::string>;

// args, type and value fill the source of one function f, and code is the pattern its instructions
// have to match.
struct Case {
  std::string args;
  std::string type;
  std::string value;
  Lines code;
};

// A number's target comes from Pmake and a map's from Make with its type. Both are ready before
// the data is obtained, while the class target is a copy of the data and so has to come after it.
TEST(Dezunarize, TheTargetIsMadeLikeAFreshValueThenDecoded) {
  const Case cases[] = {
      {"data Bytes",
       "U64",
       "dezunarize(U64, data)",
       {"Pmake r", "Obtain data Address(0)", "Deserial r data", "Yield r Address(0)"}},
      {"data Bytes",
       "Map[String]U64",
       "dezunarize(Map[String]U64, data)",
       {"LoadPtr t TypeDef(0)", "Make r t", "Obtain data Address(0)", "Deserial r data", "LoadPtr y TypeDef(0)",
        "Make out y", "Copy out r", "Yield out Address(0)"}},
      {"data Bytes",
       "Point",
       "dezunarize(Point, data)",
       // Deserial reads its target's type: a class's target holds the bytes.
       {"Obtain data Address(0)", "Copy r data", "Deserial r data", "Yield r Address(0)"}},
  };
  for (const Case& c : cases) {
    // The class is declared in front of every case, also those that do not use it, so that one
    // source text serves them all.
    Compiled compiled("class Point:\n    field x U64\n\nfunc f(" + c.args + ") -> (r " + c.type + "):\n    yield r " +
                      c.value + "\n");
    ASSERT_EQ(compiled.error_text(), "") << c.value;
    EXPECT_TRUE(matches_roles(compiled.code("//f"), c.code)) << c.value;
  }
}

// A literal 5 is a u64 and is refused at its own place, column 29. The unknown type is reported at
// the second argument, column 30, not at the name Nope.
TEST(Dezunarize, OnlyBytesDecodeIntoAKnownType) {
  const struct {
    std::string body;
    std::string error;
  } cases[] = {
      {"func f() -> (r U64):\n    yield r dezunarize(U64, 5)\n",
       "invalid type: only Bytes can be dezunarized, not u64 at line 3 column 29"},
      {"func f(data Bytes) -> (r U64):\n    yield r dezunarize(Nope, data)\n",
       "invalid type: Nope at line 3 column 30"},
  };
  for (const auto& c : cases) EXPECT_EQ(Compiled(c.body).error_text(), c.error) << c.body;
}

// Join writes into its first operand. A string variable that opens the text is therefore copied
// first, and a number variable is converted into another register. In "{n + n}.{n * n}" the sum
// and the product have registers of their own, so Str writes each back in place before it is
// joined.
TEST(FormattedStrings, ChunksAreJoinedAsText) {
  const Case cases[] = {
      {"", "String", "f\"\"", {"Pmake r", "Yield r Address(0)"}},
      // The text constant's register is the accumulator; n is converted
      // into a fresh register.
      {"n U64",
       "String",
       "f\"total: {n}\"",
       {"LoadPtr p Constant(0)", "Const s p", "Obtain n Address(0)", "Str t n", "Join s s t", "Yield s Address(0)"}},
      {"name String",
       "String",
       "f\"{name} x\"",
       {"Obtain name Address(0)", "Copy s name", "LoadPtr p Constant(0)", "Const t p", "Join s s t",
        "Yield s Address(0)"}},
      {"name U64",
       "String",
       "f\"{name} x\"",
       {"Obtain name Address(0)", "Str s name", "LoadPtr p Constant(0)", "Const t p", "Join s s t",
        "Yield s Address(0)"}},
      // A value that no variable holds is converted in place.
      {"n U64",
       "String",
       "f\"{n + n}.{n * n}\"",
       {"Obtain n Address(0)", "Add s n n", "Str s s", "LoadPtr p Constant(0)", "Const t p", "Join s s t", "Mul m n n",
        "Str m m", "Join s s m", "Yield s Address(0)"}},
      // A chunk that is no name but whose register holds a variable is not
      // written either.
      {"n U64, t String",
       "String",
       "f\"{+n}{+t}\"",
       {"Obtain n Address(0)", "Str s n", "Obtain t Address(1)", "Join s s t", "Yield s Address(0)"}},
      {"t String",
       "String",
       "f\"{+t}!\"",
       {"Obtain t Address(0)", "Copy s t", "LoadPtr p Constant(0)", "Const x p", "Join s s x", "Yield s Address(0)"}},
  };
  for (const Case& c : cases) {
    Compiled compiled("func f(" + c.args + ") -> (r " + c.type + "):\n    yield r " + c.value + "\n");
    ASSERT_EQ(compiled.error_text(), "") << c.value;
    const auto& code = compiled.code("//f");
    EXPECT_TRUE(matches_roles(code, c.code)) << c.value;
    // The patterns show registers but not their types. After a Str in place the register must
    // count as a string, no longer as the number it held.
    for (const CodegenInstruction& i : code) {
      if (i.kind() == InstructionKind::Yield) {
        EXPECT_EQ(register_by_id(compiled.module.registers, i.reg(0).id()).ty.text(), "string") << c.value;
      }
    }
  }
}

TEST(FormattedStrings, EveryChunkGivesOneValue) {
  const char* const split = "func split(v U64) -> (a U64, b U64):\n    yield a v\n    yield b v\n";
  // The failing chunk comes first in one case and after some text in the other, so both starting
  // the string and adding to it are covered.
  const struct {
    std::string value;
    std::string error;
  } cases[] = {
      // A chunk's expression is placed from the start of its own text, so
      // its errors are given the place of the whole string.
      {"f\"{(a, b)<- split(v: 1)}!\"",
       "invalid function: only expressions that return 1 output are allowed at line 6 column 13"},
      {"f\"x: {(a, b)<- split(v: 1)}\"",
       "invalid function: only expressions that return 1 output are allowed at line 6 column 13"},
  };
  for (const auto& c : cases) {
    Compiled compiled(std::string(split) + "func f() -> (r String):\n    yield r " + c.value + "\n");
    EXPECT_EQ(compiled.error_text(), c.error) << c.value;
  }
}

}  // namespace
}  // namespace codegen
