/*
 * Compiles functions with if statements and for loops and compares their instructions with role
 * patterns, either whole or cut down by flow to the branching ones. A loop is laid out as start
 * label, exit test, body, continue label, increment, jump back and end label, and break and
 * continue are jumps to the end and continue labels. Copies of a register onto itself after a
 * branch or loop belong to the expected code: they stand for variables live across it. Refusals
 * are checked by their error text, and some also by the code left behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "codegen/compiler/tests/body_fixture.h"

namespace codegen {
namespace {

using namespace codegen::testing;
using Lines = std::vector<std::string>;

// The instructions that make the control flow: labels, jumps, the pointer
// loads of labels and the index increments.
std::vector<CodegenInstruction> flow(const std::vector<CodegenInstruction>& code) {
  // Keeps the order of the code. A register whose writer is dropped, such as the condition of a
  // Jumpi, first shows up in a pattern where it is used.
  std::vector<CodegenInstruction> out;
  for (const CodegenInstruction& instruction : code) {
    switch (instruction.kind()) {
      case InstructionKind::Dest:
      case InstructionKind::Jump:
      case InstructionKind::Jumpi:
      // Loads of types and constants pass as well as loads of labels, so a body that has them
      // would need them in its pattern.
      case InstructionKind::LoadPtr:
      case InstructionKind::Incr: out.push_back(instruction); break;
      default: break;
    }
  }
  return out;
}

// The instruction must carry a label, as a Dest does, since the result of label() is dereferenced
// directly.
LabelId dest_label(const CodegenInstruction& dest) { return *dest.label(); }

// The condition is negated so that Jumpi skips the branch when it is false. With an else, the
// first branch ends in a jump to the end label, or it would run on into the else code. A variable
// that already holds a register is not obtained again: the second case emits a in its else branch
// without another Obtain.
TEST(IfStatement, BranchesAndTheCopiesOfVariablesLiveAcrossThem) {
  const struct {
    std::string body;
    Lines code;
  } cases[] = {
      // n held a register before the if and a got one for the condition;
      // k first gets one inside the branch, which ends with it.
      {"func f(a Bool, n U64, k U64):\n    emit n\n    if a:\n        emit k\n",
       {"Obtain n Address(1)", "Emit n", "Obtain a Address(0)", "Not c a", "LoadPtr p Label(end)", "Jumpi p c",
        "Obtain k Address(2)", "Emit k", "Dest end", "Copy a a", "Copy n n"}},
      {"func f(a Bool, n U64):\n    if a:\n        emit n\n    else:\n        emit a\n",
       {"Obtain a Address(0)", "Not c a", "LoadPtr p Label(else)", "Jumpi p c", "Obtain n Address(1)", "Emit n",
        "LoadPtr p Label(end)", "Jump p", "Dest else", "Emit a", "Dest end", "Copy a a"}},
      // An else-if chain nests a whole if in the else branch.
      {"func f(a Bool, b Bool):\n    if a:\n        pass\n    else if b:\n        pass\n",
       {"Obtain a Address(0)", "Not c a", "LoadPtr p Label(else)", "Jumpi p c", "LoadPtr p Label(end)", "Jump p",
        "Dest else", "Obtain b Address(1)", "Not d b", "LoadPtr q Label(inner)", "Jumpi q d", "Dest inner", "Copy a a",
        "Copy b b", "Dest end", "Copy a a"}},
  };
  for (const auto& c : cases) {
    Compiled compiled(c.body);
    // Stops the whole test at the first body that does not compile, so the cases after it are not
    // tried.
    ASSERT_EQ(compiled.error_text(), "") << c.body;
    EXPECT_TRUE(matches_roles(compiled.code("//f"), c.code)) << c.body;
  }
}

TEST(IfStatement, AContainerReturnValueIsMadeBeforeTheBranchThatFillsIt) {
  // A path that skips the branch yields it empty, never unmade.
  Compiled c("func f(a Bool, k U64) -> (m Map[U64]U64):\n    if a:\n        m[k] = 1\n");
  ASSERT_EQ(c.error_text(), "");
  // The value 1 is built with Pmake and Incr rather than loaded from a constant, and it is ready
  // before the key k is obtained. The Yield at the end comes without a yield statement in the
  // source. Only a and m are copied, because k first gets its register inside the branch.
  EXPECT_TRUE(
      matches_roles(c.code("//f"), {"LoadPtr t TypeDef(0)", "Make m t", "Obtain a Address(0)", "Not c a",
                                    "LoadPtr p Label(end)", "Jumpi p c", "Pmake one", "Incr one", "Obtain k Address(1)",
                                    "Setidx m k one", "Dest end", "Copy a a", "Copy m m", "Yield m Address(0)"}));
}

TEST(IfStatement, ABranchEndingInBreakNeedsNoJumpOverTheElseBranch) {
  Compiled c(
      "func f(a Bool, xs []U64):\n    for i in xs:\n        if a:\n            break\n        else:\n"
      "            emit a\n");
  ASSERT_EQ(c.error_text(), "");
  // After the jump of the break comes Dest else directly. A branch that ran to its end would have
  // a load of the endif label and a second Jump between them. The break shares Label(end) with the
  // loop's own exit test.
  EXPECT_TRUE(matches_roles(
      flow(c.code("//f")),
      {"Dest start", "LoadPtr P Label(end)", "Jumpi P k", "LoadPtr p Label(else)", "Jumpi p n", "LoadPtr b Label(end)",
       "Jump b", "Dest else", "Dest endif", "Dest next", "Incr i", "LoadPtr P Label(start)", "Jump P", "Dest end"}));
}

TEST(IfStatement, Refusals) {
  const struct {
    std::string body;
    std::string error;
    // What the function still holds after the failure.
    Lines code;
  } cases[] = {
      // Nothing follows the condition's own code.
      {"func f(n U64):\n    if n:\n        emit n\n",
       "invalid type: If condition is not boolean: u64 at line 3 column 8",
       {"Obtain n Address(0)"}},
      // Every failing statement of the body, in order, and no else branch.
      {"func f(a Bool):\n    if a:\n        yield a 1\n        emit q\n    else:\n        emit a\n",
       "invalid target: Yield can only set value of a return variable, not a at line 4 column 17\n"
       "variable not found: q at line 5 column 14",
       {"Obtain a Address(0)", "Not c a", "LoadPtr p Label(else)", "Jumpi p c"}},
  };
  for (const auto& c : cases) {
    Compiled compiled(c.body);
    EXPECT_EQ(compiled.error_text(), c.error) << c.body;
    // Compared although compiling failed: the instructions emitted before the error stay in the
    // function.
    EXPECT_TRUE(matches_roles(compiled.code("//f"), c.code)) << c.body;
  }
}

// The length is read once, before the start label, and the test runs before the element is read.
// With two elements the index passes the test at 0 and 1, and at 2 Lt is false, so Not makes Jumpi
// leave. An empty array leaves at the first test without a Getidx.
TEST(ForLoop, TwoTargetsWalkACopyOfTheArrayByIndexAndElement) {
  Compiled c("func f(xs []U64):\n    for i, x in xs:\n        emit x\n");
  ASSERT_EQ(c.error_text(), "");
  const auto& code = c.code("//f");
  EXPECT_TRUE(matches_roles(
      code, {"Obtain X Address(0)", "Copy C X", "Pmake I", "Sizeof L C", "Dest start", "Lt K I L", "Not K K",
             "LoadPtr P Label(end)", "Jumpi P K", "Getidx E C I", "Emit E", "Dest next", "Incr I",
             "LoadPtr P Label(start)", "Jump P", "Dest end", "Copy L L", "Copy C C", "Copy E E", "Copy I I", "Copy X X",
             // The variables seen in the body: xs, then the loop's own.
             "Copy X X", "Copy I I", "Copy E E"}));
  // Guards the fixed positions used below: 1 is the copy of the array, 4 Dest start, 9 Getidx, 11
  // Dest next and 15 Dest end.
  ASSERT_EQ(code.size(), 24u);
  // Made in this order: start, end, continue.
  EXPECT_LT(dest_label(code[4]), dest_label(code[15]));
  // The end label is made before the continue label although it is placed after it: the exit test
  // ahead of the body already needs it.
  EXPECT_LT(dest_label(code[15]), dest_label(code[11]));
  // Patterns do not give the types of registers, so the copy and the element are looked up by the
  // instruction that writes them.
  EXPECT_EQ(written(c.module, code, 1).ty.text(), "[]u64");
  EXPECT_EQ(written(c.module, code, 9).ty.text(), "u64");
}

// The array is still copied and measured, but there is no Getidx. Without it and the two copies of
// the element, 21 instructions remain of the 24 above.
TEST(ForLoop, OneTargetIsTheIndexAlone) {
  Compiled c("func f(xs []U64):\n    for i in xs:\n        emit i\n");
  ASSERT_EQ(c.error_text(), "");
  EXPECT_TRUE(matches_roles(c.code("//f"), {"Obtain X Address(0)",
                                            "Copy C X",
                                            "Pmake I",
                                            "Sizeof L C",
                                            "Dest start",
                                            "Lt K I L",
                                            "Not K K",
                                            "LoadPtr P Label(end)",
                                            "Jumpi P K",
                                            "Emit I",
                                            "Dest next",
                                            "Incr I",
                                            "LoadPtr P Label(start)",
                                            "Jump P",
                                            "Dest end",
                                            "Copy L L",
                                            "Copy C C",
                                            "Copy I I",
                                            "Copy X X",
                                            "Copy X X",
                                            "Copy I I"}));
}

TEST(ForLoop, AContainerReturnValueIsMadeOnceBeforeTheLoop) {
  // Made inside, it would be emptied again on every round.
  Compiled c("func f(xs []U64) -> (m Map[U64]U64):\n    for i, x in xs:\n        m[x] = i\n");
  ASSERT_EQ(c.error_text(), "");
  const auto& code = c.code("//f");
  // Makes the reads of code[0] and code[1] below valid.
  ASSERT_GT(code.size(), 2u);
  EXPECT_TRUE(matches_roles({code[0], code[1]}, {"LoadPtr t TypeDef(0)", "Make m t"}));
  // Counted over the whole function, so this rules out a second Make inside the loop as well as
  // one for a separate return value at the end.
  EXPECT_EQ(std::ranges::count(code, InstructionKind::Make, &CodegenInstruction::kind), 1);
  // The map is handed out after the loop, when every round has stored its entry.
  EXPECT_EQ(code.back().kind(), InstructionKind::Yield);
}

// A target must be a name not yet declared in any enclosing scope, be it an argument, an outer
// loop's variable or the other target: in "i, i" the index takes the name first, so the element is
// refused. Name errors are placed at the statement, while a wrong number of targets or a value
// that is no array is placed at the expression after "in".
TEST(ForLoop, LoopVariableNames) {
  const std::string head = "func f(n U64, xs []U64):\n";
  const struct {
    std::string body;
    std::string error;
  } cases[] = {
      {"    for i, x, y in xs:\n        pass\n",
       "invalid target: For loop needs 2 targets: index and element, not 3 at line 3 column 20"},
      {"    for i in n:\n        pass\n",
       "invalid type: For loop is only allowed over arrays, not over u64 at line 3 column 14"},
      {"    for n in xs:\n        pass\n",
       "invalid target: Index variable 'n' is already declared, use some undeclared name for index variable "
       "at line 3 column 5"},
      {"    for i, i in xs:\n        pass\n",
       "invalid target: Element variable 'i' is already declared, use some undeclared name for element variable "
       "at line 3 column 5"},
      {"    for i in xs:\n        for i in xs:\n            pass\n",
       "invalid target: Index variable 'i' is already declared, use some undeclared name for index variable "
       "at line 4 column 9"},
      // Loops one after the other may reuse the names: the first one's are
      // gone with its block.
      {"    for i, x in xs:\n        pass\n    for i, x in xs:\n        emit x\n    emit n\n", ""},
  };
  // An empty error text means that the loops compile.
  for (const auto& c : cases) EXPECT_EQ(Compiled(head + c.body).error_text(), c.error) << c.body;
}

TEST(ForLoop, AFailingBodyReportsEveryErrorAndGetsNoTail) {
  Compiled c("func f(xs []U64):\n    for i in xs:\n        emit q\n        emit r\n");
  EXPECT_EQ(c.error_text(), "variable not found: q at line 4 column 14\nvariable not found: r at line 5 column 14");
  // Incr and Jump belong to the part after the body, so their absence shows that the tail was left
  // out. Jumpi is not looked for, since the exit test comes before the body.
  for (const CodegenInstruction& instruction : c.code("//f")) {
    EXPECT_NE(instruction.kind(), InstructionKind::Incr);
    EXPECT_NE(instruction.kind(), InstructionKind::Jump);
  }
}

TEST(ForLoop, BreakAndContinueLeaveTheInnermostLoop) {
  Compiled c(
      "func f(a Bool, xs []U64):\n    for i in xs:\n        for j in xs:\n            if a:\n"
      "                continue\n        if a:\n            break\n");
  ASSERT_EQ(c.error_text(), "");
  // The continue goes to inext, just before Incr j; a jump straight to the start label would leave
  // j unchanged and repeat the same round. The break stands after Dest ie, so the inner loop is
  // over and it goes to oe, the end of the outer one. Both stand inside an if, whose own end label
  // follows the jump.
  EXPECT_TRUE(matches_roles(flow(c.code("//f")), {"Dest os",
                                                  "LoadPtr P Label(oe)",
                                                  "Jumpi P k",
                                                  "Dest is",
                                                  "LoadPtr Q Label(ie)",
                                                  "Jumpi Q l",
                                                  "LoadPtr p Label(if1)",
                                                  "Jumpi p m",
                                                  "LoadPtr c Label(inext)",
                                                  "Jump c",
                                                  "Dest if1",
                                                  "Dest inext",
                                                  "Incr j",
                                                  "LoadPtr Q Label(is)",
                                                  "Jump Q",
                                                  "Dest ie",
                                                  "LoadPtr q Label(if2)",
                                                  "Jumpi q n",
                                                  "LoadPtr b Label(oe)",
                                                  "Jump b",
                                                  "Dest if2",
                                                  "Dest onext",
                                                  "Incr i",
                                                  "LoadPtr P Label(os)",
                                                  "Jump P",
                                                  "Dest oe"}));
}

// An if does not count as a block that can be left: the continue inside one is refused just like
// the bare break, each at its own statement.
TEST(ForLoop, BreakAndContinueOutsideALoop) {
  const struct {
    std::string body;
    std::string error;
  } cases[] = {
      {"func f():\n    break\n", "control statement used outside of block: break at line 3 column 5"},
      {"func f(a Bool):\n    if a:\n        continue\n",
       "control statement used outside of block: continue at line 4 column 9"},
  };
  for (const auto& c : cases) EXPECT_EQ(Compiled(c.body).error_text(), c.error) << c.body;
}

}  // namespace
}  // namespace codegen
