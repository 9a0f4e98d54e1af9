#include "cmd/vornel/parse/values.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "cmd/vornel/parse/display.h"
#include "cmd/vornel/parse/keywords.h"

namespace vornel {

using support::BigInt;
using support::Fail;
using support::HostValue;
using symbolizer::Parser;
using symbolizer::Token;
using symbolizer::TokenKind;

const support::Sentinel ErrValueTooDeep{"value nested deeper than 64 levels"};

namespace {

static_assert(kMaxValueDepth == 64, "ErrValueTooDeep names the limit");

// Context for a nested failure; the depth refusal reads the same at every
// level rather than growing one context per bracket.
std::unexpected<support::Error> wrapped(const support::Error& err, std::string_view context) {
  if (err.Is(ErrValueTooDeep)) return Fail(err);
  return Fail(err.Wrap(context));
}

// Values whose reading leaves the cursor past their closing bracket.
bool opensEnclosure(TokenKind kind) { return kind == TokenKind('[') || kind == TokenKind('{') || kind == kw::Big; }

support::Result<support::HostList> unkeyed(std::string_view text, TokenKind delimiter, int depth);
support::Result<KeyedValues> keyed(std::string_view text, TokenKind delimiter, int depth);

support::Result<HostValue> valueAt(Parser& tokens, int depth) {
  const Token tok = tokens.Cursor();
  // Each level unwraps and tokenizes its text again: a value nested past the
  // limit is refused up front, before that work grows with its depth.
  constexpr std::array<symbolizer::Enclosure, 2> kNesting{{{'[', ']'}, {'{', '}'}}};
  if (depth == 0 && (tok.kind == TokenKind('[') || tok.kind == TokenKind('{')) &&
      tokens.Nesting(kNesting, kMaxValueDepth) > kMaxValueDepth) {
    return Fail(ErrValueTooDeep);
  }
  if (tok.kind == TokenKind('[')) {
    if (depth >= kMaxValueDepth) return Fail(ErrValueTooDeep);
    auto text = tokens.Unwrap({'[', ']'});
    if (!text) return wrapped(text.error(), "cannot convert to value: list malformed");
    auto list = unkeyed(*text, ',', depth + 1);
    if (!list) return wrapped(list.error(), "cannot convert to values: list malformed");
    return HostValue(std::move(*list));
  }
  if (tok.kind == TokenKind('{')) {
    if (depth >= kMaxValueDepth) return Fail(ErrValueTooDeep);
    auto text = tokens.Unwrap({'{', '}'});
    if (!text) return wrapped(text.error(), "cannot convert to value: object malformed");
    auto pairs = keyed(*text, ',', depth + 1);
    if (!pairs) return wrapped(pairs.error(), "cannot convert to values: object malformed");
    return std::move(pairs->values);
  }
  if (tok.kind == kw::Big) {
    auto big = ParseBigExpression(tokens);
    if (!big) return Fail(big.error());
    return HostValue(std::move(*big));
  }
  if (tok.kind.CanValue()) return tok.Value();
  if (tok.kind == symbolizer::TokenIdent) return HostValue(support::Reference{tok.literal});
  return Fail("unsupported argument");
}

// Moves the cursor to the token after a value that began with `start`.
void passValue(Parser& tokens, TokenKind start) {
  if (!opensEnclosure(start)) tokens.Advance();
}

support::Result<support::HostList> unkeyed(std::string_view text, TokenKind delimiter, int depth) {
  Parser tokens = NewValueParser(text);
  support::HostList out;
  while (!tokens.IsCursor(symbolizer::TokenEoF)) {
    const TokenKind start = tokens.Cursor().kind;
    auto value = valueAt(tokens, depth);
    if (!value) return Fail(value.error());
    out.push_back(std::move(*value));
    passValue(tokens, start);
    if (tokens.IsCursor(delimiter)) {
      tokens.Advance();
    } else if (!tokens.IsCursor(symbolizer::TokenEoF)) {
      return Fail("missing delimiter after argument");
    }
  }
  return out;
}

support::Result<KeyedValues> keyed(std::string_view text, TokenKind delimiter, int depth) {
  Parser tokens = NewValueParser(text);
  const TokenKind keyKind = tokens.Cursor().kind;
  const bool textKeys = keyKind == symbolizer::TokenIdent;
  support::HostObject object;
  support::HostMap mapping;

  while (!tokens.IsCursor(symbolizer::TokenEoF)) {
    const Token keyToken = tokens.Cursor();
    if (keyToken.kind != keyKind) return Fail("inconsistent key kind");
    HostValue key;
    if (textKeys) {
      key = keyToken.literal;
    } else {
      auto read = valueAt(tokens, depth);
      if (!read) return wrapped(read.error(), "malformed value for key");
      if (read->kind() == HostValue::Kind::List) return Fail("malformed value for key: cannot use a list as a key");
      if (read->kind() == HostValue::Kind::Map || read->kind() == HostValue::Kind::Object) {
        return Fail("malformed value for key: cannot use an object as a key");
      }
      key = std::move(*read);
      // Bytes of any length are a key, as they are a value; 32 of them may
      // be an address, and compare with the others as bytes all the same.
      if (const auto* bytes = key.If<support::Bytes>(); bytes && bytes->size() == 32) {
        support::Bytes32 address;
        std::copy(bytes->begin(), bytes->end(), address.begin());
        key = address;
      }
    }
    // A big expression leaves the cursor past its closing bracket already.
    if (keyToken.kind != kw::Big) tokens.Advance();
    if (!tokens.IsCursor(':')) return Fail("missing colon after key");
    tokens.Advance();

    const std::string keyText = textKeys ? keyToken.literal : FormatMapKey(key);
    const TokenKind start = tokens.Cursor().kind;
    auto value = valueAt(tokens, depth);
    if (!value) return wrapped(value.error(), fmt::format("malformed value for key '{}'", keyText));
    if (textKeys) {
      object.insert_or_assign(keyToken.literal, std::move(*value));
    } else {
      auto same = std::find_if(mapping.begin(), mapping.end(), [&](const auto& e) { return e.first == key; });
      if (same != mapping.end()) {
        same->second = std::move(*value);
      } else {
        mapping.emplace_back(std::move(key), std::move(*value));
      }
    }

    passValue(tokens, start);
    if (tokens.IsCursor(delimiter)) {
      tokens.Advance();
    } else if (!tokens.IsCursor(symbolizer::TokenEoF)) {
      return support::Failf("missing delimiter after argument for key '{}'", keyText);
    }
  }
  if (textKeys) return KeyedValues{HostValue(std::move(object)), keyKind};
  return KeyedValues{HostValue(std::move(mapping)), keyKind};
}

bool allDigits(std::string_view s, char highest) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [&](char c) { return c >= '0' && c <= highest; });
}

bool allHexDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// The checked digits with their prefix ("0x" hex, a leading 0 octal).
support::Result<BigInt> bigFromText(const std::string& text) {
  try {
    return BigInt(text);
  } catch (const std::exception&) {
    return Fail("invalid 'big' expression");
  }
}

// The first token of a big expression's text, read as a number.
support::Result<BigInt> bigLiteral(std::string_view text) {
  // big() is how zero prints in hex: it reads back.
  if (text.empty()) return BigInt(0);
  Parser tokens = symbolizer::NewParser(text);
  const Token first = tokens.Cursor();
  if (first.kind == symbolizer::TokenHexNumber) {
    if (!allHexDigits(std::string_view(first.literal).substr(2))) return Fail("invalid 'big' expression");
    return bigFromText(first.literal);
  }
  if (first.kind != symbolizer::TokenNumber) return Fail("invalid 'big' expression: unsupported value form");

  std::string_view digits = first.literal;
  const bool negative = digits.starts_with('-');
  if (negative) digits.remove_prefix(1);
  // "-0x05" lexes as the number -0 and a word; it is the displayed form of a
  // negative hex big integer, so it reads back as one.
  if (negative && digits == "0" && text.substr(2).starts_with('x')) {
    auto magnitude = bigLiteral(text.substr(1));
    if (!magnitude) return magnitude;
    return BigInt(-*magnitude);
  }
  const bool octal = digits.size() > 1 && digits.front() == '0';
  if (!allDigits(digits, octal ? '7' : '9')) return Fail("invalid 'big' expression");
  auto value = bigFromText(std::string(digits));
  if (!value) return value;
  if (negative) return BigInt(-*value);
  return value;
}

}  // namespace

Parser NewValueParser(std::string_view text) {
  return symbolizer::NewParser(text, symbolizer::EatSpaces, symbolizer::Keywords(kw::ValueKeywords()));
}

support::Result<HostValue> ParseValue(Parser& tokens) { return valueAt(tokens, 0); }

support::Result<support::HostList> ParseUnkeyedValues(std::string_view text, TokenKind delimiter) {
  return unkeyed(text, delimiter, 0);
}

support::Result<KeyedValues> ParseKeyedValues(std::string_view text, TokenKind delimiter) {
  return keyed(text, delimiter, 0);
}

support::Result<BigInt> ParseBigExpression(Parser& tokens) {
  if (!tokens.ExpectPeek('(')) return Fail("invalid big expression: missing '('");
  auto text = tokens.Unwrap({'(', ')'});
  if (!text) return Fail(text.error().Wrap("invalid 'big' expression"));
  return bigLiteral(*text);
}

support::Result<std::optional<support::HostObject>> ParseArguments(std::string_view text) {
  if (text.empty()) return std::nullopt;
  auto pairs = keyed(text, ',', 0);
  if (!pairs) return Fail(pairs.error().Wrap("malformed arguments"));
  if (pairs->keyKind != symbolizer::TokenIdent) return Fail("malformed arguments: missing identifier keys");
  return std::move(pairs->values.Get<support::HostObject>());
}

}  // namespace vornel
