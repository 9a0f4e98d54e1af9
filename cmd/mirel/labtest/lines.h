#pragma once
// Test comments and the lab's printed results are found line by line: a line
// counts when one of a few patterns matches somewhere in it, after trimming.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace mirel::labtest {

// What the lab prints in front of a call's result lines (the trailing blank
// belongs to the first three markers).
inline constexpr std::string_view kCompleteMarker = "Execution Complete! ";
inline constexpr std::string_view kFailedMarker = "Execution Failed! ";
inline constexpr std::string_view kOutputsMarker = "Execution Outputs ||| ";
inline constexpr std::string_view kErrorDataMarker = "Error Data: 0x";

// The text without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

// Whether the text's last character is Unicode white space.
bool ends_in_white_space(std::string_view text);

// A few patterns compiled together once, to find the lines they mark. The
// patterns are the program's own constants: an invalid one is a bug.
class LinePatterns {
 public:
  explicit LinePatterns(const std::vector<std::string>& patterns);
  ~LinePatterns();
  LinePatterns(LinePatterns&&) noexcept;
  LinePatterns& operator=(LinePatterns&&) noexcept;

  // The lines of text (split at line feeds, trimmed) that any of the
  // patterns matches anywhere, in order.
  std::vector<std::string> lines(std::string_view text) const;

  // Whether any of the patterns matches anywhere in the line, as it is.
  bool matches(std::string_view line) const;

 private:
  std::vector<std::unique_ptr<re2::RE2>> compiled_;
};

// The same with patterns compiled for this call alone.
std::vector<std::string> marked_lines(std::string_view text, const std::vector<std::string>& patterns);

// Optional Unicode white space, as a pattern.
std::string white_space_run();

// The pattern that matches text literally.
std::string literal_pattern(std::string_view text);

// The line without a leading test-comment marker ("// <", "// >"), then
// without a leading "Execution Outputs ||| " and "Error Data: 0x", each with
// the white space after it.
std::string clean_test_line(std::string_view line);

}  // namespace mirel::labtest
