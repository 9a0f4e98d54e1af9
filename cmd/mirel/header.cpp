#include "cmd/mirel/header.h"

#include <vector>

#include "common/unicode/unicode.h"

namespace mirel {
namespace {

namespace uc = common::unicode;

constexpr std::string_view kKeyword = "mirel";

bool is_word(char32_t c) {
  return uc::IsLetter(c) || uc::IsMark(c) || uc::IsDigit(c) || uc::GetCategory(c) == uc::Category::Pc;
}

// Whether the character at pos (the end of the text counts as a non-word
// character) differs in wordness from the one before, whose wordness is
// given.
bool boundary_at(std::string_view text, std::size_t pos, bool before_is_word) {
  const bool after_is_word = pos < text.size() && is_word(uc::DecodeRune(text, pos).value);
  return before_is_word != after_is_word;
}

// Where the text may continue after "mirel" at a line start: the position
// after each of the one or more white-space characters that follow it, in
// order. Empty when the line does not start with the keyword and a space.
std::vector<std::size_t> after_spaces(std::string_view text, std::size_t line) {
  std::vector<std::size_t> ends;
  if (text.substr(line, kKeyword.size()) != kKeyword) return ends;
  for (std::size_t pos = line + kKeyword.size(); pos < text.size();) {
    const uc::Rune r = uc::DecodeRune(text, pos);
    if (!uc::IsSpace(r.value)) break;
    pos += r.size;
    ends.push_back(pos);
  }
  return ends;
}

// Calls visit(line start) for every line start until it answers true.
template <class Visit>
bool any_line(std::string_view text, Visit visit) {
  for (std::size_t line = 0;;) {
    if (visit(line)) return true;
    const std::size_t feed = text.find('\n', line);
    if (feed == std::string_view::npos) return false;
    line = feed + 1;
  }
}

}  // namespace

bool header_names(std::string_view text, std::string_view module) {
  const std::u32string name = uc::DecodeUtf8(module);
  // An empty name ends where the white space ends, on a non-word character.
  const bool name_ends_in_word = !name.empty() && is_word(name.back());
  return any_line(text, [&](std::size_t line) {
    for (const std::size_t start : after_spaces(text, line)) {
      if (text.substr(start, module.size()) == module &&
          boundary_at(text, start + module.size(), name_ends_in_word)) {
        return true;
      }
    }
    return false;
  });
}

std::optional<std::string> first_header_rest(std::string_view text) {
  std::optional<std::string> rest;
  any_line(text, [&](std::size_t line) {
    const std::vector<std::size_t> starts = after_spaces(text, line);
    // As many white-space characters as possible, then the longest rest of
    // the line that ends on a boundary; fewer spaces only when none does.
    for (auto s = starts.rbegin(); s != starts.rend(); ++s) {
      const std::size_t start = *s;
      const std::size_t line_end = std::min(text.find('\n', start), text.size());
      // Every character end from start to the line's end, with the
      // wordness of the character before it.
      std::vector<std::pair<std::size_t, bool>> ends{{start, false}};
      for (std::size_t pos = start; pos < line_end;) {
        const uc::Rune r = uc::DecodeRune(text, pos);
        pos += r.size;
        ends.emplace_back(pos, is_word(r.value));
      }
      for (auto e = ends.rbegin(); e != ends.rend(); ++e) {
        if (boundary_at(text, e->first, e->second)) {
          rest = std::string(text.substr(start, e->first - start));
          return true;
        }
      }
    }
    return false;
  });
  return rest;
}

}  // namespace mirel
