/*
 * Checks the frames behind exception traces, and the fuel counter. A frame prints as its scope,
 * name and point, followed by the instruction it was marked at, if there is one; the stack limits
 * the depth, marks its head and renders one line per frame, outermost first. MarkAndPushInRoom
 * joins the two steps of a call, marking the caller and pushing the callee, and does neither
 * without a head and room. The tank takes a charge whole or leaves its level alone.
 */
#include "volm/runtime/callstack.h"

#include <gtest/gtest.h>

#include "volm/runtime/fueltank.h"
#include "volm/runtime/program.h"

namespace volm::runtime {
namespace {

using opcode::OpCode;

// ADD on lines 0 and 5, TERM between: a mark read at the wrong line shows.
Program sixLines() {
  const Instruction add = *Instruction::New(OpCode::ADD, std::vector<std::uint8_t>{3, 1, 2});
  // A default Instruction prints as TERM, which the trace of the Inject test relies on.
  return Program({add, Instruction(), Instruction(), Instruction(), Instruction(), add});
}

TEST(CallframeTest, TraceLines) {
  const Program code = sixLines();

  Callframe routine("routine", "Get", 3);
  EXPECT_EQ(routine.String(), "routine.Get() [0x3]");
  // A mark is given as the program and a pointer into it; the index printed is the distance from
  // Ops(), here 5.
  routine.Mark(code, code.Ops() + 5);
  EXPECT_EQ(routine.String(), "routine.Get() [0x3] ... [0x5: ADD 0x3 0x1 0x2]");

  Callframe root("runtime", "root", 0);
  EXPECT_EQ(root.String(), "runtime.root()");
  root.Mark(code, code.Ops());
  EXPECT_EQ(root.String(), "runtime.root() ... [0x0: ADD 0x3 0x1 0x2]");

  EXPECT_EQ(Callframe("bool", "__bool__", 7).String(), "bool.__bool__() [0x7]");
  EXPECT_EQ(Callframe("builtin", "SHA256", 0).String(), "builtin.SHA256() [0x0]");
  // Only the pair runtime/root drops the point.
  EXPECT_EQ(Callframe("runtime", "other", 0).String(), "runtime.other() [0x0]");
}

TEST(CallstackTest, DepthLimitAndEmptyStack) {
  Callstack stack;
  EXPECT_EQ(stack.Head(), nullptr);
  stack.Pop();  // harmless
  EXPECT_TRUE(stack.Trace().empty());

  // The loop index becomes the point, so a trace line tells which frame it is: the last one is
  // 1023, or 0x3ff.
  for (std::size_t i = 0; i < Callstack::kMaxDepth; ++i) ASSERT_TRUE(stack.Push(Callframe("routine", "f", i)));
  EXPECT_FALSE(stack.Push(Callframe("routine", "refused", 9)));
  EXPECT_EQ(stack.Depth(), 1024u);
  EXPECT_EQ(stack.Head()->Point(), 1023u);
  const auto trace = stack.Trace();
  ASSERT_EQ(trace.size(), 1024u);
  EXPECT_EQ(trace.front(), "routine.f() [0x0]");
  EXPECT_EQ(trace.back(), "routine.f() [0x3ff]");

  // The limit is on the present depth and not on the number of pushes, so one pop makes room for
  // one frame.
  stack.Pop();
  EXPECT_TRUE(stack.Push(Callframe("routine", "g", 1)));
}

TEST(CallstackTest, InjectMarksOnlyTheHead) {
  const Program code = sixLines();
  Callstack stack;
  stack.Inject(code, code.Ops() + 1);  // no frame: nothing to mark
  stack.Push(Callframe("runtime", "root", 0));
  stack.Push(Callframe("routine", "f", 2));
  stack.Inject(code, code.Ops() + 4);
  EXPECT_EQ(stack.Trace(), (std::vector<std::string>{"runtime.root()", "routine.f() [0x2] ... [0x4: TERM]"}));
}

TEST(CallstackTest, MarkAndPushInRoomNeedsAHeadAndRoom) {
  const Program code = sixLines();
  const Callframe callee("routine", "g", 9);
  Callstack stack;
  EXPECT_FALSE(stack.MarkAndPushInRoom(code, code.Ops() + 5, callee));  // no frame to mark
  EXPECT_EQ(stack.Depth(), 0u);

  // Three frames, then two: room for one more without growing.
  for (int i = 0; i < 3; ++i) stack.Push(Callframe("routine", "f", 2));
  stack.Pop();
  ASSERT_TRUE(stack.MarkAndPushInRoom(code, code.Ops() + 5, callee));
  EXPECT_EQ(stack.Trace(), (std::vector<std::string>{"routine.f() [0x2]", "routine.f() [0x2] ... [0x5: ADD 0x3 0x1 0x2]",
                                                     "routine.g() [0x9]"}));

  while (stack.Depth() < Callstack::kMaxDepth) stack.Push(callee);
  EXPECT_FALSE(stack.MarkAndPushInRoom(code, code.Ops(), callee));
  EXPECT_EQ(stack.Depth(), Callstack::kMaxDepth);
  EXPECT_EQ(stack.Trace().back(), "routine.g() [0x9]") << "a refused push marks nothing";
}

TEST(FueltankTest, ChargesAllOrNothing) {
  Fueltank tank(10);
  EXPECT_FALSE(tank.Exhaust(11));
  EXPECT_EQ(tank.Level(), 10u);
  EXPECT_EQ(tank.Consumed(), 0u);
  EXPECT_TRUE(tank.Exhaust(0));
  EXPECT_TRUE(tank.Exhaust(10));
  EXPECT_EQ(tank.Level(), 0u);
  EXPECT_TRUE(tank.Exhaust(0));
  EXPECT_FALSE(tank.Exhaust(1));
  EXPECT_EQ(tank.Consumed(), 10u);

  Fueltank empty(0);
  EXPECT_TRUE(empty.Exhaust(0));
  EXPECT_FALSE(empty.Exhaust(1));

  Fueltank huge(UINT64_MAX);
  // Leaves a level of 1. The next charge must be compared with that level: adding 2 to the amount
  // consumed would wrap around to 0 and seem to fit.
  EXPECT_TRUE(huge.Exhaust(UINT64_MAX - 1));
  EXPECT_FALSE(huge.Exhaust(2));
  EXPECT_TRUE(huge.Exhaust(1));
}

}  // namespace
}  // namespace volm::runtime
