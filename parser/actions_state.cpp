// Actions of the statements that read and write state through references
// `Module.Context.field`.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "parser/actions.h"
#include "parser/actions_util.h"

namespace parser {
using diagnostics::ParseErrorKind;
using diagnostics::ParseResult;
namespace debug = diagnostics::debug;

namespace {

// Matched by exact, case-sensitive comparison, so "state" is not a context word. Keep the array
// size equal to the number of entries: a larger size would add pairs with an empty word, which an
// empty name would then match.
constexpr std::array<std::pair<std::string_view, ContextType>, 6> kContextWords{{
    {"State", ContextType::State},
    {"Funds", ContextType::Funds},
    {"Vault", ContextType::Vault},
    {"Datastore", ContextType::Datastore},
    {"Logics", ContextType::Logics},
    {"Assets", ContextType::Assets},
}};

// Both names are copied into the node through TextInit, so the views need to stay valid only for
// the duration of the call.
Located<StateField> state_ref(std::string_view module_name, ContextType ctx_type, std::string_view field, Span span) {
  return Located<StateField>{span.start, span.end, StateField{TextInit{module_name}, ctx_type, TextInit{field}}};
}

// The names bound by a block or an observe: each local must be a plain name.
ParseResult<std::vector<std::string>> local_names(std::vector<LocatedExpr> locals) {
  std::vector<std::string> names;
  names.reserve(locals.size());
  for (LocatedExpr& local : locals) {
    // Any other kind of expression, such as a Subscript `a[i]`, gives null here and is refused
    // below.
    auto* name = std::get_if<expr::Name>(&local.node);
    if (!name) {
      // The first local that is not a Name ends the walk and the names gathered so far are
      // dropped. The error carries the debug text of the whole located expression, its place
      // included.
      return std::unexpected(ParseErrorKind(ParseErrorKind::Kind::InvalidToken, debug::debug_text(local)));
    }
    // `locals` was taken by value, so the id can be moved out of the node instead of copied.
    names.push_back(std::move(name->id));
  }
  return names;
}

// Shared by the mutate and observe builders. Statement is filled by position, so its fields must
// come in the order references, local names, body. The locals are checked first, and a bad one
// returns its error before any statement is built.
template <class Statement>
ParseResult<LocatedStmt> state_block(std::vector<LocatedExpr> locals, std::vector<Located<StateField>> refs,
                                     Block body, Span span) {
  auto targets = local_names(std::move(locals));
  if (!targets) return std::unexpected(std::move(targets.error()));
  return located_stmt(Statement{std::move(refs), std::move(*targets), std::move(body)}, span);
}

}  // namespace

// Turns a context word of the source into its ContextType by a linear search of kContextWords.
// `span` serves only the error text.
ParseResult<ContextType> parse_context_type(std::string_view name, Span span) {
  for (const auto& [word, ctx_type] : kContextWords) {
    if (name == word) return ctx_type;
  }
  // For the name "Foo" the message reads "Invalid context type 'Foo' at", followed by the start
  // and end of the span.
  return std::unexpected(
      ParseErrorKind(ParseErrorKind::Kind::ParserError,
                     fmt::format("Invalid context type '{}' at {} - {}", name, debug::debug_text(span.start),
                                 debug::debug_text(span.end))));
}

// Starts the list that append_state_ref_tail extends at the back and build_state_ref_list
// completes at the front. Starting with B, appending C and then building with A gives A, B, C.
std::vector<Located<StateField>> start_state_ref_tail(std::string_view module_name, ContextType ctx_type,
                                                      std::string_view field, Span span) {
  std::vector<Located<StateField>> tail;
  tail.push_back(state_ref(module_name, ctx_type, field, span));
  return tail;
}

std::vector<Located<StateField>> append_state_ref_tail(std::vector<Located<StateField>> tail,
                                                       std::string_view module_name, ContextType ctx_type,
                                                       std::string_view field, Span span) {
  tail.push_back(state_ref(module_name, ctx_type, field, span));
  return tail;
}

std::vector<Located<StateField>> build_state_ref_list(std::string_view module_name, ContextType ctx_type,
                                                      std::string_view field, Span span,
                                                      std::vector<Located<StateField>> tail) {
  // The reference given here goes before those already collected, which keeps the list in order.
  // With an empty tail the result is a list of one.
  tail.insert(tail.begin(), state_ref(module_name, ctx_type, field, span));
  return tail;
}

ParseResult<LocatedStmt> build_mutate_open_stmt(std::vector<LocatedExpr> locals,
                                                std::vector<Located<StateField>> refs, Block body, Span span) {
  return state_block<stmt::MutateOpen>(std::move(locals), std::move(refs), std::move(body), span);
}

ParseResult<LocatedStmt> build_observe_block_stmt(std::vector<LocatedExpr> locals,
                                                  std::vector<Located<StateField>> refs, Block body, Span span) {
  return state_block<stmt::Observe>(std::move(locals), std::move(refs), std::move(body), span);
}

// Gives the same Observe node as the block form, but with an empty body. The locals must still be
// plain names.
ParseResult<LocatedStmt> build_observe_stmt(std::vector<LocatedExpr> locals, std::vector<Located<StateField>> refs,
                                            Span span) {
  return state_block<stmt::Observe>(std::move(locals), std::move(refs), Block{}, span);
}

// Unlike the forms above, the targets stay whole expressions and do not pass through local_names.
// Nothing can be refused here, so the result is a plain LocatedStmt.
LocatedStmt build_mutate_into_stmt(std::vector<LocatedExpr> locals, std::vector<Located<StateField>> refs,
                                   Span span) {
  return located_stmt(stmt::MutateInto{std::move(refs), std::move(locals)}, span);
}

}  // namespace parser
