#include "cmd/mirel/labtest/declared_outputs.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "cmd/mirel/labtest/lines.h"
#include "common/unicode/unicode.h"

namespace mirel::labtest {

namespace {

namespace uc = common::unicode;

using NameIndex = std::unordered_map<std::string_view, std::size_t>;

// Where a name stands in a text: its start, which name, and where the text
// after its colon begins.
struct NameAt {
  std::size_t pos;
  std::size_t name;
  std::size_t after_colon;
};

// The lab separates with single blanks; an expectation with any white space.
enum class Spacing : bool { Lab, Any };

bool space_at(std::string_view text, std::size_t pos, Spacing spacing, std::size_t& size) {
  if (spacing == Spacing::Lab) {
    size = 1;
    return text[pos] == ' ';
  }
  const uc::Rune r = uc::DecodeRune(text, pos);
  size = r.size;
  return uc::IsSpace(r.value);
}

std::size_t skip_space(std::string_view text, std::size_t pos) {
  std::size_t size = 0;
  while (pos < text.size() && space_at(text, pos, Spacing::Any, size)) pos += size;
  return pos;
}

// The name of index whose "name:" begins at pos, which starts a word.
std::optional<NameAt> name_at(std::string_view text, std::size_t pos, const NameIndex& index, Spacing spacing) {
  std::size_t end = pos;
  std::size_t size = 0;
  while (end < text.size() && text[end] != ':') {
    if (space_at(text, end, spacing, size)) return std::nullopt;
    end += size;
  }
  if (end == text.size()) return std::nullopt;
  const auto found = index.find(text.substr(pos, end - pos));
  if (found == index.end()) return std::nullopt;
  return NameAt{pos, found->second, end + 1};
}

// Every place where a name of index starts a word, in order. A word starts
// the text or follows white space; the words are scanned once each.
std::vector<NameAt> names_in(std::string_view text, const NameIndex& index, Spacing spacing) {
  std::vector<NameAt> out;
  bool word_start = true;
  std::size_t size = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += size) {
    const bool space = space_at(text, pos, spacing, size);
    if (word_start && !space) {
      if (auto at = name_at(text, pos, index, spacing)) out.push_back(*at);
    }
    word_start = space;
  }
  return out;
}

NameIndex index_of(std::span<const std::string> names) {
  NameIndex index;
  for (std::size_t i = 0; i < names.size(); ++i) index.emplace(names[i], i);
  return index;
}

std::string value_between(std::string_view text, std::size_t from, std::size_t to) {
  return std::string(trim_white_space(text.substr(from, to - from)));
}

// Depth-first over the ways to read the lab's line: the output that starts
// at names[i] ends before a later name not yet taken, or at the line's end.
class PrintedReadings {
 public:
  PrintedReadings(std::string_view line, std::span<const std::string> names, std::vector<NameAt> at)
      : line_(line), names_(names), at_(std::move(at)), taken_(names.size(), false) {}

  std::vector<NamedValues> all() {
    if (!at_.empty() && at_.front().pos == 0) from(0);
    return std::move(out_);
  }

 private:
  // The lab prints "name: value ": the value starts after ": ".
  std::size_t value_start(const NameAt& at) const { return std::min(at.after_colon + 1, line_.size()); }

  void from(std::size_t i) {
    const NameAt& here = at_[i];
    const std::string name = names_[here.name] + ":";
    const std::size_t start = value_start(here);
    taken_[here.name] = true;
    for (std::size_t j = i + 1; j < at_.size() && out_.size() < kMaxOutputReadings; ++j) {
      // The value and its closing blank come first.
      if (taken_[at_[j].name] || at_[j].pos < start + 1) continue;
      current_.emplace_back(name, value_between(line_, start, at_[j].pos - 1));
      from(j);
      current_.pop_back();
    }
    if (out_.size() < kMaxOutputReadings) {
      current_.emplace_back(name, value_between(line_, start, line_.size()));
      out_.push_back(current_);
      current_.pop_back();
    }
    taken_[here.name] = false;
  }

  std::string_view line_;
  std::span<const std::string> names_;
  std::vector<NameAt> at_;
  std::vector<bool> taken_;
  NamedValues current_;
  std::vector<NamedValues> out_;
};

// Whether an expected value may be empty (a text ""), its name straight
// before the next one.
enum class EmptyValues : bool { Merge, Keep };

// The expectation read by declared names for the messages: each name not
// yet taken starts a new pair, unless (Merge) that would leave the value
// before it empty. Nothing when it does not begin with a declared name.
std::optional<NamedValues> first_expected_reading(std::string_view expectation, std::span<const std::string> names,
                                                  EmptyValues empty) {
  const std::vector<NameAt> at = names_in(expectation, index_of(names), Spacing::Any);
  if (at.empty() || at.front().pos != 0) return std::nullopt;
  std::vector<bool> taken(names.size(), false);
  NamedValues out;
  const NameAt* here = &at.front();
  taken[here->name] = true;
  for (const NameAt& next : at) {
    if (taken[next.name]) continue;
    std::string value = value_between(expectation, here->after_colon, next.pos);
    if (value.empty() && empty == EmptyValues::Merge) continue;
    out.emplace_back(names[here->name] + ":", std::move(value));
    here = &next;
    taken[here->name] = true;
  }
  out.emplace_back(names[here->name] + ":", value_between(expectation, here->after_colon, expectation.size()));
  return out;
}

// How many pairs of expected the printed reading holds as they are.
std::size_t agreeing(const NamedValues& expected, const NamedValues& printed) {
  return static_cast<std::size_t>(std::ranges::count_if(
      expected, [&](const auto& pair) { return std::ranges::find(printed, pair) != printed.end(); }));
}

}  // namespace

std::vector<NamedValues> read_printed_outputs(std::string_view line, std::span<const std::string> names) {
  return PrintedReadings(line, names, names_in(line, index_of(names), Spacing::Lab)).all();
}

bool expectation_reads_as(std::string_view expectation, const NamedValues& printed) {
  const std::string_view text = trim_white_space(expectation);
  // The printed names without their colons.
  std::vector<std::string> names;
  names.reserve(printed.size());
  for (const auto& [name, value] : printed) names.push_back(name.substr(0, name.size() - 1));
  const NameIndex index = index_of(names);
  std::vector<bool> taken(printed.size(), false);
  for (std::size_t pos = 0; pos < text.size();) {
    const auto at = name_at(text, pos, index, Spacing::Any);
    if (!at || taken[at->name]) return false;
    taken[at->name] = true;
    // The value, then white space before the next name or the end.
    const std::string& value = printed[at->name].second;
    const std::size_t start = skip_space(text, at->after_colon);
    if (text.compare(start, value.size(), value) != 0) return false;
    const std::size_t end = start + value.size();
    if (end == text.size()) break;
    // An empty value leaves only the white space after the colon.
    const std::size_t before_next = value.empty() ? at->after_colon : end;
    pos = skip_space(text, before_next);
    if (pos == before_next) return false;
  }
  return std::ranges::all_of(taken, [](bool t) { return t; });
}

support::Result<support::Status> compare_declared_outputs(const std::vector<NamedValues>& printed,
                                                          std::string_view expectation,
                                                          const DeclaredOutputs& declared) {
  const std::string_view text = trim_white_space(expectation);
  const auto expected = first_expected_reading(text, declared.names, EmptyValues::Merge);
  if (!expected) {
    // Read the old way, only to name what it begins with.
    auto any = parse_named_values(text);
    if (!any) return std::unexpected(any.error());
    return support::Status(support::Failf("name {} is not an output of {}", any->front().first, declared.routine));
  }
  for (const NamedValues& reading : printed) {
    if (expectation_reads_as(text, reading)) return support::Status();
  }
  // It does not fit. Both sides are split by the declared names alone, so
  // the difference names an output, whatever "word:" a value holds.
  const NamedValues none;
  const NamedValues& likeliest = printed.empty() ? none : printed.front();
  // An expected empty text may also be a name run into the next one: the
  // split that agrees with more printed values names the difference (a text
  // "total: 7" stays one value when the lab printed it so).
  const auto keeping_empty = first_expected_reading(text, declared.names, EmptyValues::Keep);
  const bool keep = agreeing(*keeping_empty, likeliest) > agreeing(*expected, likeliest);
  if (auto differ = compare_named_values(likeliest, keep ? *keeping_empty : *expected); !differ) {
    return differ;
  }
  return support::Status(support::Fail("the outputs differ from the expectation"));
}

}  // namespace mirel::labtest
