/*
 * Re-indents a one-line debug text in a single pass over its characters, without parsing the
 * values. Brackets move the depth that new_line turns into indentation, and quoted text goes
 * through copy_quoted, so brackets and commas inside it change nothing.
 */
#include "codegen/debug_layout.h"

#include <cstddef>

namespace codegen {
namespace {

char closer_of(char open) {
  switch (open) {
    case '(': return ')';
    case '[': return ']';
    default: return '}';
  }
}

// Copies the quoted text starting at `at` (the opening quote); returns the
// position of its closing quote.
std::size_t copy_quoted(std::string_view s, std::size_t at, std::string& out) {
  out.push_back(s[at]);
  std::size_t i = at + 1;
  for (; i < s.size(); ++i) {
    out.push_back(s[i]);
    // Copies the escaped character along with its backslash, so that \" does not end the quoted
    // text.
    if (s[i] == '\\' && i + 1 < s.size()) {
      out.push_back(s[++i]);
    } else if (s[i] == '"') {
      break;
    }
  }
  return i;
}

}  // namespace

std::string multiline_debug_text(std::string_view s) {
  std::string out;
  std::size_t depth = 0;
  const auto new_line = [&] {
    out.push_back('\n');
    out.append(4 * depth, ' ');
  };
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      i = copy_quoted(s, i, out);
      continue;
    }
    if (c == '(' || c == '[' || c == '{') {
      // A record's brace is followed by a blank: "Name { a: 1 }".
      std::size_t next = i + 1;
      if (c == '{' && next < s.size() && s[next] == ' ') ++next;
      out.push_back(c);
      // An empty pair such as "[]" stays on one line and opens no level.
      if (next < s.size() && s[next] == closer_of(c)) {
        out.push_back(s[next]);
      } else {
        ++depth;
        new_line();
      }
      // Leaves i on the last character consumed: the closer of an empty pair, else the opener or
      // the blank after a record's brace.
      i = next < s.size() && s[next] == closer_of(c) ? next : next - 1;
      continue;
    }
    if (c == ' ' && i + 1 < s.size() && s[i + 1] == '}') {
      c = '}';
      ++i;
    }
    // The depth test keeps an unmatched closer as plain text and stops the unsigned depth from
    // wrapping below zero.
    if ((c == ')' || c == ']' || c == '}') && depth > 0) {
      out.push_back(',');
      --depth;
      new_line();
      out.push_back(c);
      continue;
    }
    if (c == ',' && depth > 0 && i + 1 < s.size() && s[i + 1] == ' ') {
      out.push_back(',');
      new_line();
      ++i;
      continue;
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace codegen
