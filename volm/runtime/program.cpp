#include "volm/runtime/program.h"

#include <algorithm>
#include <string_view>

#include "volm/runtime/handlers.h"

namespace volm::runtime {

const Op kRaised{.kind = Kind::Raised};
const Op kJumped{.kind = Kind::Jumped};
const Op kHalted{.kind = Kind::Halt};
const Op kCall{.kind = Kind::Called};

Op Op::Of(opcode::OpCode code, std::span<const std::uint8_t> args) {
  Op op;
  op.kind = KindOf(code);
  op.fuel = opcode::Fuel(code);
  const opcode::OpcodeMetadata* m = opcode::Metadata(code);
  if (m != nullptr && m->charging == opcode::Charging::After) op.flags |= kAfter;
  if (m != nullptr && m->charging == opcode::Charging::Last) op.flags |= kLast;
  if (m != nullptr && m->charging == opcode::Charging::Head) op.flags |= kHead;
  if (m != nullptr && m->asmexpr == "$H" && !args.empty()) {
    // LDPTRn: the destination, then n bytes of the pointer, big-endian.
    op.a = args[0];
    for (std::uint8_t b : args.subspan(1)) op.imm = (op.imm << 8) | b;
    return op;
  }
  std::uint8_t* const slots[] = {&op.a, &op.b, &op.c, &op.d};
  for (std::size_t i = 0; i < args.size() && i < std::size(slots); ++i) *slots[i] = args[i];
  switch (op.kind) {
    case Kind::LT:
    case Kind::GT:
    case Kind::EQ:
    case Kind::BOOL:
    case Kind::NOT:
    case Kind::AND:
    case Kind::OR:
    case Kind::JUMPI: op.imm = InlineCosts(specialCodeOf(op)); break;
    default: break;
  }
  return op;
}

namespace {

// LT, GT or EQ at `cmp` followed by the JUMPI on its result: one Branch.
// The JUMPI must not take its pointer from the comparison's result, which
// it reads only after the comparison wrote it.
void fuse(Op& cmp, const Op& jumpi) {
  const bool compares = cmp.kind == Kind::LT || cmp.kind == Kind::GT || cmp.kind == Kind::EQ;
  if (!compares || jumpi.kind != Kind::JUMPI || jumpi.b != cmp.a || jumpi.a == cmp.a) return;
  const std::uint64_t truth = InlineCost(jumpi.imm, Register::Tag::Bool);
  if (truth == kNoInline) return;
  cmp.d = static_cast<std::uint8_t>(cmp.kind);
  cmp.kind = Kind::Branch;
  cmp.imm = (cmp.imm & 0xffff'ffff'ffffULL) | (truth << 48);
}

}  // namespace

namespace {

// One past the highest register operand: the operands that the opcode's
// pattern writes '$' (LDPTRn's first byte; its pointer bytes are 'H').
std::size_t registersOf(const std::vector<Instruction>& list) {
  std::size_t n = 0;
  for (const Instruction& ins : list) {
    const std::string_view pattern = opcode::Metadata(ins.Op())->asmexpr;
    const auto args = ins.Args();
    for (std::size_t i = 0; i < pattern.size() && i < args.size(); ++i) {
      if (pattern[i] == '$') n = std::max<std::size_t>(n, args[i] + 1u);
    }
  }
  return n;
}

}  // namespace

Program::Program(std::vector<Instruction> list)
    : list_(std::move(list)), len_(list_.size()), registers_(registersOf(list_)) {
  ops_.reserve(list_.size() + 1);
  for (const Instruction& ins : list_) ops_.push_back(Op::Of(ins.Op(), ins.Args()));
  ops_.push_back(kHalted);
  for (std::size_t line = 0; line + 1 < list_.size(); ++line) fuse(ops_[line], ops_[line + 1]);
  // Blocks, from their end backwards: each op of a block learns the base
  // fuel from it to the block's end, which is the block's at its head.
  std::uint64_t rest = 0;
  for (std::size_t line = list_.size(); line-- > 0;) {
    Op& op = ops_[line];
    if (op.Is(Op::kAfter)) {
      rest = 0;
      continue;
    }
    const Op& next = ops_[line + 1];
    if (op.Is(Op::kLast) || next.Is(Op::kHead) || next.Is(Op::kAfter) || next.kind == Kind::Halt) rest = 0;
    rest = AddFuel(rest, op.fuel);
    if (op.Is(Op::kHead)) {
      op.block = rest;
    } else if (line == 0 || ops_[line - 1].Is(Op::kAfter) || ops_[line - 1].Is(Op::kLast)) {
      op.flags |= Op::kHead | Op::kEnter;
      op.block = rest;
    }
  }
}

std::uint64_t Program::Unrun(const Op* op) {
  std::uint64_t sum = 0;
  for (;; ++op) {
    sum += op->fuel;
    if (op->Is(Op::kLast)) return sum;
    const Op& next = op[1];
    if (next.Is(Op::kHead) || next.Is(Op::kAfter) || next.kind == Kind::Halt) return sum;
  }
}

}  // namespace volm::runtime
