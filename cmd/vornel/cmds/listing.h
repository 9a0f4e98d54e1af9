#pragma once
// The listings of users and logics: "N] NAME [@>ENTRY<@]" per line, numbered
// from 1 in the table's order, colorized when color is on.
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "cmd/vornel/parse/display.h"

namespace vornel::cmds {

template <class Table, class Show>
std::string Listing(const Table& table, std::string_view none, Show show, bool color) {
  if (table.empty()) return std::string(none);
  std::string out;
  std::size_t n = 0;
  for (const auto& [name, entry] : table) {
    if (n > 0) out += '\n';
    out += fmt::format("{}] {} [@>{}<@]", ++n, name, show(entry));
  }
  return Colorize(out, color);
}

}  // namespace vornel::cmds
