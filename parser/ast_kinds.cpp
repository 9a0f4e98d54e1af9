/*
 * Maps the kind enums to their fixed spellings. Each enum has a table indexed by the enumerator's
 * numeric value, and the lookup functions all go through entry, which checks the range first. The
 * debug_fmt overloads print the variant spelling, not the lower-case one.
 */
#include "parser/ast_kinds.h"

#include <array>

#include "support/invariant.h"

namespace parser {
namespace debug = diagnostics::debug;

namespace {

struct KindNames {
  std::string_view variant;  // debug text
  std::string_view text;     // text form
};

// Rows stand in enumerator order: StateKind::Ephemeral is 1 and so picks the second row. A new
// enumerator needs its row at the matching position; raising the array size without adding a row
// would compile and yield empty text.
constexpr std::array<KindNames, 2> kStateKinds{{{"Persistent", "persistent"}, {"Ephemeral", "ephemeral"}}};
constexpr std::array<KindNames, 5> kFunctionKinds{{
    {"Local", "local"},
    {"Invokable", "invokable"},
    {"Interactable", "interactable"},
    {"Deployer", "deployer"},
    {"Enlister", "enlister"},
}};
constexpr std::array<std::string_view, 2> kFunctionAttrs{"Mutating", "Payable"};
// One name serves both forms.
constexpr std::array<std::string_view, 6> kContextTypes{"State", "Funds", "Vault", "Datastore", "Logics", "Assets"};

template <class T, std::size_t N, class E>
const T& entry(const std::array<T, N>& table, E value) {
  const auto i = static_cast<std::size_t>(value);
  // Checked before indexing, since a cast can give an enum a value that has no enumerator.
  support::Check(i < N, "kind value out of range");
  return table[i];
}

}  // namespace

std::string_view state_kind_variant(StateKind k) { return entry(kStateKinds, k).variant; }
std::string_view function_kind_variant(FunctionKind k) { return entry(kFunctionKinds, k).variant; }
std::string_view function_attr_variant(FunctionAttr a) { return entry(kFunctionAttrs, a); }

std::string_view state_kind_name(StateKind k) { return entry(kStateKinds, k).text; }
std::string_view function_kind_name(FunctionKind k) { return entry(kFunctionKinds, k).text; }
std::string_view context_type_name(ContextType c) { return entry(kContextTypes, c); }

void debug_fmt(debug::Writer& w, StateKind k) { w.text(state_kind_variant(k)); }
void debug_fmt(debug::Writer& w, FunctionKind k) { w.text(function_kind_variant(k)); }
void debug_fmt(debug::Writer& w, FunctionAttr a) { w.text(function_attr_variant(a)); }
void debug_fmt(debug::Writer& w, ContextType c) { w.text(context_type_name(c)); }

}  // namespace parser
