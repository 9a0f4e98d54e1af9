#pragma once
// What the generated grammar shares with its caller during one parse: the
// lexer it pulls from, the values of the symbols on its stack, what it
// remembers of the token stream for error messages and empty spans, and the
// outcome. Internal to the parser.
//
// Symbol values live in typed stores here; the parser's own stack holds only
// small handles to them, so that passing a value through the many
// one-symbol productions of the expression tiers copies four bytes. A value
// is built once, in its place, by its production (a list may then grow
// there, an element per reduction), and taken once, by the production that
// consumes it. Whatever is still stored when a parse fails goes with the
// driver.
//
// Each stored value also records how deeply it nests. The tree is walked
// recursively everywhere (destruction, copies, debug text, JSON, code
// generation), so the nesting is counted where nodes are built and a tree
// deeper than kMaxNestingDepth is never built.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "diagnostics/location.h"
#include "parser/actions.h"
#include "parser/ast.h"
#include "parser/lexer.h"
#include "parser/parse.h"
#include "parser/token.h"
#include "support/invariant.h"

namespace parser {

// A stored value of type T.
template <class T>
struct Handle {
  std::uint32_t index;
};

// A token's text, by its place in the driver's list of texts.
struct TextHandle {
  std::uint32_t index;
};

// A list still being gathered (a block's statements, a call's arguments):
// its elements are those of the driver's open elements of type T from
// `start` on.
template <class T>
struct OpenList {
  std::uint32_t start;
};

// The values after an "=": the first expression and, when more follow, the
// list of the others. They stay stored until the statement takes them, so a
// `var` of one value (the common case) never builds a list to unpack. Stored
// itself, so that the parser's stack entries stay one handle wide.
struct AssignedValues {
  Handle<LocatedExpr> first;
  Handle<std::vector<LocatedExpr>> more;
  bool has_more;
};

// The kinds of node whose nesting is bounded.
enum class NodeClass : std::uint8_t { Expression, Statement, Type };
inline constexpr std::size_t kNodeClassCount = 3;

// How deeply a value nests: per kind of node, the most nodes of that kind on
// one path from the value down to a leaf. Bounded by kMaxNestingDepth, so
// any walk that recurses once per node stays within a known depth.
struct Nesting {
  std::array<std::uint16_t, kNodeClassCount> levels{};

  void include(const Nesting& other) {
    // Names and tokens, most of what is taken, hold no node.
    static_assert(kNodeClassCount == 3);
    if ((other.levels[0] | other.levels[1] | other.levels[2]) == 0) return;
    levels[0] = std::max(levels[0], other.levels[0]);
    levels[1] = std::max(levels[1], other.levels[1]);
    levels[2] = std::max(levels[2], other.levels[2]);
  }
};

// The class of node that a value of type T is, if it is one.
template <class T>
constexpr std::optional<NodeClass> node_class() {
  if constexpr (std::is_same_v<T, LocatedExpr>) return NodeClass::Expression;
  if constexpr (std::is_same_v<T, LocatedStmt>) return NodeClass::Statement;
  if constexpr (std::is_same_v<T, TypeExpr>) return NodeClass::Type;
  return std::nullopt;
}

// Values of one type, each with its nesting; freed places are reused, so a
// store holds about as many values as the parser's stack at its deepest (and
// the elements of the open lists). A
// place holds its value, nesting and liveness side by side: a put or take
// touches one record. A value is built in its place, from what the action's
// builder returns, and moved out once, by the action that takes it: no node
// is moved on its way in, nor through a temporary on its way out.
// The steps every action takes (open a place, keep the value, take one) are
// made part of the action: called, each would cost as much again in saved
// registers.
template <class T>
class SlotStore {
 public:
  // A place for a new value, which the caller builds there at once, at
  // `address`, from its builder's prvalue itself (no move), and then marks
  // `made`; meanwhile it may take values of this store, not put any. Should
  // the build throw, the place is only lost to reuse; nothing is left half
  // made.
  [[gnu::always_inline]] Handle<T> open_place() {
    std::uint32_t index;
    if (free_.empty()) {
      support::Check(slots_.size() < std::numeric_limits<std::uint32_t>::max(), "too many grammar values");
      index = static_cast<std::uint32_t>(slots_.size());
      slots_.emplace_back();
    } else {
      index = free_.back();
      free_.pop_back();
    }
    slots_[index].clear();
    return {index};
  }
  void* address(Handle<T> handle) { return std::addressof(slots_[handle.index].value); }
  // Returns the value's nesting, for the caller to fill in.
  Nesting& made(Handle<T> handle) {
    Slot& slot = slots_[handle.index];
    slot.made = true;
    slot.live = true;
    return slot.nesting;
  }

  // Destroys a value that was put and is not wanted after all.
  void drop(Handle<T> handle) { release(live_slot(handle), handle.index); }

  // The value, left in its place for the action to move where it goes: a
  // node built around it moves it once, not through a temporary. What the
  // move leaves behind is destroyed when the place is used again, so the
  // reference holds until the next put of this store.
  [[gnu::always_inline]] T&& take(Handle<T> handle, Nesting& nesting) {
    Slot& slot = live_slot(handle);
    nesting.include(slot.nesting);
    slot.live = false;
    free_.push_back(handle.index);
    return std::move(slot.value);
  }

  // Takes the value straight to the end of `list`: one move, where taking
  // it and then pushing it would be two.
  [[gnu::always_inline]] void take_to(std::vector<T>& list, Handle<T> handle, Nesting& nesting) {
    Slot& slot = live_slot(handle);
    nesting.include(slot.nesting);
    list.push_back(std::move(slot.value));
    release(slot, handle.index);
  }

  // A value that stays in its place while an action adds to it.
  T& at(Handle<T> handle) { return live_slot(handle).value; }
  Nesting& nesting(Handle<T> handle) { return live_slot(handle).nesting; }

 private:
  struct Slot {
    Slot() {}  // NOLINT(modernize-use-equals-default): the union member stays unmade.
    Slot(Slot&& other) noexcept(std::is_nothrow_move_constructible_v<T>)
        : nesting(other.nesting), made(other.made), live(other.live) {
      if (made) ::new (static_cast<void*>(std::addressof(value))) T(std::move(other.value));
    }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    Slot& operator=(Slot&&) = delete;
    ~Slot() { clear(); }

    void clear() {
      if (made) value.~T();
      made = false;
    }

    union {
      T value;
    };
    Nesting nesting{};
    // Whether the place holds an object: the stored value while live, else
    // what a take left behind.
    bool made = false;
    bool live = false;
  };

  Slot& live_slot(Handle<T> handle) {
    support::Check(handle.index < slots_.size() && slots_[handle.index].live, "grammar value taken twice");
    return slots_[handle.index];
  }

  void release(Slot& slot, std::uint32_t index) {
    slot.clear();
    slot.live = false;
    free_.push_back(index);
  }

  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_;
};

template <class... Ts>
class ValueStores {
 public:
  template <class T>
  SlotStore<T>& of() {
    return std::get<SlotStore<T>>(stores_);
  }

 private:
  std::tuple<SlotStore<Ts>...> stores_;
};

// Every type of value that a grammar symbol carries, apart from the small
// enumerations and token texts that the parser's stack holds directly.
using GrammarValues =
    ValueStores<NamesAt, LocatedExpr, std::vector<LocatedExpr>, LocatedStmt, Block, std::vector<ElseIfClause>,
                Located<CatchHandlerData>, std::vector<Located<CatchHandlerData>>, TargetValue,
                std::vector<TargetValue>, std::vector<Located<StateField>>, Located<ArgData>,
                std::vector<Located<ArgData>>, TypeExpr, std::vector<MapEntry>, CallArg, AssignedValues>;

struct GrammarDriver {
  // Room for a text every eight characters at once: growing the list
  // copies it.
  explicit GrammarDriver(Lexer& l) : lexer(l) { texts.reserve(l.chars.size() / 8); }

  // The value of a production is stored in three steps, so that the action
  // builds it in its place itself: `place_for` gives the place, the action
  // makes the value at its `address`, and `stored` keeps it. (A builder
  // passed as a callback would carry the address of the parser's stack
  // pointers into a call, which keeps them in memory, not in registers,
  // through every step of the parse.)
  template <class T>
  [[gnu::always_inline]] Handle<T> place_for() {
    static_assert(!std::is_reference_v<T>, "a stored value is made in its place");
    return values.template of<T>().open_place();
  }
  template <class T>
  [[gnu::always_inline]] void* address(Handle<T> handle) {
    return values.template of<T>().address(handle);
  }
  // Keeps the value just made in the place of `handle`. Its nesting is that
  // of everything the production took since the last store; a node (an
  // expression, statement or type) adds `levels` of its own class, one
  // unless the action builds a chain of nested nodes at once. A node nested
  // deeper than kMaxNestingDepth is refused: the error is set, nothing is
  // kept and the answer is false. (A bare flag: an optional handle went
  // through memory on its way back.)
  template <class T>
  [[gnu::always_inline]] bool stored(Handle<T> handle, Span span, std::size_t levels) {
    SlotStore<T>& place = values.template of<T>();
    Nesting& nesting = place.made(handle);
    nesting = std::exchange(taken, Nesting{});
    if constexpr (constexpr std::optional<NodeClass> kind = node_class<T>()) {
      if (!fits(*kind, levels, span, nesting)) {
        place.drop(handle);
        return false;
      }
      nesting.levels[static_cast<std::size_t>(*kind)] += static_cast<std::uint16_t>(levels);
    }
    return true;
  }

  // Whether `levels` more nodes of `kind` fit over what the action took so
  // far; sets the error when not. An action that nests many nodes at once
  // asks before building them, so that no tree past the limit ever exists.
  bool fits(NodeClass kind, std::size_t levels, const Span& span) const { return fits(kind, levels, span, taken); }

  // A token's value is its text (its kind follows from the terminal); it
  // holds no node. A text in the source is used where it is; only the few
  // that are not (parts of formatted strings, whose tokens the lexer drops
  // once read) are copied, to a place that never moves.
  // Once per token that has a text: made part of the token reader.
  [[gnu::always_inline]] TextHandle put_text(std::string_view text) {
    const std::string_view source = lexer.chars;
    const std::less_equal<const char*> before;
    if (!(before(source.data(), text.data()) && before(text.data() + text.size(), source.data() + source.size()))) {
      text = own_texts.emplace_back(text);
    }
    support::Check(texts.size() < std::numeric_limits<std::uint32_t>::max(), "too many token texts");
    texts.push_back(text);
    return TextHandle{static_cast<std::uint32_t>(texts.size() - 1)};
  }
  std::string_view text(TextHandle handle) const { return texts[handle.index]; }

  // Valid until the next value of type T is stored: bind it to a value or
  // pass it on, never keep a reference to it.
  template <class T>
  [[gnu::always_inline]] T&& take(Handle<T> handle) {
    return values.template of<T>().take(handle, taken);
  }
  template <class T>
  [[gnu::always_inline]] void take_to(std::vector<T>& list, Handle<T> handle) {
    values.template of<T>().take_to(list, handle, taken);
  }

  // Adds the stored `element` to the end of the stored `list`, which keeps
  // its place and handle (and takes in the element's nesting): a list that
  // grows by one element per reduction is not moved out and back each time.
  template <class T>
  Handle<std::vector<T>> append(Handle<std::vector<T>> list, Handle<T> element) {
    SlotStore<std::vector<T>>& lists = values.template of<std::vector<T>>();
    values.template of<T>().take_to(lists.at(list), element, lists.nesting(list));
    return list;
  }
  // A list gathered as the handles of its elements while it is open, its
  // elements moved once, when it closes, into a list of the right size.
  // Lists of one kind nest (a block in a block, a call among the arguments
  // of a call), so an inner list opens and closes above its outer list's
  // elements.
  template <class T>
  OpenList<T> open_list() {
    return OpenList<T>{static_cast<std::uint32_t>(open_elements<T>().size())};
  }
  template <class T>
  void add_to_list(Handle<T> element) {
    open_elements<T>().push_back(element);
  }
  // The list's elements, in order (and their nesting into what the action
  // took).
  template <class T>
  std::vector<T> close_list(OpenList<T> list) {
    std::vector<Handle<T>>& elements = open_elements<T>();
    std::vector<T> closed;
    closed.reserve(elements.size() - list.start);
    SlotStore<T>& store = values.template of<T>();
    for (std::size_t i = list.start; i < elements.size(); ++i) store.take_to(closed, elements[i], taken);
    elements.resize(list.start);
    return closed;
  }
  template <class T>
  std::vector<Handle<T>>& open_elements() {
    return std::get<std::vector<Handle<T>>>(open_lists);
  }

  // A text is copied out, never moved: it may be taken again.
  std::string take(TextHandle handle) const { return std::string(text(handle)); }

  bool fits(NodeClass kind, std::size_t levels, const Span& span, const Nesting& below) const {
    if (below.levels[static_cast<std::size_t>(kind)] + levels <= kMaxNestingDepth) return true;
    error = CustomError{nested_too_deeply(kind, span), std::nullopt};
    return false;
  }
  static diagnostics::ParseErrorKind nested_too_deeply(NodeClass kind, const Span& span);

  Lexer& lexer;
  GrammarValues values;
  // What the running action took so far.
  Nesting taken;
  // The elements of the open lists of each kind, innermost list last.
  std::tuple<std::vector<Handle<LocatedStmt>>, std::vector<Handle<CallArg>>> open_lists;
  // End of the most recently read token.
  diagnostics::Location last_location{};
  // Whether a token (not the end of input) is the current lookahead, and
  // where it starts: an empty production is placed there.
  bool has_lookahead = false;
  diagnostics::Location lookahead_start{};
  // The last token read, for the message that rejects it; its text stays in
  // the stored value of the token.
  TokenKind lookahead_kind = TokenKind::Eof;
  // The last token read when its kind is no terminal (it reaches the grammar
  // as an undefined token and carries no value there).
  LexToken unusable{};
  // The text of the last token read that carries one.
  TextHandle lookahead_text{};
  // The text of every token read that carries one.
  std::vector<std::string_view> texts;
  // Those that are not in the source.
  std::deque<std::string> own_texts;

  std::optional<ParsedFile> result;
  // Set by the const checks too: the error is the outcome, not state.
  mutable std::optional<GrammarError> error;
};

}  // namespace parser
