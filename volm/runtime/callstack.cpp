/*
 * Renders frames as the text lines of a call trace, reading the running line from the op that was
 * last marked.
 */
#include "volm/runtime/callstack.h"

#include <fmt/format.h>

#include "support/format.h"
#include "volm/runtime/program.h"

namespace volm::runtime {

std::string Callframe::String() const {
  std::string out = fmt::format("{}.{}()", scope_, label_);
  if (scope_ != "runtime" || label_ != "root") {
    out += " [";
    out += support::HexUint(point_);
    out += ']';
  }
  // Mark sets both pointers together, so a non-null op_ means that program_ can be used too.
  if (op_ != nullptr) {
    const std::uint64_t line = program_->LineOf(op_);
    out += fmt::format(" ... [{}: {}]", support::HexUint(line), program_->List()[line].String());
  }
  return out;
}

std::vector<std::string> Callstack::Trace() const {
  std::vector<std::string> out;
  out.reserve(frames_.size());
  for (const Callframe& f : frames_) out.push_back(f.String());
  return out;
}

}  // namespace volm::runtime
