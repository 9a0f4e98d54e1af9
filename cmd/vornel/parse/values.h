#pragma once
// The lab's value literals, read from the command tokenizer into plain host
// values:
//
//   5  -5  true  "text"  0xf6cd  big(100)  big(0x10)  big(010)   scalars
//   big()                                                        zero, as printed
//   addr1                                                        a Reference
//   [1, "a", [2]]                                                a HostList
//   {name: "a", value: 5}                                        a HostObject
//   {1: "a", 2: "b"}  {"x": 1}  {0x<64 digits>: 1}  {}           a HostMap
//   {big(255): 1}  {0x01: 1}
//
// Inside brackets and call arguments the command words are plain
// identifiers and TRUE, True, FALSE, False are booleans too. A map key is
// any scalar but a reference; a 32-byte hex key becomes an address key (a
// Bytes32).
#include <optional>
#include <string_view>

#include "support/error.h"
#include "support/hostvalue.h"
#include "symbolizer/parser.h"

namespace vornel {

// Lists and objects nest at most this deep; deeper text is refused before it
// is read, so a hostile line cannot exhaust the stack or the memory.
inline constexpr int kMaxValueDepth = 64;
extern const support::Sentinel ErrValueTooDeep;

// A tokenizer over the inner text of a list, object or call arguments.
symbolizer::Parser NewValueParser(std::string_view text);

// Reads one value at the current token. After a list, object or big
// expression the cursor is on the token after its closing bracket; after any
// other value it stays on the value's own token.
support::Result<support::HostValue> ParseValue(symbolizer::Parser& tokens);

// The values of a list's inner text, separated by `delimiter` (a trailing
// one is allowed).
support::Result<support::HostList> ParseUnkeyedValues(std::string_view text,
                                                       symbolizer::TokenKind delimiter);

struct KeyedValues {
  // A HostObject when the keys are identifiers, else a HostMap (also for an
  // empty text).
  support::HostValue values;
  // The kind of the first token: TokenIdent for objects, TokenEoF for none.
  symbolizer::TokenKind keyKind;
};
// The key: value pairs of an object's inner text; a later equal key replaces
// the earlier value.
support::Result<KeyedValues> ParseKeyedValues(std::string_view text, symbolizer::TokenKind delimiter);

// big(...) with the cursor on the word big; the cursor ends after ")".
support::Result<support::BigInt> ParseBigExpression(symbolizer::Parser& tokens);

// Call arguments "name: value, ...": no text gives absent arguments
// (nullopt); otherwise the keys must be identifiers.
support::Result<std::optional<support::HostObject>> ParseArguments(std::string_view text);

}  // namespace vornel
