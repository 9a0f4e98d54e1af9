/*
 * Builds a function's table of VM register numbers and fills it one id at a time.
 */
#include "codegen/register_numbers.h"

#include <fmt/format.h>

#include "support/invariant.h"

namespace codegen {

RegisterNumbers::RegisterNumbers(RegisterId first, std::size_t count)
    : first_(first.value()), numbers_(count, kUnnumbered) {}

void RegisterNumbers::set(RegisterId id, std::uint64_t number) {
  // An id below first_ wraps to a huge unsigned value, so the one compare rejects ids on both
  // sides: with first_ 40, id 7 gives 2^64 - 33.
  const std::uint64_t at = id.value() - first_;
  if (at >= numbers_.size()) {
    support::Abort(fmt::format("register id {} outside the function's ids {} to {}", id.value(), first_,
                               first_ + numbers_.size()));
  }
  // kUnnumbered itself is refused too, since once stored it would read as no number.
  if (number >= kUnnumbered) support::Abort(fmt::format("VM register number {} out of range", number));
  numbers_[at] = static_cast<std::uint32_t>(number);
}

}  // namespace codegen
