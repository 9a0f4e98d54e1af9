#include "cmd/mirel/labtest/declared_outputs.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>

#include "cmd/mirel/labtest/lines.h"
#include "cmd/mirel/labtest/shown.h"
#include "common/unicode/unicode.h"
#include "support/strconv.h"

namespace mirel::labtest {

namespace {

namespace uc = common::unicode;

using NameIndex = std::unordered_map<std::string_view, std::size_t>;

// The lab prints "name: value " with single blanks; an expectation may part
// its pairs with any white space character and leave out the blank after a
// colon, and it ends without white space (a comment line is trimmed).
enum class Side : bool { Printed, Expected };

// Where a declared name and its colon begin a pair: the name's start, the
// size of the white space character before it (0 at the text's start),
// which output, where its value begins, and whether it stands as the lab
// prints a name: a blank (or the text's start) before it, a blank (or the
// text's end) after its colon.
struct PairStart {
  std::size_t pos;
  std::size_t gap;
  std::size_t output;
  std::size_t value;
  bool as_printed;
};

NameIndex index_of(std::span<const DeclaredOutput> outputs) {
  NameIndex index;
  for (std::size_t i = 0; i < outputs.size(); ++i) index.emplace(outputs[i].name, i);
  return index;
}

// The pair whose name begins at pos, which starts a word.
std::optional<PairStart> pair_at(std::string_view text, std::size_t pos, std::size_t gap, const NameIndex& index,
                                 Side side) {
  std::size_t colon = pos;
  while (colon < text.size() && text[colon] != ':') {
    const uc::Rune r = uc::DecodeRune(text, colon);
    if (uc::IsSpace(r.value)) return std::nullopt;
    colon += r.size;
  }
  if (colon == text.size()) return std::nullopt;
  const auto found = index.find(text.substr(pos, colon - pos));
  if (found == index.end()) return std::nullopt;
  std::size_t value = colon + 1;
  const bool blank_after = value < text.size() && text[value] == ' ';
  if (blank_after) {
    ++value;
  } else if (side == Side::Printed) {
    return std::nullopt;
  }
  const bool blank_before = gap == 0 || (gap == 1 && text[pos - 1] == ' ');
  return PairStart{pos, gap, found->second, value, blank_before && (blank_after || value == text.size())};
}

// Every place where a declared name and its colon begin a word, in order. A
// word starts the text or follows white space (the lab's: a blank); the
// words are scanned once each.
std::vector<PairStart> pair_starts(std::string_view text, const NameIndex& index, Side side) {
  std::vector<PairStart> out;
  bool word_start = true;
  std::size_t gap = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const uc::Rune r = uc::DecodeRune(text, pos);
    const bool space = uc::IsSpace(r.value);
    if (word_start && !space) {
      if (auto at = pair_at(text, pos, gap, index, side)) out.push_back(*at);
    }
    word_start = space && (side == Side::Expected || r.value == U' ');
    gap = space ? r.size : 0;
    pos += r.size;
  }
  return out;
}

struct Search {
  Side side;
  // Only readings whose every value fits its output.
  bool fitting;
  // Only readings that give every declared output.
  bool complete;
  std::size_t limit;
  // Only names that stand as the lab prints them; any other "name:" is
  // then part of a value.
  bool as_printed = false;
};

// Whether a value fits its output: in a form the lab prints for its kind,
// or, loosely, one that at least holds no line feed or colon before white
// space where the kind is not a text.
bool fits(const DeclaredOutput& output, std::string_view value, bool strict) {
  return strict ? prints_as(output.printed_as, value) : prints_loosely_as(output.printed_as, value);
}

struct Readings {
  std::vector<NamedValues> found;
  // Whether every value of found[i] fits its output.
  std::vector<bool> fitting;
  // The first name of found[i] that does not stand as the lab prints it.
  std::vector<std::optional<PairStart>> loose;
  // The search stopped at kMaxReadingSteps: there may be more.
  bool cut = false;
};

// Depth-first over the ways to read a text: the pair that starts at one
// name ends before a later name not yet taken, or at the text's end.
class Reader {
 public:
  Reader(std::string_view text, const DeclaredOutputs& declared, Search search, bool strict)
      : text_(text),
        outputs_(declared.outputs),
        search_(search),
        strict_(strict),
        at_(pair_starts(text, index_of(declared.outputs), search.side)),
        taken_(declared.outputs.size(), false) {
    if (search_.as_printed) std::erase_if(at_, [](const PairStart& p) { return !p.as_printed; });
    last_.assign(declared.outputs.size(), at_.size());
    for (std::size_t j = 0; j < at_.size(); ++j) last_[at_[j].output] = j;
  }

  Readings all() && {
    if (!at_.empty() && at_.front().pos == 0) from(0);
    return std::move(out_);
  }

 private:
  bool done() const { return out_.cut || out_.found.size() >= search_.limit; }

  std::string_view value(const PairStart& here, std::size_t end) const {
    const std::string_view v = text_.substr(here.value, std::max(end, here.value) - here.value);
    // White space around a value that cannot hold text is only spacing.
    if (search_.side == Side::Expected && !outputs_[here.output].holds_text()) return trim_white_space(v);
    return v;
  }

  // The pairs read so far, with the last one's value.
  void record(const PairStart& last, std::string_view value, bool fit) {
    NamedValues reading;
    reading.reserve(current_.size() + 1);
    std::optional<PairStart> loose;
    for (const Taken& taken : current_) {
      reading.emplace_back(outputs_[taken.output].name + ":", taken.value);
      if (!loose && !at_[taken.at].as_printed) loose = at_[taken.at];
    }
    reading.emplace_back(outputs_[last.output].name + ":", value);
    if (!loose && !last.as_printed) loose = last;
    out_.found.push_back(std::move(reading));
    out_.fitting.push_back(fit && unfit_ == 0);
    out_.loose.push_back(loose);
  }

  // Where the text's last value ends: the lab closes it with a blank.
  std::optional<std::size_t> last_end(const PairStart& here) const {
    if (search_.side == Side::Expected) return text_.size();
    if (text_.empty() || text_.back() != ' ' || text_.size() - 1 < here.value) return std::nullopt;
    return text_.size() - 1;
  }

  // Reads the pair at at_[k] with each value it can take, then the rest.
  void from(std::size_t k) {
    if (++steps_ > kMaxReadingSteps) {
      out_.cut = true;
      return;
    }
    const PairStart& here = at_[k];
    const DeclaredOutput& output = outputs_[here.output];
    taken_[here.output] = true;
    for (std::size_t j = k + 1; j < at_.size() && !done(); ++j) {
      const PairStart& next = at_[j];
      if (taken_[next.output]) continue;
      const std::size_t end = next.pos - next.gap;
      const std::string_view v = value(here, end);
      const bool fit = fits(output, v, strict_);
      // An expected empty value may leave its name straight before the next.
      const bool room = search_.side == Side::Printed ? end >= here.value : next.pos >= here.value;
      if (room && (fit || !search_.fitting)) {
        current_.push_back({here.output, v, k});
        unfit_ += fit ? 0 : 1;
        from(j);
        unfit_ -= fit ? 0 : 1;
        current_.pop_back();
      }
      // Past the last place of a name not yet taken, no reading gives it.
      if (search_.complete && last_[next.output] == j) return untake(here);
    }
    if (const auto end = last_end(here); end && !done()) {
      const std::string_view v = value(here, *end);
      const bool fit = fits(output, v, strict_);
      const bool complete = current_.size() + 1 == outputs_.size();
      if ((fit || !search_.fitting) && (complete || !search_.complete)) record(here, v, fit);
    }
    untake(here);
  }

  void untake(const PairStart& here) { taken_[here.output] = false; }

  std::string_view text_;
  std::span<const DeclaredOutput> outputs_;
  Search search_;
  bool strict_;
  std::vector<PairStart> at_;
  std::vector<bool> taken_;
  // Where in at_ each output's name stands last; at_.size() for nowhere.
  std::vector<std::size_t> last_;
  std::size_t steps_ = 0;
  // The pairs read so far: which output, its value, and where in at_ its
  // name stands.
  struct Taken {
    std::size_t output;
    std::string_view value;
    std::size_t at;
  };
  std::vector<Taken> current_;
  // How many values of current_ do not fit their outputs.
  std::size_t unfit_ = 0;
  Readings out_;
};

Readings readings_of(std::string_view text, const DeclaredOutputs& declared, Search search) {
  Readings strict = Reader(text, declared, search, true).all();
  if (!strict.found.empty() || strict.cut || !search.fitting) return strict;
  // A lab that prints a kind in a form of its own is still read as before.
  return Reader(text, declared, search, false).all();
}

bool same_pairs(NamedValues a, NamedValues b) {
  std::ranges::sort(a);
  std::ranges::sort(b);
  return a == b;
}

// How many pairs of expected the printed reading holds as they are.
std::size_t agreeing(const NamedValues& expected, const NamedValues& printed) {
  return static_cast<std::size_t>(std::ranges::count_if(
      expected, [&](const auto& pair) { return std::ranges::find(printed, pair) != printed.end(); }));
}

// "a:", "a: and b:", "a:, b: and c:".
std::string name_list(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += names[i];
  }
  return out;
}

const std::string* value_of(const NamedValues& values, std::string_view name) {
  const auto found = std::ranges::find(values, name, [](const auto& pair) { return pair.first; });
  return found == values.end() ? nullptr : &found->second;
}

OutputsCompared differ(std::string reason) { return {OutputsCompared::Kind::Differ, std::move(reason)}; }

// What a test can compare in place of a value that a comment line cannot
// carry.
constexpr std::string_view kInsideTheLogic =
    "compare the value inside the logic and return a Bool, or return it as Bytes";

// A printed value that no comment line can hold: one with a line feed, or
// with a byte that is not UTF-8 (a source file is UTF-8 text).
std::optional<OutputsCompared> unshowable_in(const NamedValues& printed) {
  for (const auto& [name, value] : printed) {
    if (value.find('\n') != std::string::npos) {
      return differ(fmt::format("{} holds a line feed ({}), which a test comment cannot show on its one line: {}", name,
                                support::Quote(value), kInsideTheLogic));
    }
  }
  for (const auto& [name, value] : printed) {
    if (!uc::IsValidUtf8(value)) {
      return differ(fmt::format("{} holds a byte that is not UTF-8 ({}), which a test comment cannot show: {}", name,
                                support::Quote(value), kInsideTheLogic));
    }
  }
  return std::nullopt;
}

// The printed outputs read in several ways: the values cannot be known.
OutputsCompared told_apart(const Readings& printed, const DeclaredOutputs& declared) {
  std::vector<std::string> names;
  for (const auto& [name, value] : printed.found.front()) {
    const std::string* other = printed.found.size() > 1 ? value_of(printed.found[1], name) : nullptr;
    if (other == nullptr || *other != value) names.push_back(name);
  }
  std::ranges::sort(names);
  return differ(
      fmt::format("the lab's outputs read in more than one way (a text value holds another output's name "
                  "and colon), so {} of {} cannot be told apart: compare them inside the logic and return "
                  "a Bool",
                  name_list(names), shown(declared.routine)));
}

// The expectation's last value as printed but for white space at its end,
// which the end of a comment line cannot carry.
std::optional<OutputsCompared> cut_at_the_end(const NamedValues& printed, const NamedValues& expected,
                                              const DeclaredOutputs& declared) {
  const auto& [name, value] = expected.back();
  const std::string* actual = value_of(printed, name);
  if (actual == nullptr || *actual == value || !ends_in_white_space(*actual) ||
      trim_white_space(*actual) != trim_white_space(value)) {
    return std::nullopt;
  }
  const std::string how = declared.outputs.size() > 1
                              ? fmt::format("write it before another output, or {}", kInsideTheLogic)
                              : std::string(kInsideTheLogic);
  return differ(fmt::format("{} ends in white space ({}), which the end of a test comment cannot show: {}", name,
                            support::Quote(*actual), how));
}

constexpr std::string_view kReadsTwice = "the expectation reads in more than one way";

// The expectation reads in more than one way only because a name in it does
// not stand as the lab prints it, " name: ": the slip, and how to mend it.
std::string slip_at(std::string_view text, const PairStart& at, const DeclaredOutputs& declared) {
  const std::string& bare = declared.outputs[at.output].name;
  const std::string name = bare + ":";
  if (at.value == at.pos + name.size() && at.value < text.size()) {
    std::size_t end = at.value;
    while (end < text.size()) {
      const uc::Rune r = uc::DecodeRune(text, end);
      if (uc::IsSpace(r.value)) break;
      end += r.size;
    }
    const std::string rest = shown(text.substr(at.value, end - at.value));
    return fmt::format("{}: {}{} lacks the blank the lab prints after {} (write {} {})", kReadsTwice, shown(name), rest,
                       shown(name), shown(name), rest);
  }
  return fmt::format("{}: {} follows {} where the lab prints one blank", kReadsTwice, shown(name),
                     support::Quote(text.substr(at.pos - at.gap, at.gap)));
}

}  // namespace

support::Result<OutputsCompared> compare_declared_outputs(std::string_view printed, std::string_view expectation,
                                                          const DeclaredOutputs& declared) {
  const Readings actual = readings_of(printed, declared, {Side::Printed, true, true, 2});
  if (actual.found.empty()) {
    std::vector<std::string> names;
    for (const DeclaredOutput& output : declared.outputs) names.push_back(output.name + ":");
    return OutputsCompared{
        OutputsCompared::Kind::Unread,
        names.empty() ? fmt::format("{} declares no outputs", shown(declared.routine))
                      : fmt::format("not the outputs of {}: {}", shown(declared.routine), fmt::join(names, " "))};
  }

  const std::string_view text = trim_white_space(expectation);
  const NameIndex index = index_of(declared.outputs);
  if (const auto starts = pair_starts(text, index, Side::Expected); starts.empty() || starts.front().pos != 0) {
    // Read the old way, only to name what it begins with.
    auto any = parse_named_values(text);
    if (!any) return std::unexpected(any.error());
    return differ(fmt::format("name {} is not an output of {}", shown(any->front().first), shown(declared.routine)));
  }

  if (auto unshowable = unshowable_in(actual.found.front())) return *unshowable;
  if (actual.found.size() > 1 || actual.cut) return told_apart(actual, declared);
  const NamedValues& values = actual.found.front();

  // The lab prints every name as " name: ", so where the expectation reads
  // with its names written so, a "name:" without a blank after it belongs
  // to a value, as it does in the lab's line.
  const Readings as_printed = readings_of(text, declared, {Side::Expected, true, true, 2, true});
  const bool lab_form = !as_printed.found.empty() || as_printed.cut;
  const Readings whole = lab_form ? as_printed : readings_of(text, declared, {Side::Expected, true, true, 2});
  const bool matched = std::ranges::any_of(whole.found, [&](const NamedValues& r) { return same_pairs(r, values); });
  const OutputsCompared ambiguous =
      differ(fmt::format("{} (a text value holds another output's name and colon): write the outputs in the order the "
                         "lab prints them",
                         kReadsTwice));
  if (matched) {
    if (whole.found.size() == 1 && !whole.cut) return OutputsCompared{OutputsCompared::Kind::Same, {}};
    // Written as the lab prints it, the name would tell.
    for (std::size_t i = 0; i < whole.found.size() && !lab_form; ++i) {
      if (whole.loose[i] && same_pairs(whole.found[i], values)) return differ(slip_at(text, *whole.loose[i], declared));
    }
    return ambiguous;
  }

  // It does not fit: name the first difference from the way of reading the
  // expectation that agrees with the most printed values, one whose values
  // fit their outputs before one that does not.
  const Readings any = readings_of(text, declared, {Side::Expected, false, false, kMaxOutputReadings, lab_form});
  if (any.found.empty()) return ambiguous;
  const auto score = [&](std::size_t i) { return std::pair(agreeing(any.found[i], values), bool(any.fitting[i])); };
  std::size_t best = 0;
  for (std::size_t i = 1; i < any.found.size(); ++i) {
    if (score(i) > score(best)) best = i;
  }
  const NamedValues* expected = &any.found[best];
  if (auto cut = cut_at_the_end(values, *expected, declared)) return *cut;
  if (auto difference = compare_named_values(values, *expected); !difference) {
    return differ(difference.error().Message());
  }
  return ambiguous;
}

}  // namespace mirel::labtest
