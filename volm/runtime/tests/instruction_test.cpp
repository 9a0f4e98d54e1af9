/*
 * Checks how instructions are built, printed, encoded and decoded, with most weight on input that
 * has to be refused. Valid instructions come from make, which goes through Instruction::New, while
 * encode and decode carry a list to zuna bytes and back. Malformed records cannot be made that
 * way, so records writes their bytes directly and gives the decoder what New would reject. Error
 * texts end in a line number: the caller's argument for New, the record's index for decoding.
 */
#include "volm/runtime/instruction.h"

#include <gtest/gtest.h>

#include "zuna/decoder.h"
#include "zuna/encoder.h"

namespace volm::runtime {
namespace {

using opcode::OpCode;

Instruction make(OpCode op, std::vector<std::uint8_t> args) {
  auto ins = Instruction::New(op, args);
  EXPECT_TRUE(ins.has_value()) << ins.error().Message();
  // A refused operand list fails the test above but does not end it, so a default instruction
  // takes its place.
  return ins.value_or(Instruction());
}

TEST(InstructionTest, TextForm) {
  struct Case {
    OpCode op;
    std::vector<std::uint8_t> args;
    std::string text;
  };
  const Case cases[] = {
      {OpCode::ADD, {3, 1, 2}, "ADD 0x3 0x1 0x2"},
      {OpCode::TERM, {}, "TERM"},
      {OpCode::LDPTR2, {0, 1, 0}, "LDPTR2 0x0 0x1 0x0"},
      {OpCode::PSAVE, {255, 16}, "PSAVE 0xff 0x10"},
  };
  // Operands print as lowercase hex without padding: 16 gives 0x10 and 0 gives 0x0.
  for (const Case& c : cases) EXPECT_EQ(make(c.op, c.args).String(), c.text);
}

TEST(InstructionTest, NewRefusesWhatTheTableDoesNotAllow) {
  struct Case {
    std::uint8_t op;
    std::vector<std::uint8_t> args;
    std::string error;
  };
  const Case cases[] = {
      {0x2b, {}, "invalid opcode '0x2b' [line 7]"},  // BMAKE: a name, no entry
      {0x07, {}, "invalid opcode '0x7' [line 7]"},
      {0x65, {1, 2}, "insufficient operands for '0x65' [line 7]"},
      {0x00, {1}, "excess operands for '0x0' [line 7]"},
  };
  for (const Case& c : cases) {
    // The cast lets undefined opcode bytes reach New, and the 7 must come back in the message.
    auto ins = Instruction::New(static_cast<OpCode>(c.op), c.args, 7);
    ASSERT_FALSE(ins.has_value());
    EXPECT_EQ(ins.error().Message(), c.error);
  }
}

support::Bytes encode(const Instructions& list) {
  zuna::Zunarizer z;
  EXPECT_TRUE(z.Zunarize(list).has_value());
  return z.Bytes();
}

support::Result<Instructions> decode(const support::Bytes& data) {
  Instructions list;
  if (auto st = zuna::Dezunarize(list, data); !st) return std::unexpected(st.error());
  return list;
}

TEST(InstructionTest, ZunaRoundTrip) {
  const Instructions list({make(OpCode::LDPTR1, {1, 9}), make(OpCode::DEST, {}), make(OpCode::ADD, {3, 1, 2}),
                           make(OpCode::TERM, {})});
  auto back = decode(encode(list));
  ASSERT_TRUE(back.has_value()) << back.error().Message();
  EXPECT_EQ(*back, list);
  auto none = decode(encode(Instructions()));
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->Len(), 0u);
}

// Records are written by hand here: stored logic files are outside input.
support::Bytes records(std::initializer_list<std::pair<std::uint64_t, std::optional<support::Bytes>>> recs,
                       bool nullRecord = false) {
  zuna::Zunarizer list;
  // The null record goes in first and takes index 0, which moves the listed records up by one.
  if (nullRecord) list.ZunarizeNull();
  for (const auto& [op, args] : recs) {
    zuna::Zunarizer rec;
    rec.ZunarizeUint(op);
    if (args) {
      rec.ZunarizeBytes(*args);
    } else {
      rec.ZunarizeNull();
    }
    list.ZunarizePacked(rec);
  }
  // The list is itself a single element of an outer pack.
  zuna::Zunarizer top;
  top.ZunarizePacked(list);
  return top.Bytes();
}

TEST(InstructionTest, DecodingChecksEveryRecord) {
  auto ok = decode(records({{0x02, support::Bytes{4}}}, /*nullRecord=*/true));
  ASSERT_TRUE(ok.has_value()) << ok.error().Message();
  ASSERT_EQ(ok->Len(), 2u);
  EXPECT_EQ((*ok)[0].Op(), OpCode::TERM);  // a null record is an empty one
  EXPECT_EQ((*ok)[1].String(), "JUMP 0x4");

  struct Case {
    support::Bytes data;
    std::string error;
  };
  const Case cases[] = {
      {records({{0x00, std::nullopt}, {0x65, support::Bytes{1, 2}}}), "insufficient operands for '0x65' [line 1]"},
      {records({{0x02, std::nullopt}}), "insufficient operands for '0x2' [line 0]"},
      {records({{0x42, std::nullopt}}), "invalid opcode '0x42' [line 0]"},
      {records({{0x165, support::Bytes{1, 2, 3}}}), "invalid opcode '0x165' [line 0]"},
  };
  for (const Case& c : cases) {
    auto r = decode(c.data);
    ASSERT_FALSE(r.has_value()) << c.error;
    EXPECT_EQ(r.error().Message(), c.error);
  }
}

}  // namespace
}  // namespace volm::runtime
