/*
 * Finds and trims the lines that carry test comments and lab results. A text is split at line
 * feeds, each piece is trimmed by decoded character rather than by byte, and the trimmed line is
 * searched with the compiled RE2 patterns. The free functions reuse the same trimming, white-space
 * pattern and compile step, so their notion of a blank stays the same.
 */
#include "cmd/mirel/labtest/lines.h"

#include <algorithm>
#include <memory>

#include <re2/re2.h>

#include "common/unicode/unicode.h"
#include "support/invariant.h"
#include "support/lines.h"
#include "support/regex_classes.h"

namespace mirel::labtest {

namespace uc = common::unicode;

std::string_view trim_white_space(std::string_view text) {
  // Starting at text.size() means no visible character was found yet. end moves past each one, so
  // the last wins: " a b " gives begin 1 and end 4.
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const uc::Rune r = uc::DecodeRune(text, pos);
    if (!uc::IsSpace(r.value)) {
      if (begin == text.size()) begin = pos;
      end = pos + r.size;
    }
    pos += r.size;
  }
  return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

bool ends_in_white_space(std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  // The trimmed view points into text, so comparing end pointers shows whether anything was cut.
  // An all-blank text yields a view without such a pointer and is tested first.
  return !text.empty() && (trimmed.empty() || trimmed.data() + trimmed.size() != text.data() + text.size());
}

std::string white_space_run() { return std::string(support::kUnicodeSpaceClass) + "*"; }

namespace {

std::unique_ptr<RE2> compile(const std::string& pattern) {
  RE2::Options options;
  options.set_log_errors(false);
  auto re = std::make_unique<RE2>(pattern, options);
  support::Check(re->ok(), "invalid test-line pattern: " + pattern);
  return re;
}

}  // namespace

LinePatterns::LinePatterns(const std::vector<std::string>& patterns) {
  compiled_.reserve(patterns.size());
  for (const std::string& p : patterns) compiled_.push_back(compile(p));
}

// Defined here because the header only declares RE2, and destroying the pointers needs the
// complete type.
LinePatterns::~LinePatterns() = default;
LinePatterns::LinePatterns(LinePatterns&&) noexcept = default;
LinePatterns& LinePatterns::operator=(LinePatterns&&) noexcept = default;

std::vector<std::string> LinePatterns::lines(std::string_view text) const {
  std::vector<std::string> out;
  for (const std::string_view piece : support::SplitLines(text)) {
    const std::string_view line = trim_white_space(piece);
    if (matches(line)) out.emplace_back(line);
  }
  return out;
}

bool LinePatterns::matches(std::string_view line) const {
  return std::ranges::any_of(compiled_, [line](const auto& re) { return RE2::PartialMatch(line, *re); });
}

std::vector<std::string> marked_lines(std::string_view text, const std::vector<std::string>& patterns) {
  return LinePatterns(patterns).lines(text);
}

std::string literal_pattern(std::string_view text) { return RE2::QuoteMeta(text); }

std::string clean_test_line(std::string_view line) {
  static const std::string ws = white_space_run();
  static const std::unique_ptr<RE2> comment = compile("^" + ws + "//" + ws + "[<>]" + ws);
  static const std::unique_ptr<RE2> outputs = compile("^" + literal_pattern(kOutputsMarker) + ws);
  static const std::unique_ptr<RE2> error_data = compile("^" + literal_pattern(kErrorDataMarker) + ws);
  std::string out(line);
  // The order matters, since each pattern is anchored at the start: "// > Execution Outputs ||| a:
  // 1" loses the comment marker, then the outputs marker, leaving "a: 1".
  for (const RE2* re : {comment.get(), outputs.get(), error_data.get()}) RE2::Replace(&out, *re, "");
  return out;
}

}  // namespace mirel::labtest
