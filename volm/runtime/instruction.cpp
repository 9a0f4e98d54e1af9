/*
 * Builds checked instructions, keeps lists of them as constant decoded programs, and turns those
 * lists into packed records and back. Reading sends each non-null record through Instruction::New,
 * then hands the finished list to the Instructions constructor, which makes the Program. The
 * accessors, comparison and writing go through that Program, which is const once made, so copies
 * can share it.
 */
#include "volm/runtime/instruction.h"

#include <algorithm>

#include "support/format.h"
#include "volm/runtime/program.h"
#include "zuna/decoder.h"
#include "zuna/encoder.h"
#include "zuna/wire.h"

namespace volm::runtime {

support::Result<Instruction> Instruction::New(opcode::OpCode op, std::span<const std::uint8_t> args,
                                              std::uint64_t line) {
  const opcode::OpcodeMetadata* m = opcode::Metadata(op);
  const auto byte = static_cast<std::uint8_t>(op);
  if (m == nullptr) return support::Failf("invalid opcode '{}' [line {}]", support::HexUint(byte), line);
  const auto want = static_cast<std::size_t>(m->args);
  if (args.size() < want) {
    return support::Failf("insufficient operands for '{}' [line {}]", support::HexUint(byte), line);
  }
  if (args.size() > want) return support::Failf("excess operands for '{}' [line {}]", support::HexUint(byte), line);
  Instruction ins;
  ins.op_ = op;
  ins.argc_ = static_cast<std::uint8_t>(want);
  // The count equals the table's by now, so the copy fits as long as no table entry exceeds
  // kMaxOperands. Bytes past the count stay zero, which equality relies on because it compares the
  // whole array.
  std::copy(args.begin(), args.end(), ins.args_.begin());
  return ins;
}

std::string Instruction::String() const {
  std::string out = opcode::String(op_);
  for (std::uint8_t b : Args()) {
    out += ' ';
    out += support::HexUint(b);
  }
  return out;
}

namespace {

// One program, made on first use, serves every empty list, so program_ is not null even after
// default construction.
const std::shared_ptr<const Program>& emptyProgram() {
  static const auto empty = std::make_shared<const Program>(std::vector<Instruction>{});
  return empty;
}

}  // namespace

Instructions::Instructions() : program_(emptyProgram()) {}
Instructions::Instructions(std::vector<Instruction> list)
    : program_(list.empty() ? emptyProgram() : std::make_shared<const Program>(std::move(list))) {}

std::size_t Instructions::Len() const { return program_->Len(); }
// The index is not checked: line must be below Len(). The reference points into the shared Program
// and lasts only while some holder keeps it.
const Instruction& Instructions::operator[](std::size_t line) const { return program_->List()[line]; }
const Instruction* Instructions::data() const { return program_->List().data(); }
std::vector<Instruction>::const_iterator Instructions::begin() const { return program_->List().begin(); }
std::vector<Instruction>::const_iterator Instructions::end() const { return program_->List().end(); }
std::size_t Instructions::Registers() const { return program_->Registers(); }

bool operator==(const Instructions& a, const Instructions& b) {
  // Copies share a program, so the pointer test settles them without walking the lists.
  return a.program_ == b.program_ || a.program_->List() == b.program_->List();
}

support::Status Instructions::Zunarize(zuna::Zunarizer& z) const {
  zuna::Zunarizer records;
  for (const Instruction& ins : program_->List()) {
    zuna::Zunarizer rec;
    rec.ZunarizeUint(static_cast<std::uint8_t>(ins.Op()));
    if (ins.Args().empty()) {
      rec.ZunarizeNull();
    } else {
      rec.ZunarizeBytes(ins.Args());
    }
    records.ZunarizePacked(rec);
  }
  z.ZunarizePacked(records);
  return {};
}

// Replaces the current list only once the whole pack has been read; an error on any record leaves
// it as it was.
support::Status Instructions::Dezunarize(zuna::Dezunarizer& d) {
  auto records = d.DezunarizePacked();
  if (!records) {
    if (records.error().Is(zuna::ErrNullPack)) {
      *this = Instructions();
      return {};
    }
    return std::unexpected(std::move(records.error()));
  }
  std::vector<Instruction> list;
  for (std::uint64_t line = 0; !records->Done(); ++line) {
    auto rec = records->DezunarizePacked();
    if (!rec) {
      if (!rec.error().Is(zuna::ErrNullPack)) return std::unexpected(std::move(rec.error()));
      list.emplace_back();  // an empty record: opcode 0 without operands
      continue;
    }
    std::uint64_t op = 0;
    support::Bytes args;
    // Missing fields keep their defaults, opcode 0 and no operands, and New then judges the pair.
    if (!rec->Done()) {
      auto v = rec->DezunarizeUint();
      if (!v) return std::unexpected(std::move(v.error()));
      op = *v;
    }
    if (!rec->Done()) {
      auto b = rec->DezunarizeBytes();
      if (!b) return std::unexpected(std::move(b.error()));
      if (*b) args = std::move(**b);
    }
    // Tested at full width, since narrowing to a byte would turn 0x102 into 0x2.
    if (op > 0xff) return support::Failf("invalid opcode '{}' [line {}]", support::HexUint(op), line);
    auto ins = Instruction::New(static_cast<opcode::OpCode>(op), args, line);
    if (!ins) return std::unexpected(std::move(ins.error()));
    list.push_back(*ins);
  }
  *this = Instructions(std::move(list));
  return {};
}

}  // namespace volm::runtime
