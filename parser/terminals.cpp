/*
 * Holds the table that ties each grammar terminal to its printed name and token kind, and derives
 * the reverse lookup from it at compile time. A terminal's index is its place in the table, so
 * name lookup is plain indexing, while token_terminal in the header goes from kind to index
 * through kByKind. Because the reverse table is computed, an edit to the list changes both
 * directions together.
 */
#include "parser/terminals.h"

#include <array>

#include "support/invariant.h"

namespace parser {
namespace {

using K = TokenKind;

// Position is meaning here: `"\n"` is 0, `"!"` is 1, and inserting an entry renumbers all that
// follow. The `~` delimiter is needed because the name `")"` contains the sequence that would
// close a plain raw string. Raw text also keeps `"\n"` as a backslash and an n, so it prints on
// one line. Too few entries would still compile, leaving empty names at the end.
constexpr std::array<Terminal, kTerminalCount> kTerminals = {{
    {R"~("\n")~", K::NewLine},
    {R"~("!")~", K::Bang},
    {R"~("!=")~", K::Neq},
    {R"~("%")~", K::Percent},
    {R"~("%=")~", K::PercentAssign},
    {R"~("&")~", K::Amp},
    {R"~("&&")~", K::And},
    {R"~("(")~", K::Lparen},
    {R"~(")")~", K::Rparen},
    {R"~(")<-")~", K::FunctionReturn},
    {R"~("*")~", K::Asterisk},
    {R"~("*=")~", K::AsteriskAssign},
    {R"~("+")~", K::Plus},
    {R"~("++")~", K::Incr},
    {R"~("+=")~", K::PlusAssign},
    {R"~(",")~", K::Comma},
    {R"~("-")~", K::Minus},
    {R"~("--")~", K::Decr},
    {R"~("-=")~", K::MinusAssign},
    {R"~("->")~", K::AssignTo},
    {R"~(".")~", K::Dot},
    {R"~("/")~", K::Slash},
    {R"~("/=")~", K::SlashAssign},
    {R"~(":")~", K::Colon},
    {R"~("::")~", K::Scope},
    {R"~("<")~", K::Lt},
    {R"~("<-")~", K::AssignFrom},
    {R"~("<=")~", K::LtE},
    {R"~("=")~", K::Assign},
    {R"~("==")~", K::Eq},
    {R"~(">")~", K::Gt},
    {R"~(">=")~", K::GtE},
    {R"~("?")~", K::Questionmark},
    {R"~("Env")~", K::Env},
    {R"~("Ixn")~", K::Ixn},
    {R"~("Map")~", K::Map},
    {R"~("Receiver")~", K::Receiver},
    {R"~("Sender")~", K::Sender},
    {R"~("[")~", K::Lbrack},
    {R"~("]")~", K::Rbrack},
    {R"~("^")~", K::Caret},
    {R"~("break")~", K::Break},
    {R"~("build")~", K::Build},
    {R"~("catch")~", K::Catch},
    {R"~("class")~", K::Class},
    {R"~("mirel")~", K::Mirel},
    {R"~("const")~", K::Const},
    {R"~("continue")~", K::Continue},
    {R"~("deployer")~", K::Deployer},
    {R"~("dezunarize")~", K::Dezunarize},
    {R"~("else")~", K::Else},
    {R"~("emit")~", K::Emit},
    {R"~("endpoint")~", K::Endpoint},
    {R"~("enlister")~", K::Enlister},
    {R"~("ephemeral")~", K::Ephemeral},
    {R"~("false")~", K::False},
    {R"~("field")~", K::Field},
    {R"~("finally")~", K::Finally},
    {R"~("for")~", K::For},
    {R"~("func")~", K::Func},
    {R"~("if")~", K::If},
    {R"~("in")~", K::In},
    {R"~("interactable")~", K::Interactable},
    {R"~("invokable")~", K::Invokable},
    {R"~("invoke")~", K::Invoke},
    {R"~("local")~", K::Local},
    {R"~("make")~", K::Make},
    {R"~("method")~", K::Method},
    {R"~("mutate")~", K::Mutate},
    {R"~("observe")~", K::Observe},
    {R"~("pass")~", K::Pass},
    {R"~("persistent")~", K::Persistent},
    {R"~("return")~", K::Return},
    {R"~("revert")~", K::Revert},
    {R"~("self")~", K::SelfObj},
    {R"~("state")~", K::State},
    {R"~("throw")~", K::Throw},
    {R"~("true")~", K::True},
    {R"~("try")~", K::Try},
    {R"~("var")~", K::Var},
    {R"~("yield")~", K::Yield},
    {R"~("{")~", K::Lbrace},
    {R"~("|")~", K::Pipe},
    {R"~("||")~", K::Or},
    {R"~("}")~", K::Rbrace},
    {R"~("~")~", K::Tilde},
    {"Dedent", K::Dedent},
    {"Indent", K::Indent},
    {"NewLine", std::nullopt},
    {"chunk", K::Chunk},
    {"fstring_end", K::FStringEnd},
    {"fstring_start", K::FStringStart},
    {"identifier", K::Identifier},
    {"int", K::Int},
    {"mut_identifier", K::MutIdentifier},
    {"pay_identifier", K::PayIdentifier},
    {"string", K::String},
}};

using terminal_detail::kNoTerminal;

// The fill comes first because 0 is a valid index and could not mark a missing kind. The 97
// indices stay below 0xFF, so they fit a byte and cannot collide with that marker.
constexpr std::array<std::uint8_t, kTokenKindCount> by_kind_table() {
  std::array<std::uint8_t, kTokenKindCount> by_kind{};
  by_kind.fill(kNoTerminal);
  for (std::size_t i = 0; i < kTerminals.size(); ++i) {
    // The bare NewLine has no kind and is skipped, so its index 87 appears nowhere in the result.
    // If a kind were listed twice, the later entry would win.
    if (kTerminals[i].kind) by_kind[static_cast<std::size_t>(*kTerminals[i].kind)] = static_cast<std::uint8_t>(i);
  }
  return by_kind;
}

// Guards the table through the assertion below: a kind listed twice in place of another, or a new
// TokenKind without an entry, raises the count to 6 and stops the build.
constexpr std::size_t count_unmapped_kinds() {
  std::size_t n = 0;
  for (std::uint8_t t : by_kind_table()) n += t == kNoTerminal;
  return n;
}
// Comment, Illegal, Eof, Fstring and Semicolon; no kind maps twice.
static_assert(count_unmapped_kinds() == 5);

}  // namespace

// The extern declaration in the header gives this constant external linkage, which constexpr alone
// would not. Being computed at compile time, it is ready before any dynamic initialisation runs.
constexpr std::array<std::uint8_t, kTokenKindCount> terminal_detail::kByKind = by_kind_table();

std::span<const Terminal> terminals() { return kTerminals; }

// The view points at a string literal, so callers may keep it for the whole run.
std::string_view terminal_name(std::size_t index) {
  support::Check(index < kTerminals.size(), "terminal index out of range");
  return kTerminals[index].name;
}

}  // namespace parser
