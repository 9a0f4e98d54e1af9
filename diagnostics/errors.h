#pragma once
// The compiler's error values. Nothing here throws: parse steps answer
// ParseResult<T>, code generation CompileResult<T> or LocatedResult<T>, and the
// compiler driver prints the error it gets back.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "diagnostics/debug_text.h"
#include "diagnostics/location.h"

namespace diagnostics {

// What a kind carries besides its tag.
enum class ErrorPayload : std::uint8_t { None, Text, Counts, Byte };

// Kind, payload, message before the payload, message after it.
#define DIAGNOSTICS_COMPILE_ERRORS(X)                                    \
  X(DuplicateName, Text, "duplicate name: ", "")                         \
  X(FunctionNotFound, Text, "function not found: ", "")                  \
  X(Immutable, Text, "immutable: ", "")                                  \
  X(InvalidType, Text, "invalid type: ", "")                             \
  X(VariableMismatch, Text, "variable id mismatch: ", "")                \
  X(VariableNotFound, Text, "variable not found: ", "")                  \
  X(RegisterNotFound, Text, "register not found: ", "")                  \
  X(TypeMismatch, Text, "type mismatc: ", "")                            \
  X(OnlyFunction, Text, "", " can only be used in function")             \
  X(InvalidTarget, Text, "invalid target: ", "")                         \
  X(InvalidModule, Text, "invalid module: ", "")                         \
  X(InvalidContextType, Text, "invalid context type: ", "")              \
  X(InvalidArrayLength, Counts, "array length mismatch: expected ", "")  \
  X(InvalidFunction, Text, "invalid function: ", "")                     \
  X(NotInBlock, Text, "control statement used outside of block: ", "")   \
  X(MissingIndex, Text, "missing index: ", "")                           \
  X(InvalidArgument, Text, "invalid argument ", "")                      \
  X(InvalidFstring, Text, "invalid f-string: ", "")                      \
  X(RegisterOverflow, Text, "can't use more than 256 registers: ", "")   \
  X(ClassError, Text, "class error: ", "")                               \
  X(InvalidOpcode, Byte, "invalid opcode byte: ", "")                    \
  X(NotImplemented, Text, "not implemented: ", "")                       \
  X(MissingDeployer, None, "missing deployer function", "")              \
  X(CompilerError, Text, "compiler error: ", "")                         \
  X(MissingSource, None, "no source files to compile", "")               \
  /* Building the manifest's elements: the text is the whole message. */ \
  X(ElementError, Text, "", "")

#define DIAGNOSTICS_PARSE_ERRORS(X)                                                                            \
  X(Eof, None, "end of file", "")                                                                              \
  X(InvalidToken, Text, "invalid token: ", "")                                                                 \
  X(InvalidDedent, None, "invalid de-dentation", "")                                                           \
  X(InvalidFunction, Text, "invalid function: ", "")                                                           \
  X(InvalidNumber, Text, "invalid number: ", "")                                                               \
  X(MissingKey, None, "missing key", "")                                                                       \
  X(InvalidKey, Text, "invalid key: ", "")                                                                     \
  X(InvalidExpressionList, None, "list of expressions can only be used at the left side of an assignment", "") \
  X(ListLengthMismatch, None, "lists have different lenghts", "")                                              \
  X(MissingType, Text, "missing type for: ", "")                                                               \
  X(MissingName, Text, "missing name for: ", "")                                                               \
  X(ParserError, Text, "", "")                                                                                 \
  X(InvalidFString, Text, "", "")

// An error of the data model, the code generator or the compiler driver.
// Build one with the constructor matching the kind's payload; a mismatch is
// a bug and aborts.
class CompileError {
 public:
  enum class Kind : std::uint8_t {
#define DIAGNOSTICS_ERROR_ENUM(name, payload, before, after) name,
    DIAGNOSTICS_COMPILE_ERRORS(DIAGNOSTICS_ERROR_ENUM)
#undef DIAGNOSTICS_ERROR_ENUM
  };

  explicit CompileError(Kind kind);           // MissingDeployer, MissingSource
  CompileError(Kind kind, std::string text);  // every kind with a text
  static CompileError invalid_array_length(std::uint64_t expected, std::uint64_t actual);
  static CompileError invalid_opcode(std::uint8_t byte);

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  std::uint64_t expected() const { return expected_; }
  std::uint64_t actual() const { return actual_; }
  std::uint8_t opcode() const { return static_cast<std::uint8_t>(expected_); }

  friend bool operator==(const CompileError&, const CompileError&) = default;

 private:
  CompileError(Kind kind, std::uint64_t expected, std::uint64_t actual)
      : kind_(kind), expected_(expected), actual_(actual) {}

  Kind kind_;
  std::string text_;
  std::uint64_t expected_ = 0;  // also the opcode byte
  std::uint64_t actual_ = 0;
};

// An error of the lexer or the grammar; a failed parse reaches its caller as
// ParserError holding the whole message.
class ParseErrorKind {
 public:
  enum class Kind : std::uint8_t {
#define DIAGNOSTICS_ERROR_ENUM(name, payload, before, after) name,
    DIAGNOSTICS_PARSE_ERRORS(DIAGNOSTICS_ERROR_ENUM)
#undef DIAGNOSTICS_ERROR_ENUM
  };

  explicit ParseErrorKind(Kind kind);           // kinds without a text
  ParseErrorKind(Kind kind, std::string text);  // kinds with a text

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }

  friend bool operator==(const ParseErrorKind&, const ParseErrorKind&) = default;

 private:
  Kind kind_;
  std::string text_;
};

// A compile error with where it was found. An empty file_name means none.
struct LocatedError {
  std::optional<Location> location;
  CompileError error;
  std::string file_name;

  friend bool operator==(const LocatedError&, const LocatedError&) = default;
};

// The errors of code generation, in the order they were raised.
struct LocatedErrors {
  std::vector<LocatedError> errors;

  friend bool operator==(const LocatedErrors&, const LocatedErrors&) = default;
};

template <class T>
using ParseResult = std::expected<T, ParseErrorKind>;
template <class T>
using CompileResult = std::expected<T, CompileError>;
template <class T>
using LocatedResult = std::expected<T, LocatedErrors>;

std::string_view compile_error_kind_name(CompileError::Kind kind);
ErrorPayload compile_error_payload(CompileError::Kind kind);
std::string_view parse_error_kind_name(ParseErrorKind::Kind kind);
ErrorPayload parse_error_payload(ParseErrorKind::Kind kind);

// Row 0, column 0 counts as no location here (and only here).
LocatedError make_located_error(const CompileError& error, Location location);
// Keeps a location the error already has, else takes the given one.
LocatedError fill_location(const LocatedError& error, Location location);
LocatedError stamp_file_name(const LocatedError& error, std::string file_name);
// Errors without a location get the given one and lose their file name;
// located ones are kept as they are.
LocatedErrors fill_locations(const LocatedErrors& errors, Location location);
LocatedErrors errors_from_compile_error(CompileError error);
LocatedErrors errors_from_located_error(LocatedError error);

// Messages shown to users.
std::string compile_error_text(const CompileError& error);
std::string parse_error_text(const ParseErrorKind& error);
// "file: message at line R column C"; without a location the bare message.
std::string located_error_text(const LocatedError& error);
// One error per line, no line feed after the last.
std::string located_errors_text(const LocatedErrors& errors);
// The same texts as a person reads them, in a log or on a terminal: every
// control character of an error's own text and of its file name escaped
// (support::EscapeControls), so that text quoted from a source, a line
// feed too, stays inside its error's line; the line feeds between errors
// stay.
std::string shown_located_error_text(const LocatedError& error);
std::string shown_located_errors_text(const LocatedErrors& errors);

// Debug forms: DuplicateName("x"), InvalidArrayLength(3, 4), MissingKey,
// LocatedError { location: None, error: ..., file_name: "" },
// LocatedErrors([...]).
void debug_fmt(debug::Writer& w, const CompileError& error);
void debug_fmt(debug::Writer& w, const ParseErrorKind& error);
void debug_fmt(debug::Writer& w, const LocatedError& error);
void debug_fmt(debug::Writer& w, const LocatedErrors& errors);

}  // namespace diagnostics

template <>
struct fmt::formatter<diagnostics::CompileError> : fmt::formatter<std::string_view> {
  auto format(const diagnostics::CompileError& e, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(diagnostics::compile_error_text(e), ctx);
  }
};
template <>
struct fmt::formatter<diagnostics::ParseErrorKind> : fmt::formatter<std::string_view> {
  auto format(const diagnostics::ParseErrorKind& e, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(diagnostics::parse_error_text(e), ctx);
  }
};
template <>
struct fmt::formatter<diagnostics::LocatedError> : fmt::formatter<std::string_view> {
  auto format(const diagnostics::LocatedError& e, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(diagnostics::located_error_text(e), ctx);
  }
};
template <>
struct fmt::formatter<diagnostics::LocatedErrors> : fmt::formatter<std::string_view> {
  auto format(const diagnostics::LocatedErrors& e, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(diagnostics::located_errors_text(e), ctx);
  }
};
