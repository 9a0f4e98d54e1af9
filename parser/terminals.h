#pragma once
// The grammar's 97 terminals. Their order is the order in which error
// messages list expected terminals; their names are printed exactly as held
// here (quoted names keep their double quotes).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "parser/token.h"
#include "support/invariant.h"

namespace parser {

struct Terminal {
  std::string_view name;
  // The token kind read as this terminal; none for the one terminal that no
  // token produces (the bare NewLine).
  std::optional<TokenKind> kind;
};

inline constexpr std::size_t kTerminalCount = 97;

// Every terminal, in index order.
std::span<const Terminal> terminals();
// The name of terminal `index` (< kTerminalCount).
std::string_view terminal_name(std::size_t index);
namespace terminal_detail {
inline constexpr std::uint8_t kNoTerminal = 0xFF;
// Token kind -> terminal index, derived from the terminal table.
extern const std::array<std::uint8_t, kTokenKindCount> kByKind;
}  // namespace terminal_detail

// The terminal a token kind is read as; none for Comment, Illegal, Eof,
// Fstring and Semicolon, which the grammar never accepts. Inline: the
// grammar asks once a token.
inline std::optional<std::uint8_t> token_terminal(TokenKind kind) {
  const auto k = static_cast<std::size_t>(kind);
  support::Check(k < terminal_detail::kByKind.size(), "token kind out of range");
  const std::uint8_t terminal = terminal_detail::kByKind[k];
  if (terminal == terminal_detail::kNoTerminal) return std::nullopt;
  return terminal;
}

}  // namespace parser
