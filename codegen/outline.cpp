/*
 * Turns a state kind's number into its text, with the range checked before the cast to the
 * parser's enum.
 */
#include "codegen/outline.h"

#include <fmt/format.h>

#include "parser/ast_kinds.h"
#include "support/invariant.h"

namespace codegen {

std::string_view state_kind_text(std::uint8_t kind) {
  support::Check(kind <= static_cast<std::uint8_t>(parser::StateKind::Ephemeral),
                 fmt::format("no state kind {}", kind));
  return parser::state_kind_name(static_cast<parser::StateKind>(kind));
}

}  // namespace codegen
