// Parse functions of the commands that name users, logics, manifests and
// call data.
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "cmd/vornel/parse/keywords.h"
#include "cmd/vornel/parse/parse_internal.h"
#include "cmd/vornel/parse/values.h"
#include "support/format.h"

namespace vornel::detail {

using symbolizer::Token;
using symbolizer::TokenIdent;

namespace {

// manifest(0x...) or manifest("path"), with the cursor on the word
// manifest; the cursor ends after ")". Only the first token of the text
// inside counts, and a blank before it is not skipped.
support::Result<ManifestSource> parseManifestExpression(Parser& tokens) {
  if (!tokens.ExpectPeek('(')) return support::Fail("invalid manifest expression: missing '('");
  // Unwrap starts on the "(" that ExpectPeek has just reached and returns the text up to its
  // closing partner.
  auto text = tokens.Unwrap({'(', ')'});
  if (!text) return support::Fail(text.error().Wrap("invalid manifest expression"));
  const Token first = symbolizer::NewParser(*text).Cursor();
  if (first.kind == symbolizer::TokenHexNumber) {
    auto bytes = first.Value();
    // A hex token can still fail to decode, for instance with an odd number of digits.
    if (!bytes) return support::Fail(bytes.error().Wrap("invalid manifest expression"));
    return ManifestSource{ManifestSource::Form::Raw, std::move(bytes->Get<support::Bytes>()), {}};
  }
  if (first.kind == symbolizer::TokenString) {
    auto path = first.Value();
    return ManifestSource{ManifestSource::Form::File, {}, std::move(path->Get<std::string>())};
  }
  return support::Fail("invalid manifest expression");
}

// The refusal of a hex token that runs straight into a word ("0xzz",
// "0x1g"): bad hex, not a hex token followed by a word.
std::optional<std::string> runOnHex(const Token& data, const Token& next) {
  if (data.kind != symbolizer::TokenHexNumber || next.kind == symbolizer::TokenEoF || next.literal.empty()) {
    return std::nullopt;
  }
  // The next token runs on only if it starts exactly where the hex literal ends. For "0x1g" with
  // the literal at position p, the "g" is at p + 3 and matches; in "0x12 from" the word is at p +
  // 5, not p + 4, so it is left alone.
  const auto at = data.position + static_cast<std::int64_t>(data.literal.size());
  // Through unsigned char because isalnum is undefined for negative values, which bytes of
  // non-ASCII text can be where char is signed.
  const unsigned char first = static_cast<unsigned char>(next.literal.front());
  if (next.position != at || !(std::isalnum(first) || first >= 0x80)) return std::nullopt;
  // The "0x" is cut off and both pieces are decoded as one string, so the error speaks of the
  // whole run: "1g" for "0x1g".
  auto bytes = support::HexDecode(data.literal.substr(2) + next.literal);
  if (bytes) return std::nullopt;
  return bytes.error().Wrap("invalid hex token").Message();
}

// The callsite name at the cursor with a "!" or "$" written right after it.
std::string callsiteName(Parser& tokens) {
  // The cursor ends on the last token of the name, on the "!" for "F!", so a caller that reads
  // further has to advance first.
  std::string name = tokens.Cursor().literal;
  if (tokens.IsPeek('!') || tokens.IsPeek('$')) {
    tokens.Advance();
    name += tokens.Cursor().literal;
  }
  return name;
}

}  // namespace

Command parseManifestCommand(Parser& tokens) {
  auto manifest = parseManifestExpression(tokens);
  if (!manifest) return InvalidCommandError(manifest.error().Message());
  return PrintManifestCommand{std::move(*manifest)};
}

// register NAME [as ADDRESS]
Command parseRegisterCommand(Parser& tokens) {
  // Command words have kinds of their own, so a name such as "get" is not an identifier and is
  // refused here.
  if (!tokens.ExpectPeek(TokenIdent)) return InvalidCommandError("missing username for register");
  std::string name = tokens.Cursor().literal;
  if (tokens.IsPeek(symbolizer::TokenEoF)) return RegisterUserCommand{std::move(name), common::NilAddress};
  if (!tokens.ExpectPeek(kw::As)) return InvalidCommandError("invalid register command");
  tokens.Advance();
  auto address = tokens.Cursor().Value();
  if (!address) return InvalidCommandError("missing address for register");
  // Only a literal that decodes to bytes will do; a string or a plain number has another kind and
  // gets the message below.
  const auto* bytes = address->If<support::Bytes>();
  if (!bytes) return InvalidCommandError("invalid address for register: must be bytes");
  return RegisterUserCommand{std::move(name), common::BytesToAddress(*bytes)};
}

// compile NAME from manifest(...)
Command parseCompileCommand(Parser& tokens) {
  if (!tokens.ExpectPeek(TokenIdent)) return InvalidCommandError("missing name for compile");
  std::string name = tokens.Cursor().literal;
  if (!tokens.ExpectPeek(kw::From)) return InvalidCommandError("missing from preposition");
  // This also puts the cursor on the word manifest, where parseManifestExpression has to start.
  if (!tokens.ExpectPeek(kw::Manifest)) return InvalidCommandError("missing manifest expression");
  auto manifest = parseManifestExpression(tokens);
  if (!manifest) return InvalidCommandError(manifest.error().Message());
  return CompileLogicCommand{std::move(name), std::move(*manifest)};
}

// invoke|deploy LOGIC.CALLSITE[!|$](ARGUMENTS)
Command parseLogicCall(Parser& tokens, CallKind kind) {
  if (!tokens.ExpectPeek(TokenIdent)) return InvalidCommandError("missing logic identifier");
  std::string logic = tokens.Cursor().literal;
  if (!tokens.ExpectPeek('.')) return InvalidCommandError("missing . after logic name");
  if (!tokens.ExpectPeek(TokenIdent)) return InvalidCommandError("missing logic callsite");
  std::string callsite = callsiteName(tokens);
  // Moves from the callsite, or its suffix, to the "(" that Unwrap needs under the cursor. With
  // nothing there, Unwrap fails and the line becomes "malformed args: ...".
  tokens.Advance();
  auto arguments = tokens.Unwrap({'(', ')'});
  if (!arguments) return InvalidCommandErrorf("malformed args: {}", arguments.error().Message());
  // The arguments stay raw text: "invoke L.F!(a: 1)" carries "a: 1", and a fault inside the
  // parentheses is not noticed at this stage.
  return LogicCallCommand{kind, std::move(logic), std::move(callsite), std::move(*arguments)};
}

// callencode NAME | callencode VALUE
Command parseCallencodeCommand(Parser& tokens) {
  // Tried before ParseValue, which would turn a name into a reference value instead of a memory
  // lookup. A form like big(5) starts with a keyword, not an identifier, and so goes on to
  // ParseValue.
  if (tokens.ExpectPeek(TokenIdent)) return CallencodeMemoryCommand{tokens.Cursor().literal};
  tokens.Advance();
  auto value = ParseValue(tokens);
  if (!value) {
    return InvalidCommandErrorf("invalid 'callencode' command: invalid argument value: {}", value.error().Message());
  }
  return CallencodeValueCommand{std::move(*value)};
}

// calldecode NAME|0x... from LOGIC.CALLSITE[!|$]
Command parseCalldecodeCommand(Parser& tokens) {
  tokens.Advance();
  const Token data = tokens.Cursor();
  // Checked before the preposition; otherwise "0x1g from L.F" would be reported as a missing
  // "from" and the bad digits would go unnamed.
  if (auto bad = runOnHex(data, tokens.Peek())) return InvalidCommandError(*bad);
  if (!tokens.ExpectPeek(kw::From)) return InvalidCommandError("missing from preposition");
  if (!tokens.ExpectPeek(TokenIdent)) return InvalidCommandError("missing logic name for calldecode");
  std::string logic = tokens.Cursor().literal;
  if (!tokens.ExpectPeek('.')) return InvalidCommandError("missing . after logic name");
  tokens.Advance();
  std::string callsite = callsiteName(tokens);
  if (data.kind == symbolizer::TokenHexNumber) {
    // Odd hex digits make no bytes: refused here rather than run.
    auto bytes = data.Value();
    if (!bytes) return InvalidCommandError(bytes.error().Message());
    return CalldecodeValueCommand{std::move(bytes->Get<support::Bytes>()), std::move(logic), std::move(callsite)};
  }
  if (data.kind == TokenIdent) return CalldecodeMemoryCommand{data.literal, std::move(logic), std::move(callsite)};
  // The kind of the data is judged only after the rest of the line has parsed, so "calldecode 5"
  // reports the missing "from" and not the 5.
  return InvalidCommandError("invalid calldata");
}

// errdecode NAME|0x... from VOLM
Command parseErrdecodeCommand(Parser& tokens) {
  tokens.Advance();
  const Token data = tokens.Cursor();
  if (auto bad = runOnHex(data, tokens.Peek())) return InvalidCommandError(*bad);
  if (!tokens.ExpectPeek(kw::From)) return InvalidCommandError("missing from preposition");
  // The engine is a keyword matched by case, so "volm" in small letters is an ordinary identifier
  // and is refused.
  if (!tokens.ExpectPeek(kw::Volm)) return InvalidCommandError("missing valid engine");
  std::string engine = tokens.Cursor().literal;
  if (data.kind == symbolizer::TokenHexNumber) {
    auto bytes = data.Value();
    if (!bytes) return InvalidCommandError(bytes.error().Message());
    return ErrdecodeValueCommand{std::move(bytes->Get<support::Bytes>()), std::move(engine)};
  }
  if (data.kind == TokenIdent) return ErrdecodeMemoryCommand{data.literal, std::move(engine)};
  return InvalidCommandError("invalid error data");
}

// slothash N
Command parseSlothashCommand(Parser& tokens) {
  if (!tokens.ExpectPeek(symbolizer::TokenNumber)) return InvalidCommandError("missing slot number for slothash");
  auto slot = tokens.Cursor().Value();
  // The failure test has to come first, as the value is read through slot. A number that does not
  // decode, or decodes to a kind other than uint64, gets the same message.
  if (!slot || !slot->Holds<std::uint64_t>()) return InvalidCommandError("slot is not an uint64");
  return SlothashCommand{slot->Get<std::uint64_t>()};
}

// convert manifest(...) as JSON|YAML|ZUNA | convert manifest(...) into BIN|HEX|ASM
Command parseConvertCommand(Parser& tokens) {
  if (!tokens.ExpectPeek(kw::Manifest)) return InvalidCommandError("missing manifest expression for convert");
  auto manifest = parseManifestExpression(tokens);
  if (!manifest) return InvalidCommandError(manifest.error().Message());
  // The expression comes first on the line, so a manifest that cannot be
  // read is reported before the faults after it.
  auto afterManifest = [&](std::string message) -> Command {
    // Moves the manifest out of the enclosing function's variable, so this may run only once, and
    // manifest must not be used afterwards. Each use below returns at once.
    return InvalidCommand{std::move(message), std::move(*manifest)};
  };
  // Read from the cursor, not by peeking: parseManifestExpression has already stepped past the
  // ")".
  const Token preposition = tokens.Cursor();
  if (preposition.kind == kw::As) {
    // The two word groups do not mix: "as HEX" fails here because HEX is a codeform, just as "into
    // JSON" fails below.
    if (!tokens.ExpectPeek(kw::Encoding)) return afterManifest("missing encoding format for convert");
    return ConvertEncodingCommand{std::move(*manifest), tokens.Cursor().literal};
  }
  if (preposition.kind == kw::Into) {
    if (!tokens.ExpectPeek(kw::Codeform)) return afterManifest("missing codeform for convert");
    return ConvertCodeformCommand{std::move(*manifest), tokens.Cursor().literal};
  }
  // A line that ends after the ")" arrives here too, since the end token is neither preposition.
  return afterManifest("invalid preposition after manifest expr for convert");
}

}  // namespace vornel::detail
