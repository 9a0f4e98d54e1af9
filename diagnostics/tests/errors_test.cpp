/*
 * Pins down the exact wording of compile and parse errors and the way errors gain a place and a
 * file name. Tables of cases compare the plain and debug texts of single errors. Later tests wrap
 * such errors with a location, stamp or fill them, and join several into one text. The helpers
 * return new values, so a test can go on using an earlier error after deriving another from it.
 * The last test carries a parse error through a generating step as an expected-style result.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>

#include "diagnostics/errors.h"

namespace diagnostics {
namespace {

using CK = CompileError::Kind;
using PK = ParseErrorKind::Kind;

TEST(CompileError, MessagesAndDebugForms) {
  struct Case {
    CompileError error;
    std::string message;
    std::string debug;
  };
  // String payloads appear quoted and escaped in the debug form, so a"b followed by a line feed
  // becomes "a\"b\n", while the message keeps the raw characters. Numeric payloads, made by the
  // two factory functions, stand unquoted, and kinds without a payload print only their name.
  // ElementError adds no prefix: its message is the payload itself.
  const Case cases[] = {
      {CompileError(CK::DuplicateName, "x"), "duplicate name: x", R"(DuplicateName("x"))"},
      {CompileError(CK::TypeMismatch, "t"), "type mismatc: t", R"(TypeMismatch("t"))"},
      {CompileError(CK::InvalidArgument, "a"), "invalid argument a", R"(InvalidArgument("a"))"},
      {CompileError(CK::OnlyFunction, "emit"), "emit can only be used in function", R"(OnlyFunction("emit"))"},
      {CompileError(CK::VariableMismatch, "v"), "variable id mismatch: v", R"(VariableMismatch("v"))"},
      {CompileError(CK::NotInBlock, "break"), "control statement used outside of block: break",
       R"(NotInBlock("break"))"},
      {CompileError(CK::RegisterOverflow, "f"), "can't use more than 256 registers: f", R"(RegisterOverflow("f"))"},
      {CompileError(CK::InvalidFstring, "{"), "invalid f-string: {", R"(InvalidFstring("{"))"},
      {CompileError(CK::CompilerError, "a\"b\n"), "compiler error: a\"b\n", R"(CompilerError("a\"b\n"))"},
      {CompileError::invalid_array_length(3, 4), "array length mismatch: expected 3, actual 4",
       "InvalidArrayLength(3, 4)"},
      {CompileError::invalid_opcode(255), "invalid opcode byte: 255", "InvalidOpcode(255)"},
      {CompileError(CK::MissingDeployer), "missing deployer function", "MissingDeployer"},
      {CompileError(CK::MissingSource), "no source files to compile", "MissingSource"},
      {CompileError(CK::ElementError, "State persistent not defined"), "State persistent not defined",
       R"(ElementError("State persistent not defined"))"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compile_error_text(c.error), c.message);
    // The fmt formatter has to agree with compile_error_text, so callers can use either one.
    EXPECT_EQ(fmt::format("{}", c.error), c.message);
    EXPECT_EQ(debug::debug_text(c.error), c.debug);
  }
  // The enumerators' numeric values are fixed here. Inserting or reordering kinds ahead of these
  // two shifts the numbers and fails the test.
  EXPECT_EQ(static_cast<int>(CK::MissingSource), 24);
  EXPECT_EQ(static_cast<int>(CK::InvalidOpcode), 20);
}

TEST(ParseErrorKind, MessagesAndDebugForms) {
  struct Case {
    ParseErrorKind error;
    std::string message;
    std::string debug;
  };
  // ParserError and InvalidFString show their payload alone, whereas InvalidToken and similar
  // kinds put a prefix before it. The debug form always names the kind, which keeps the bare ones
  // distinguishable.
  const Case cases[] = {
      {ParseErrorKind(PK::Eof), "end of file", "Eof"},
      {ParseErrorKind(PK::InvalidToken, "?"), "invalid token: ?", R"(InvalidToken("?"))"},
      {ParseErrorKind(PK::InvalidDedent), "invalid de-dentation", "InvalidDedent"},
      {ParseErrorKind(PK::InvalidNumber, "0xg"), "invalid number: 0xg", R"(InvalidNumber("0xg"))"},
      {ParseErrorKind(PK::MissingKey), "missing key", "MissingKey"},
      {ParseErrorKind(PK::InvalidExpressionList),
       "list of expressions can only be used at the left side of an assignment", "InvalidExpressionList"},
      {ParseErrorKind(PK::ListLengthMismatch), "lists have different lenghts", "ListLengthMismatch"},
      {ParseErrorKind(PK::MissingType, "x"), "missing type for: x", R"(MissingType("x"))"},
      {ParseErrorKind(PK::MissingName, "y"), "missing name for: y", R"(MissingName("y"))"},
      {ParseErrorKind(PK::ParserError, "Unrecognized EOF found at [1:1]\nExpected one of \"mirel\""),
       "Unrecognized EOF found at [1:1]\nExpected one of \"mirel\"",
       R"(ParserError("Unrecognized EOF found at [1:1]\nExpected one of \"mirel\""))"},
      {ParseErrorKind(PK::InvalidFString, "unclosed"), "unclosed", R"(InvalidFString("unclosed"))"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_error_text(c.error), c.message);
    EXPECT_EQ(debug::debug_text(c.error), c.debug);
  }
  EXPECT_EQ(static_cast<int>(PK::InvalidFString), 12);
}

TEST(ErrorsDeathTest, PayloadMustFitTheKind) {
  // The constructor must end the process when payload and kind disagree, in both directions: a
  // payload given to a kind that takes none, or left out for a kind that needs one. The second
  // argument is a pattern searched in the dying process's error output, so the kind's name must be
  // printed there.
  EXPECT_DEATH(CompileError(CK::MissingDeployer, "x"), "MissingDeployer");
  EXPECT_DEATH(CompileError(CK::DuplicateName), "DuplicateName");
  EXPECT_DEATH(ParseErrorKind(PK::ParserError), "ParserError");
}

const CompileError kDup(CK::DuplicateName, "x");

TEST(LocatedError, TextWithAndWithoutPlaceAndFile) {
  // Row 0, column 0 is taken as "no place known" and leaves the location empty.
  const LocatedError at_origin = make_located_error(kDup, {0, 0});
  EXPECT_FALSE(at_origin.location.has_value());
  EXPECT_EQ(located_error_text(at_origin), "duplicate name: x");
  // A file name alone does not show: without a place the message stands bare.
  const LocatedError named = stamp_file_name(at_origin, "f.mirel");
  EXPECT_EQ(named.file_name, "f.mirel");
  EXPECT_EQ(located_error_text(named), "duplicate name: x");

  const LocatedError placed = make_located_error(kDup, {4, 2});
  EXPECT_EQ(located_error_text(placed), "duplicate name: x at line 5 column 3");
  EXPECT_EQ(located_error_text(stamp_file_name(placed, "f.mirel")), "f.mirel: duplicate name: x at line 5 column 3");
  EXPECT_EQ(fmt::format("{}", stamp_file_name(placed, "f.mirel")), "f.mirel: duplicate name: x at line 5 column 3");
  // Only the origin counts as no place; a first-row or first-column place stays.
  EXPECT_EQ(make_located_error(kDup, {0, 7}).location, (Location{0, 7}));
  EXPECT_EQ(make_located_error(kDup, {3, 0}).location, (Location{3, 0}));

  // The debug form prints the stored zero-based numbers, 4 and 2, unlike the message. The two raw
  // strings join into one expected text.
  EXPECT_EQ(debug::debug_text(stamp_file_name(placed, "f.mirel")),
            R"(LocatedError { location: Some(Location { row: 4, column: 2 }), error: DuplicateName("x"), )"
            R"(file_name: "f.mirel" })");
}

TEST(LocatedError, FillersCopyAndKeepWhatIsThere) {
  const LocatedError placed = stamp_file_name(make_located_error(kDup, {4, 2}), "f.mirel");
  const LocatedError bare = stamp_file_name(make_located_error(CompileError(CK::Immutable, "y"), {0, 0}), "g.mirel");

  // An error that already has a place keeps it; {9, 9} is ignored.
  EXPECT_EQ(fill_location(placed, {9, 9}), placed);
  const LocatedError filled = fill_location(bare, {0, 0});  // the origin rule does not apply here
  EXPECT_EQ(filled.location, (Location{0, 0}));
  EXPECT_EQ(filled.file_name, "g.mirel");
  EXPECT_EQ(located_error_text(filled), "g.mirel: immutable: y at line 1 column 1");
  // Filling worked on a copy, so the source error still has no place.
  EXPECT_FALSE(bare.location.has_value());

  // Stamping, unlike filling, overwrites what is there, and an empty name clears the earlier one.
  EXPECT_EQ(stamp_file_name(placed, "h.mirel").file_name, "h.mirel");
  EXPECT_EQ(stamp_file_name(placed, "").file_name, "");

  const LocatedErrors both{{placed, bare}};
  const LocatedErrors after = fill_locations(both, {1, 1});
  // Asserted rather than expected, because the indexing below needs both elements.
  ASSERT_EQ(after.errors.size(), 2u);
  EXPECT_EQ(after.errors[0], placed);
  // fill_locations rebuilds an error it fills from the place and the error alone: "g.mirel" is
  // gone afterwards, whereas fill_location above kept it. An error that already had a place passes
  // through whole, file name included.
  EXPECT_EQ(after.errors[1], (LocatedError{Location{1, 1}, bare.error, ""}));
  EXPECT_EQ(both.errors[1], bare);
}

// The shown texts escape what an error quotes and its file name, not the
// line feeds between errors; without control characters they are the
// plain texts.
TEST(LocatedErrors, ShownTextsEscapeControlCharacters) {
  // ESC, NUL, DEL, a C1 character and a backslash, which stays.
  const std::string odd = std::string("1\x1b[31m") + '\0' + "\x7f\xc2\x9b\\x";
  const struct {
    LocatedError error;
    std::string plain;
    std::string shown;
  } cases[] = {
      {stamp_file_name(make_located_error(kDup, {4, 2}), "f.mirel"), "f.mirel: duplicate name: x at line 5 column 3",
       "f.mirel: duplicate name: x at line 5 column 3"},
      {make_located_error(CompileError(CK::InvalidType, odd), {0, 3}), "invalid type: " + odd + " at line 1 column 4",
       "invalid type: 1\\x1b[31m\\x00\\x7f\\u009b\\x at line 1 column 4"},
      {LocatedError{std::nullopt, CompileError(CK::ElementError, "a\r\nb\tc"), "g.mirel"}, "a\r\nb\tc", "a\\r\\nb\\tc"},
      {stamp_file_name(make_located_error(CompileError(CK::ClassError, "ok"), {1, 1}), "\x1b.mirel"),
       "\x1b.mirel: class error: ok at line 2 column 2", "\\x1b.mirel: class error: ok at line 2 column 2"},
  };
  LocatedErrors all;
  std::string plain_lines, shown_lines;
  for (const auto& c : cases) {
    EXPECT_EQ(located_error_text(c.error), c.plain);
    EXPECT_EQ(shown_located_error_text(c.error), c.shown);
    all.errors.push_back(c.error);
    // The separator goes in only once there is text before it, giving line feeds between errors
    // and none at the end.
    plain_lines += (plain_lines.empty() ? "" : "\n") + c.plain;
    shown_lines += (shown_lines.empty() ? "" : "\n") + c.shown;
  }
  EXPECT_EQ(located_errors_text(all), plain_lines);
  EXPECT_EQ(shown_located_errors_text(all), shown_lines);
  EXPECT_EQ(shown_located_errors_text(LocatedErrors{}), "");
}

TEST(LocatedErrors, WrapJoinAndDebug) {
  // Wrapping a bare compile error gives a list of one, with no place and an empty file name.
  const LocatedErrors one = errors_from_compile_error(CompileError::invalid_array_length(3, 4));
  ASSERT_EQ(one.errors.size(), 1u);
  EXPECT_EQ(one.errors[0], (LocatedError{std::nullopt, CompileError::invalid_array_length(3, 4), ""}));

  const LocatedError placed = stamp_file_name(make_located_error(kDup, {4, 2}), "f.mirel");
  EXPECT_EQ(errors_from_located_error(placed).errors, std::vector<LocatedError>{placed});

  const LocatedErrors two{{placed, one.errors[0]}};
  EXPECT_EQ(located_errors_text(two),
            "f.mirel: duplicate name: x at line 5 column 3\narray length mismatch: expected 3, actual 4");
  EXPECT_EQ(located_errors_text(LocatedErrors{}), "");

  EXPECT_EQ(debug::debug_text(LocatedErrors{}), "LocatedErrors([])");
  EXPECT_EQ(debug::debug_text(one),
            "LocatedErrors([LocatedError { location: None, error: InvalidArrayLength(3, 4), file_name: \"\" }])");
}

TEST(ErrorResults, CarryErrorsAsValues) {
  auto parse = [](bool ok) -> ParseResult<int> {
    if (!ok) return std::unexpected(ParseErrorKind(PK::MissingKey));
    return 1;
  };
  // A parse error is turned into text, carried as the payload of a CompilerError and wrapped into
  // a list, since the two result types hold different errors. On success, 1 from parse becomes 2.
  auto generate = [&](bool ok) -> LocatedResult<int> {
    auto r = parse(ok);
    if (!r)
      return std::unexpected(errors_from_compile_error(CompileError(CK::CompilerError, parse_error_text(r.error()))));
    return *r + 1;
  };
  EXPECT_EQ(generate(true).value(), 2);
  EXPECT_EQ(located_errors_text(generate(false).error()), "compiler error: missing key");
}

}  // namespace
}  // namespace diagnostics
