// Parses arbitrary bytes as a Mirel module. A parse must end with a file or
// with a message; every node of a parsed file has an end that does not come
// before its start.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "parser/ast.h"
#include "parser/parse.h"
#include "support/invariant.h"

namespace {

// Rows decide first and columns only break a tie, so row 1, column 9 comes before row 2, column 1.
// Equal positions pass, which lets a node have an empty span.
bool before_or_at(diagnostics::Location a, diagnostics::Location b) {
  return a.row < b.row || (a.row == b.row && a.column <= b.column);
}

// Each trait is false by default and true for one wrapper template. check_spans deduces T without
// const, so the specializations need only the plain types.
template <class T>
struct IsLocated : std::false_type {};
template <class T>
struct IsLocated<parser::Located<T>> : std::true_type {};
template <class T>
struct IsBox : std::false_type {};
template <class T>
struct IsBox<parser::Box<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVariant : std::false_type {};
template <class... Ts>
struct IsVariant<std::variant<Ts...>> : std::true_type {};
template <class T>
struct IsPair : std::false_type {};
template <class A, class B>
struct IsPair<std::pair<A, B>> : std::true_type {};

// Walks every value reachable from `v` through the nodes' field lists.
template <class T>
void check_spans(const T& v) {
  // A type that matches no branch is a leaf and passes unchecked. A new wrapper in the AST
  // therefore needs its own trait and branch here, or the nodes inside it are silently skipped.
  if constexpr (IsLocated<T>::value) {
    // Presence is checked first because the next check dereferences the optional.
    support::Check(v.end_location.has_value(), "node without an end");
    support::Check(before_or_at(v.location, *v.end_location), "node ends before it starts");
    check_spans(v.node);
  } else if constexpr (IsBox<T>::value) {
    check_spans(*v);
  } else if constexpr (IsVector<T>::value) {
    for (const auto& item : v) check_spans(item);
  } else if constexpr (IsOptional<T>::value) {
    if (v) check_spans(*v);
  } else if constexpr (IsVariant<T>::value) {
    // Only the alternative held at run time is walked.
    std::visit([](const auto& alt) { check_spans(alt); }, v);
  } else if constexpr (IsPair<T>::value) {
    check_spans(v.first);
    check_spans(v.second);
  } else if constexpr (parser::AstRecord<T>) {
    // The field lists hand out member pointers.
    T::each_field([&](std::string_view, auto member) { check_spans(v.*member); });
  } else if constexpr (parser::AstTuple<T>) {
    T::each_item([&](auto member) { check_spans(v.*member); });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  auto file = parser::parse_program(source);
  if (!file) {
    // Bad input is an ordinary outcome, but it must be reported as a ParserError with some text.
    support::Check(file.error().kind() == diagnostics::ParseErrorKind::Kind::ParserError, "failure of another kind");
    support::Check(!file.error().text().empty(), "failure without a message");
    return 0;
  }
  support::Check(!file->module.empty(), "file without a module name");
  // The name belongs to the caller, which fills it in after parsing.
  support::Check(file->file_name.empty(), "the parser names no file");
  // The spans are compared start to end within one node; a child lying outside its parent is not
  // detected.
  check_spans(file->body);
  return 0;
}
