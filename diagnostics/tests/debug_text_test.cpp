/*
 * Checks the debug text from the escaping of single characters up to a nested syntax tree. The
 * small node types below join in through their own debug_fmt overloads, which Writer finds by
 * argument-dependent lookup, while optionals, vectors, pairs, variants and unique_ptr use its
 * built-in branches. Expected strings are compared whole, so a change in spacing or punctuation
 * fails here.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "diagnostics/debug_text.h"
#include "diagnostics/location.h"

namespace diagnostics {
namespace {

using debug::debug_text;

TEST(DebugQuoted, EscapesWhatIsNotPrintable) {
  struct Case {
    std::string in;
    std::string want;
  };
  // The NUL case passes its length, 9, because a plain C string would end at the NUL after the
  // first letter.
  const Case cases[] = {
      {"", R"("")"},
      {"total", R"("total")"},
      {"say \"hi\" \\ 'it'", R"("say \"hi\" \\ 'it'")"},
      {std::string("a\0b\tc\rd\ne", 9), R"("a\0b\tc\rd\ne")"},
      {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},  // C0 controls and DEL
      {"\u0085\u009f", R"("\u{85}\u{9f}")"},       // C1 controls
      {"a\u2028b\u2029", R"("a\u{2028}b\u{2029}")"},
      {"\u00a0\u200b\u00ad", R"("\u{a0}\u{200b}\u{ad}")"},  // non-ASCII space, format chars
      {"\U000e0001", R"("\u{e0001}")"},                     // a tag character (Cf)
      {"\U00050000", R"("\u{50000}")"},                     // unassigned in 13.0
      {"é 日本 e\u0301 \U0001F600", "\"é 日本 e\u0301 \U0001F600\""},
      {"\xff", "\"\uFFFD\""},  // a stray byte reads as the replacement character
  };
  for (const Case& c : cases) {
    EXPECT_EQ(debug::quoted(c.in), c.want) << c.in;
  }
}

// A small syntax-tree shape, declared the way the real nodes join the debug text.
struct Name {
  std::string id;
};
struct Break {};
struct Constant {
  std::int64_t value;
};
using ExprKind = std::variant<Name, Constant>;
template <class T>
struct Located {
  Location location;
  std::optional<Location> end_location;
  T node;
};
// The boxed child exercises the unique_ptr branch, which dereferences the pointer and adds no
// wrapper text of its own.
struct Yield {
  std::string target;
  std::unique_ptr<Located<ExprKind>> value;
};

void debug_fmt(debug::Writer& w, const Name& n) { w.record("Name").field("id", n.id); }
// With no field added, the Record's destructor writes no brace, leaving the bare name.
void debug_fmt(debug::Writer& w, const Break&) { w.record("Break"); }
void debug_fmt(debug::Writer& w, const Constant& c) { w.tuple("Constant").item(c.value); }
// One template serves any node type; with ExprKind, the node field goes through the variant branch
// to the overload of the active alternative.
template <class T>
void debug_fmt(debug::Writer& w, const Located<T>& l) {
  w.record("Located").field("location", l.location).field("end_location", l.end_location).field("node", l.node);
}
void debug_fmt(debug::Writer& w, const Yield& y) {
  w.record("Yield").field("target", y.target).field("value", y.value);
}

TEST(DebugText, NestedNodePrintsOnOneLine) {
  Yield y{"total", std::make_unique<Located<ExprKind>>(Located<ExprKind>{{7, 14}, Location{7, 15}, Name{"x"}})};
  EXPECT_EQ(debug_text(y),
            "Yield { target: \"total\", value: Located { location: Location { row: 7, column: 14 }, "
            "end_location: Some(Location { row: 7, column: 15 }), node: Name { id: \"x\" } } }");
}

TEST(DebugText, StandardShapes) {
  EXPECT_EQ(debug_text(Break{}), "Break");
  EXPECT_EQ(debug_text(ExprKind{Constant{-5}}), "Constant(-5)");
  EXPECT_EQ(debug_text(std::optional<Location>{}), "None");
  EXPECT_EQ(debug_text(std::vector<Name>{}), "[]");
  EXPECT_EQ(debug_text(std::vector<Name>{{"a"}, {"b\n"}}), R"([Name { id: "a" }, Name { id: "b\n" }])");
  // A uint8_t has to take the integer branch and print as a number, not as a character.
  EXPECT_EQ(debug_text(std::vector<std::uint8_t>{0, 7, 255}), "[0, 7, 255]");
  EXPECT_EQ(debug_text(std::pair<std::string, bool>{"k", true}), R"(("k", true))");
  // A pair prints as a tuple with an empty name, and the number is the largest 64-bit unsigned
  // value, which a signed conversion would turn into -1.
  EXPECT_EQ(debug_text(std::pair<std::optional<std::string>, std::uint64_t>{std::nullopt, 18446744073709551615u}),
            "(None, 18446744073709551615)");
  // Both layers show: the outer optional holds an inner one, which holds false.
  EXPECT_EQ(debug_text(std::optional<std::optional<bool>>{std::optional<bool>{false}}), "Some(Some(false))");
}

TEST(DebugText, WriterAppendsToCallerString) {
  std::string out = "stmt: ";
  debug::Writer w(out);
  // The temporary Tuple closes its parenthesis at the semicolon, before " and " is appended; a
  // named one would close at the end of its scope.
  w.tuple("Some").item(Name{"x"});
  w.text(" and ");
  // value() quotes the string, where text() would append it raw.
  w.value(std::string_view("y"));
  EXPECT_EQ(out, R"(stmt: Some(Name { id: "x" }) and "y")");
}

}  // namespace
}  // namespace diagnostics
