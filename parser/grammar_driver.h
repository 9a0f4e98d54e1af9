#pragma once
// What the generated grammar shares with its caller during one parse: the
// lexer it pulls from, the values of the symbols on its stack, what it
// remembers of the token stream for error messages and empty spans, and the
// outcome. Internal to the parser.
//
// Symbol values live in typed stores here; the parser's own stack holds only
// small handles to them, so that passing a value through the many
// one-symbol productions of the expression tiers copies four bytes. A value
// is put once, when its production builds it, and taken once, by the
// production that consumes it. Whatever is still stored when a parse fails
// goes with the driver.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "parser/actions.h"
#include "parser/ast.h"
#include "parser/lexer.h"
#include "parser/location.h"
#include "parser/parse.h"
#include "parser/token.h"
#include "support/invariant.h"

namespace parser {

// A stored value of type T.
template <class T>
struct Handle {
  std::uint32_t index;
};

// Values of one type; freed places are reused, so a store holds about as many
// values as the parser's stack at its deepest.
template <class T>
class SlotStore {
 public:
  Handle<T> put(T value) {
    if (free_.empty()) {
      items_.push_back(std::move(value));
      live_.push_back(1);
      return {static_cast<std::uint32_t>(items_.size() - 1)};
    }
    const std::uint32_t index = free_.back();
    free_.pop_back();
    items_[index] = std::move(value);
    live_[index] = 1;
    return {index};
  }

  T take(Handle<T> handle) {
    support::Check(handle.index < items_.size() && live_[handle.index], "grammar value taken twice");
    live_[handle.index] = 0;
    free_.push_back(handle.index);
    return std::move(items_[handle.index]);
  }

  const T& peek(Handle<T> handle) const {
    support::Check(handle.index < items_.size() && live_[handle.index], "grammar value not stored");
    return items_[handle.index];
  }

 private:
  std::vector<T> items_;
  std::vector<std::uint8_t> live_;
  std::vector<std::uint32_t> free_;
};

template <class... Ts>
class ValueStores {
 public:
  template <class T>
  Handle<T> put(T value) {
    return std::get<SlotStore<T>>(stores_).put(std::move(value));
  }
  template <class T>
  T take(Handle<T> handle) {
    return std::get<SlotStore<T>>(stores_).take(handle);
  }
  template <class T>
  const T& peek(Handle<T> handle) const {
    return std::get<SlotStore<T>>(stores_).peek(handle);
  }

 private:
  std::tuple<SlotStore<Ts>...> stores_;
};

// Every type of value that a grammar symbol carries, apart from the small
// enumerations that the parser's stack holds directly.
using GrammarValues =
    ValueStores<LexToken, std::string, std::vector<std::string>, LocatedExpr, std::vector<LocatedExpr>, LocatedStmt,
                Block, std::vector<Block>, std::vector<ElseIfClause>, Located<CatchHandlerData>,
                std::vector<Located<CatchHandlerData>>, TargetValue, std::vector<TargetValue>,
                std::vector<Located<StateField>>, Located<ArgData>, std::vector<Located<ArgData>>, TypeExpr,
                std::vector<MapEntry>, CallArg, std::vector<CallArg>>;

struct GrammarDriver {
  explicit GrammarDriver(Lexer& l) : lexer(l) {}

  template <class T>
  Handle<T> put(T value) {
    return values.put(std::move(value));
  }
  template <class T>
  T take(Handle<T> handle) {
    return values.take(handle);
  }

  Lexer& lexer;
  GrammarValues values;
  // End of the most recently read token.
  Location last_location{};
  // Whether a token (not the end of input) is the current lookahead, and
  // where it starts: an empty production is placed there.
  bool has_lookahead = false;
  Location lookahead_start{};
  // The last token read, for the message that rejects it; its text stays in
  // the token's stored value.
  TokenKind lookahead_kind = TokenKind::Eof;
  // The last token read when its kind is no terminal (it reaches the grammar
  // as an undefined token and carries no value there).
  LexToken unusable{};

  std::optional<ParsedFile> result;
  std::optional<GrammarError> error;
};

}  // namespace parser
