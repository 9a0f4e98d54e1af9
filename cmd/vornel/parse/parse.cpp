/*
 * Picks the command from the first word of a line and parses the get, set, wipe and help forms.
 * Parse makes the tokenizer, whose cursor already stands on the first word, and passes it by
 * reference to one parse function, which moves it along and returns the finished record. For get,
 * set and wipe, a "." after the second word selects a prefix parser; without it the word names a
 * session memory entry. Faults come back as InvalidCommand records, so callers have one return
 * path.
 */
#include "cmd/vornel/parse/parse.h"

#include <optional>

#include "cmd/vornel/parse/keywords.h"
#include "cmd/vornel/parse/parse_internal.h"
#include "cmd/vornel/parse/values.h"

namespace vornel {

using symbolizer::Parser;
using symbolizer::Token;

symbolizer::Parser NewCommandParser(std::string_view line) {
  return symbolizer::NewParser(line, symbolizer::EatSpaces, symbolizer::Keywords(kw::CommandKeywords()));
}

Command Parse(std::string_view line) {
  Parser tokens = NewCommandParser(line);
  const std::int32_t first = tokens.Cursor().kind.value;
  // The kinds are constexpr, so their values can serve as case labels, and two command words given
  // the same number here would not compile.
  switch (first) {
    // The "!" is only peeked at: its presence alone turns saving off.
    case kw::Exit.value: return ExitCommand{.save = !tokens.IsPeek('!')};
    case kw::Help.value: return detail::parseHelpCommand(tokens);
    case kw::Get.value: return detail::parseGetCommand(tokens);
    case kw::Set.value: return detail::parseSetCommand(tokens);
    case kw::Wipe.value: return detail::parseWipeCommand(tokens);
    case kw::Manifest.value: return detail::parseManifestCommand(tokens);
    case kw::Users.value: return UsersCommand{};
    case kw::Logics.value: return LogicsCommand{};
    case kw::Engines.value: return EnginesCommand{};
    case kw::Register.value: return detail::parseRegisterCommand(tokens);
    case kw::Compile.value: return detail::parseCompileCommand(tokens);
    case kw::Deploy.value: return detail::parseLogicCall(tokens, CallKind::Deploy);
    case kw::Invoke.value: return detail::parseLogicCall(tokens, CallKind::Invoke);
    case kw::Callencode.value: return detail::parseCallencodeCommand(tokens);
    case kw::Calldecode.value: return detail::parseCalldecodeCommand(tokens);
    case kw::Errdecode.value: return detail::parseErrdecodeCommand(tokens);
    case kw::Slothash.value: return detail::parseSlothashCommand(tokens);
    case kw::Convert.value: return detail::parseConvertCommand(tokens);
    // An unknown first word gets the bare "invalid command", with no text after it.
    default: return InvalidCommandError("");
  }
}

namespace detail {
namespace {

// The config parameter a token names, when it is one.
std::optional<ConfigParam> configParam(const Token& token) {
  if (token.kind != kw::ConfigParam) return std::nullopt;
  if (token.literal == "basefuel") return ConfigParam::BaseFuel;
  if (token.literal == "hexbigint") return ConfigParam::HexBigInt;
  // The kind has only three words in the keyword table, so what is left here is hexbytes. A fourth
  // word added under this kind would also end up here unless it gets its own comparison above.
  return ConfigParam::HexBytes;
}

// The prefix parsers start with the cursor on the "." after the prefix.

Command parseGetLogic(Parser& tokens) {
  if (!tokens.ExpectPeek(symbolizer::TokenIdent)) return InvalidCommandError("missing logic name");
  std::string name = tokens.Cursor().literal;
  // The name must end the line: "get logics.A.B" is malformed, not a lookup of A.
  if (!tokens.IsPeek(symbolizer::TokenEoF)) return InvalidCommandError("malformed");
  return GetLogicCommand{std::move(name)};
}

Command parseGetUser(Parser& tokens) {
  if (!tokens.ExpectPeek(symbolizer::TokenIdent)) return InvalidCommandError("missing username");
  return GetUserCommand{tokens.Cursor().literal};
}

Command parseGetDesignated(Parser& tokens) {
  // A plain Advance is needed because sender and receiver are keywords with their own kinds, so
  // expecting an identifier would refuse them.
  tokens.Advance();
  return GetDesignatedCommand{tokens.Cursor().literal};
}

Command parseGetConfig(Parser& tokens) {
  tokens.Advance();
  const auto param = configParam(tokens.Cursor());
  if (!param) return InvalidCommandErrorf("invalid config parameter: {}", tokens.Cursor().literal);
  return GetConfigCommand{*param};
}

Command parseSetDesignated(Parser& tokens) {
  tokens.Advance();
  // Taken before the cursor moves on to the value, since both the record and the error text below
  // need it.
  std::string actor = tokens.Cursor().literal;
  tokens.Advance();
  auto value = ParseValue(tokens);
  if (!value) return InvalidCommandErrorf("invalid argument value: {}", value.error().Message());
  // A bare identifier parses to a Reference. "set designated.sender alice" therefore gives the
  // actor sender and the user alice, while a value of 5 is refused with "value for
  // designated.sender must be an ident".
  const auto* user = value->If<support::Reference>();
  if (!user) return InvalidCommandErrorf("value for designated.{} must be an ident", actor);
  return SetDesignatedCommand{std::move(actor), user->name};
}

Command parseSetConfig(Parser& tokens) {
  tokens.Advance();
  const auto param = configParam(tokens.Cursor());
  // The parameter is checked before the value is parsed, so a line with both wrong reports the
  // parameter.
  if (!param) return InvalidCommandErrorf("invalid config parameter: {}", tokens.Cursor().literal);
  tokens.Advance();
  auto value = ParseValue(tokens);
  if (!value) return InvalidCommandErrorf("invalid argument value: {}", value.error().Message());
  return SetConfigCommand{*param, std::move(*value)};
}

Command parseWipeLogic(Parser& tokens) {
  if (!tokens.ExpectPeek(symbolizer::TokenIdent)) return InvalidCommandError("missing logic name");
  return WipeLogicCommand{tokens.Cursor().literal};
}

Command parseWipeUser(Parser& tokens) {
  if (!tokens.ExpectPeek(symbolizer::TokenIdent)) return InvalidCommandError("missing username");
  return WipeUserCommand{tokens.Cursor().literal};
}

Command parseWipeDesignated(Parser& tokens) {
  tokens.Advance();
  return WipeDesignatedCommand{tokens.Cursor().literal};
}

Command unsupportedPrefix(const Token& prefix) {
  return InvalidCommandErrorf("unsupported prefix '{}'", prefix.literal);
}

}  // namespace

Command parseHelpCommand(Parser& tokens) {
  tokens.Advance();
  return HelpCommand{tokens.Cursor().literal};
}

// get NAME | get PREFIX.…
Command parseGetCommand(Parser& tokens) {
  tokens.Advance();
  const Token subject = tokens.Cursor();
  // Only the "." makes a prefix: "get users" reads the memory entry called users, while "get
  // users.bob" looks up the user bob. A failed ExpectPeek leaves the cursor where it was.
  if (!tokens.ExpectPeek('.')) return GetMemoryCommand{subject.literal};
  if (subject.kind == kw::Logics) return parseGetLogic(tokens);
  if (subject.kind == kw::Users) return parseGetUser(tokens);
  if (subject.kind == kw::Designated) return parseGetDesignated(tokens);
  if (subject.kind == kw::Config) return parseGetConfig(tokens);
  return unsupportedPrefix(subject);
}

// set NAME VALUE | set designated.ACTOR NAME | set config.PARAM VALUE
Command parseSetCommand(Parser& tokens) {
  tokens.Advance();
  const Token subject = tokens.Cursor();
  if (!tokens.ExpectPeek('.')) {
    // The cursor is still on the name here, and ParseValue starts from the token under the cursor.
    tokens.Advance();
    auto value = ParseValue(tokens);
    if (!value) return InvalidCommandErrorf("invalid argument value: {}", value.error().Message());
    return SetMemoryCommand{subject.literal, std::move(*value)};
  }
  if (subject.kind == kw::Designated) return parseSetDesignated(tokens);
  if (subject.kind == kw::Config) return parseSetConfig(tokens);
  // Reached by users and logics too, because set has no form for them.
  return unsupportedPrefix(subject);
}

// wipe NAME | wipe PREFIX.…
Command parseWipeCommand(Parser& tokens) {
  tokens.Advance();
  const Token subject = tokens.Cursor();
  if (!tokens.ExpectPeek('.')) return WipeMemoryCommand{subject.literal};
  if (subject.kind == kw::Logics) return parseWipeLogic(tokens);
  if (subject.kind == kw::Users) return parseWipeUser(tokens);
  if (subject.kind == kw::Designated) return parseWipeDesignated(tokens);
  // Config is a known prefix, so it gets a message of its own instead of "unsupported prefix".
  if (subject.kind == kw::Config) return InvalidCommandError("cannot wipe config values");
  return unsupportedPrefix(subject);
}

}  // namespace detail
}  // namespace vornel
