/*
 * Builds compile and parse errors, gives them places and renders them as messages or debug text.
 * Two constant tables, expanded from the same macro lists as the Kind enums, hold the name,
 * payload and message parts of a kind. The public constructors check their payload against the
 * tables, and the text and debug functions choose their format from them. Functions that add a
 * location or file name return a new value and leave the original as it was. Plain and escaped
 * messages share the same templates and differ in the text function passed in.
 */
#include "diagnostics/errors.h"

#include <array>
#include <utility>

#include "support/format.h"
#include "support/invariant.h"

namespace diagnostics {
namespace {

struct ErrorInfo {
  std::string_view name;
  ErrorPayload payload;
  std::string_view before;  // message text before the payload
  std::string_view after;   // and after it
};

// The enums expand the same lists in the same order, so a kind's numeric value is its row here,
// and #name makes the debug name match the enumerator.
#define DIAGNOSTICS_ERROR_INFO(name, payload, before, after) {#name, ErrorPayload::payload, before, after},
constexpr ErrorInfo kCompileErrors[] = {DIAGNOSTICS_COMPILE_ERRORS(DIAGNOSTICS_ERROR_INFO)};
constexpr ErrorInfo kParseErrors[] = {DIAGNOSTICS_PARSE_ERRORS(DIAGNOSTICS_ERROR_INFO)};
#undef DIAGNOSTICS_ERROR_INFO

// Adding or removing a kind means changing the count here too.
static_assert(std::size(kCompileErrors) == 26);
static_assert(std::size(kParseErrors) == 13);

const ErrorInfo& info(CompileError::Kind kind) {
  const auto i = static_cast<std::size_t>(kind);
  // Comes before the indexing, because a Kind cast from a stray number could lie past the table.
  support::Check(i < std::size(kCompileErrors), "compile error kind out of range");
  return kCompileErrors[i];
}

const ErrorInfo& info(ParseErrorKind::Kind kind) {
  const auto i = static_cast<std::size_t>(kind);
  support::Check(i < std::size(kParseErrors), "parse error kind out of range");
  return kParseErrors[i];
}

// Compares the payload a constructor supplies with the one listed: MissingSource built with a text
// brings Text where the table says None, and aborts.
void check_payload(const ErrorInfo& i, ErrorPayload used) {
  if (i.payload != used) {
    support::Abort(fmt::format("error kind {} built with the wrong payload", i.name));
  }
}

}  // namespace

CompileError::CompileError(Kind kind) : kind_(kind) { check_payload(info(kind), ErrorPayload::None); }

CompileError::CompileError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {
  check_payload(info(kind), ErrorPayload::Text);
}

// The private constructor checks no payload, so the kind named here has to stay listed as Counts.
CompileError CompileError::invalid_array_length(std::uint64_t expected, std::uint64_t actual) {
  return CompileError(Kind::InvalidArrayLength, expected, actual);
}

// The byte travels in expected_, and opcode() narrows it back without loss.
CompileError CompileError::invalid_opcode(std::uint8_t byte) { return CompileError(Kind::InvalidOpcode, byte, 0); }

ParseErrorKind::ParseErrorKind(Kind kind) : kind_(kind) { check_payload(info(kind), ErrorPayload::None); }

ParseErrorKind::ParseErrorKind(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {
  check_payload(info(kind), ErrorPayload::Text);
}

std::string_view compile_error_kind_name(CompileError::Kind kind) { return info(kind).name; }
ErrorPayload compile_error_payload(CompileError::Kind kind) { return info(kind).payload; }
std::string_view parse_error_kind_name(ParseErrorKind::Kind kind) { return info(kind).name; }
ErrorPayload parse_error_payload(ParseErrorKind::Kind kind) { return info(kind).payload; }

LocatedError make_located_error(const CompileError& error, Location location) {
  LocatedError out{std::nullopt, error, ""};
  // One nonzero part is enough: row 0, column 5 is kept, while 0 and 0 leaves nullopt.
  if (location.row != 0 || location.column != 0) out.location = location;
  return out;
}

LocatedError fill_location(const LocatedError& error, Location location) {
  LocatedError out = error;
  // Unlike fill_locations(), this keeps the file name when it sets the location.
  if (!out.location) out.location = location;
  return out;
}

LocatedError stamp_file_name(const LocatedError& error, std::string file_name) {
  LocatedError out = error;
  out.file_name = std::move(file_name);
  return out;
}

LocatedErrors fill_locations(const LocatedErrors& errors, Location location) {
  LocatedErrors out;
  out.errors.reserve(errors.errors.size());
  for (const LocatedError& e : errors.errors) {
    if (e.location) {
      out.errors.push_back(e);
    } else {
      // File names have to be stamped after this step, or those of errors without a location are
      // lost.
      out.errors.push_back(LocatedError{location, e.error, ""});
    }
  }
  return out;
}

LocatedErrors errors_from_compile_error(CompileError error) {
  LocatedErrors out;
  out.errors.push_back(LocatedError{std::nullopt, std::move(error), ""});
  return out;
}

LocatedErrors errors_from_located_error(LocatedError error) {
  LocatedErrors out;
  out.errors.push_back(std::move(error));
  return out;
}

std::string compile_error_text(const CompileError& error) {
  const ErrorInfo& i = info(error.kind());
  switch (i.payload) {
    case ErrorPayload::None: return std::string(i.before);
    case ErrorPayload::Text: return fmt::format("{}{}{}", i.before, error.text(), i.after);
    // The leading text ends in "expected ", so 3 and 4 give "array length mismatch: expected 3,
    // actual 4".
    case ErrorPayload::Counts: return fmt::format("{}{}, actual {}", i.before, error.expected(), error.actual());
    // fmt prints a uint8_t as a number, not a character: 255 gives "invalid opcode byte: 255".
    case ErrorPayload::Byte: return fmt::format("{}{}", i.before, error.opcode());
  }
  // Each case above returns, so this is reached only by a payload value outside the enum.
  support::Abort("unknown error payload");
}

std::string parse_error_text(const ParseErrorKind& error) {
  const ErrorInfo& i = info(error.kind());
  // The parse list uses just None and Text, so a kind that is not None has a text; a new payload
  // there would need its own branch.
  if (i.payload == ErrorPayload::None) return std::string(i.before);
  return fmt::format("{}{}{}", i.before, error.text(), i.after);
}

namespace {

// The message of an error with its place, its texts written by `text`.
template <class Text>
std::string placed_text(const LocatedError& error, Text text) {
  // Message and file name pass through `text` separately, before they are joined, so the line
  // feeds that joined_text() adds between errors are not escaped.
  std::string message = text(compile_error_text(error.error));
  // Without a location the file name is left out too, even if one is set.
  if (!error.location) return message;
  const std::uint64_t line = std::uint64_t{error.location->row} + 1;
  const std::uint64_t column = std::uint64_t{error.location->column} + 1;
  if (error.file_name.empty()) return fmt::format("{} at line {} column {}", message, line, column);
  return fmt::format("{}: {} at line {} column {}", text(error.file_name), message, line, column);
}

template <class Text>
std::string joined_text(const LocatedErrors& errors, Text text) {
  std::string out;
  for (std::size_t i = 0; i < errors.errors.size(); ++i) {
    if (i > 0) out.push_back('\n');
    out += placed_text(errors.errors[i], text);
  }
  return out;
}

std::string as_is(std::string text) { return text; }
std::string escaped(const std::string& text) { return support::EscapeControls(text); }

}  // namespace

std::string located_error_text(const LocatedError& error) { return placed_text(error, as_is); }
std::string located_errors_text(const LocatedErrors& errors) { return joined_text(errors, as_is); }
std::string shown_located_error_text(const LocatedError& error) { return placed_text(error, escaped); }
std::string shown_located_errors_text(const LocatedErrors& errors) { return joined_text(errors, escaped); }

void debug_fmt(debug::Writer& w, const CompileError& error) {
  const ErrorInfo& i = info(error.kind());
  switch (i.payload) {
    case ErrorPayload::None: w.text(i.name); break;
    // The text goes through Writer::value(), so it comes out quoted and escaped, and the closing
    // parenthesis is written when the temporary Tuple dies at the semicolon.
    case ErrorPayload::Text: w.tuple(i.name).item(error.text()); break;
    case ErrorPayload::Counts: w.tuple(i.name).item(error.expected()).item(error.actual()); break;
    case ErrorPayload::Byte: w.tuple(i.name).item(error.opcode()); break;
  }
}

void debug_fmt(debug::Writer& w, const ParseErrorKind& error) {
  const ErrorInfo& i = info(error.kind());
  if (i.payload == ErrorPayload::None) {
    w.text(i.name);
  } else {
    w.tuple(i.name).item(error.text());
  }
}

void debug_fmt(debug::Writer& w, const LocatedError& error) {
  w.record("LocatedError")
      .field("location", error.location)
      .field("error", error.error)
      .field("file_name", error.file_name);
}

void debug_fmt(debug::Writer& w, const LocatedErrors& errors) { w.tuple("LocatedErrors").item(errors.errors); }

}  // namespace diagnostics
