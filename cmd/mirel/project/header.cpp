#include "cmd/mirel/project/header.h"

#include <algorithm>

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

// The white space after "mirel" at a line start: where its first character
// ends and where the whole run ends. Nothing when the line does not start
// with the keyword and at least one white-space character.
struct SpaceRun {
  std::size_t first_end;
  std::size_t end;
};

std::optional<SpaceRun> space_run(std::string_view text, std::size_t line) {
  if (text.substr(line, kKeyword.size()) != kKeyword) return std::nullopt;
  std::size_t pos = line + kKeyword.size();
  std::optional<SpaceRun> run;
  while (pos < text.size()) {
    const uc::Rune r = uc::DecodeRune(text, pos);
    if (!uc::IsSpace(r.value)) break;
    pos += r.size;
    if (!run) run = SpaceRun{pos, pos};
    run->end = pos;
  }
  return run;
}

// Lines end where the lexer ends them: at a line feed, a carriage return
// and line feed, or a carriage return alone. A file's module is then the
// same to every command, whatever its line ends.
constexpr std::string_view kLineEnds = "\r\n";

// Where the line that holds pos ends: at its line end, or the text's end.
std::size_t line_end(std::string_view text, std::size_t pos) {
  return std::min(text.find_first_of(kLineEnds, pos), text.size());
}

// Calls visit(line start) for every line start until it answers true.
template <class Visit>
bool any_line(std::string_view text, Visit visit) {
  for (std::size_t line = 0;;) {
    if (visit(line)) return true;
    const std::size_t end = line_end(text, line);
    if (end == text.size()) return false;
    line = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
  }
}

// The leading white space of a name, in bytes.
std::size_t leading_space(std::string_view name) {
  std::size_t pos = 0;
  while (pos < name.size()) {
    const uc::Rune r = uc::DecodeRune(name, pos);
    if (!uc::IsSpace(r.value)) break;
    pos += r.size;
  }
  return pos;
}

}  // namespace

// Each header line costs the length of its white-space run and of the rest
// of the line once: a long line is never scanned once per space in it.
bool header_names(std::string_view text, std::string_view module) {
  const std::u32string name = uc::DecodeUtf8(module);
  // An empty name ends where the white space ends, on a non-word character.
  const bool name_ends_in_word = !name.empty() && is_word(name.back());
  // The name can only start where its own leading white space lines up
  // with the end of the run: any earlier start leaves white space in front
  // of its first other character, any later one loses some of the run.
  const std::size_t name_space = leading_space(module);
  return any_line(text, [&](std::size_t line) {
    const auto run = space_run(text, line);
    if (!run || run->end - run->first_end < name_space) return false;
    const std::size_t start = run->end - name_space;
    return text.substr(start, module.size()) == module && boundary_at(text, start + module.size(), name_ends_in_word);
  });
}

std::optional<std::string> first_header_rest(std::string_view text) {
  std::optional<std::string> rest;
  any_line(text, [&](std::size_t line) {
    const auto run = space_run(text, line);
    if (!run) return false;
    // As much white space as possible, then the longest rest of the line
    // that ends on a boundary. Giving back white space never helps: it only
    // puts more non-word characters in front of the same rest.
    const std::size_t start = run->end;
    const std::size_t end = line_end(text, start);
    std::optional<std::size_t> last;
    bool before_is_word = false;
    for (std::size_t pos = start;;) {
      if (boundary_at(text, pos, before_is_word)) last = pos;
      if (pos >= end) break;
      const uc::Rune r = uc::DecodeRune(text, pos);
      pos += r.size;
      before_is_word = is_word(r.value);
    }
    if (!last) return false;
    rest = std::string(text.substr(start, *last - start));
    return true;
  });
  return rest;
}

}  // namespace mirel
