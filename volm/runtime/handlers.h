#pragma once
// The instruction handlers, one per opcode (the LDPTR opcodes share one).
// Only the handler table (handlers.cpp) and tests use these names; code runs
// them through the table.
#include <cstdint>
#include <span>

#include "volm/runtime/callscope.h"

namespace volm::runtime {

using Args = std::span<const std::uint8_t>;

// The in-place calls of the special methods of bool, u64 and i64
// (handlers_special.cpp): the charge of `calls` such calls together with the
// handler's own `charge` when the engine would take them all, else 0 (make
// the full call); and __bool__ of such a value.
std::uint64_t inlineCharge(Callscope& scope, Register::Tag tag, opcode::MethodCode code, std::uint64_t calls,
                           std::uint64_t charge);
bool truthOf(const Register& v);

// One handler per row of the opcode list, named op followed by the mnemonic
// (control flow and calls in ops_control.cpp, registers and values in
// ops_register.cpp, special methods in handlers_special.cpp, collections in
// handlers_collection.cpp, arithmetic in handlers_arith.cpp, context objects
// and storage in ops_context.cpp); the LDPTR rows share opLDPTR.
#define VOLM_DECLARE_HANDLER(name, ...) Continuity op##name(Callscope& scope, Args args);
#define VOLM_NO_HANDLER(...)
VOLM_OPCODES(VOLM_DECLARE_HANDLER, VOLM_NO_HANDLER, VOLM_NO_HANDLER)
#undef VOLM_DECLARE_HANDLER
#undef VOLM_NO_HANDLER
Continuity opLDPTR(Callscope& scope, Args args);

}  // namespace volm::runtime
