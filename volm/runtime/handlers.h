#pragma once
// The instruction handlers, one per row of the opcode list (the LDPTR rows
// share one), in two forms:
//   exec<MNEMONIC>  what the interpreter runs: the instruction's work, with
//                   only the charge that depends on the values (sizes, the
//                   methods called in place) or, for a raise, the charge of
//                   the raise itself; the loop adds the row's base fuel.
//   op<MNEMONIC>    the instruction function of the engine's handler table:
//                   the same with the base fuel included, for running one
//                   instruction on its own.
// Control flow and calls are in ops_control.cpp, registers and values in
// ops_register.cpp, special methods in handlers_special.cpp, collections in
// handlers_collection.cpp, arithmetic in handlers_arith.cpp, context objects
// and storage in ops_context.cpp.
#include <array>
#include <cstdint>
#include <limits>
#include <span>

#include "volm/runtime/callscope.h"

namespace volm::runtime {

using Args = std::span<const std::uint8_t>;

// The in-place calls of the special methods of bool, u64 and i64
// (handlers_special.cpp). The ops that may make them carry the methods'
// costs, packed by InlineCosts: 16 bits for each of bool, u64 and i64 in
// that order, kNoInlineCost where the type has no such method.
inline constexpr std::uint64_t kNoInline = std::numeric_limits<std::uint64_t>::max();
inline constexpr std::uint64_t kNoInlineCost = 0xffff;
std::uint64_t InlineCosts(opcode::MethodCode code);
// The cost for a value with this tag from packed costs; kNoInline when the
// value is of another type or its type has no such method.
inline std::uint64_t InlineCost(std::uint64_t packed, Register::Tag tag) {
  const unsigned row = static_cast<unsigned>(tag) - static_cast<unsigned>(Register::Tag::Bool);
  if (row > 2) return kNoInline;
  const std::uint64_t cost = (packed >> (16 * row)) & kNoInlineCost;
  return cost == kNoInlineCost ? kNoInline : cost;
}
// The special method that an op calls: __lt__, __gt__ or __eq__ for the
// comparisons (fused or not), __bool__ for the others.
opcode::MethodCode specialCodeOf(const Op& op);
// The charge of `calls` in-place calls of the op's method on a value with
// this tag, when the engine would take them all and the instruction's own
// `charge` too, else kNoInline (make the full call); and __bool__ of such a
// value.
std::uint64_t inlineCharge(Callscope& scope, const Op* op, Register::Tag tag, std::uint64_t calls,
                           std::uint64_t charge);
bool truthOf(const Register& v);

// VMAKE's and GROW's charge beyond their base: 5 per element, saturated
// where the whole charge would pass 64 bits (no tank can pay that).
std::uint64_t perElement(std::uint64_t n, opcode::OpCode op);
// Whether the fuel left pays the opcode's base and `extra` too.
bool affordable(const Callscope& scope, opcode::OpCode op, std::uint64_t extra);

#define VOLM_DECLARE_HANDLER(name, ...)                            \
  const Op* exec##name(Callscope& scope, const Op* op); \
  Continuity op##name(Callscope& scope, Args args);
#define VOLM_NO_HANDLER(...)
VOLM_OPCODES(VOLM_DECLARE_HANDLER, VOLM_NO_HANDLER, VOLM_NO_HANDLER)
#undef VOLM_DECLARE_HANDLER
#undef VOLM_NO_HANDLER
const Op* execLDPTR(Callscope& scope, const Op* op);
Continuity opLDPTR(Callscope& scope, Args args);

// The exec form of the handler of each kind that runs an instruction;
// nullptr for the loop's own kinds.
using ExecFunc = const Op* (*)(Callscope& scope, const Op* op);
extern const std::array<ExecFunc, kKinds> kExec;

// Runs one instruction of the opcode on the scope, outside a decoded list,
// and answers what it did as an instruction function does: its charge with
// the base fuel included, or the charge of its raise.
Continuity RunOne(Callscope& scope, opcode::OpCode op, Args args);

}  // namespace volm::runtime
