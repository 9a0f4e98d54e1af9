/*
 * Parses a type expression by recursive descent. Each level tokenizes its text anew, takes one
 * prefix such as [4] or map[address], and passes the unread rest to the next level with the depth
 * raised by one. For [4][]string the outer level reads size 4, the next sees empty brackets and
 * the last returns the string singleton; the types are then built from the inside out.
 */
#include "volm/datatypes/parse.h"

#include "support/format.h"
#include "support/strconv.h"
#include "symbolizer/parser.h"

namespace volm::datatypes {
namespace {

constexpr symbolizer::TokenKind kPrimitiveWord{-10};
constexpr symbolizer::TokenKind kBoolWord{-11};
constexpr symbolizer::TokenKind kMapWord{-12};
constexpr symbolizer::Enclosure kBrackets{'[', ']'};

symbolizer::Parser newTypeParser(std::string_view text) {
  static const symbolizer::KeywordTable kWords{
      {"bool", kPrimitiveWord}, {"bytes", kPrimitiveWord}, {"string", kPrimitiveWord},
      {"address", kPrimitiveWord}, {"u64", kPrimitiveWord}, {"i64", kPrimitiveWord},
      {"u256", kPrimitiveWord}, {"i256", kPrimitiveWord}, {"true", kBoolWord},
      {"false", kBoolWord}, {"map", kMapWord},
  };
  return symbolizer::NewParser(text, symbolizer::EatSpaces, symbolizer::Keywords(kWords));
}

// This list must hold the same words as the kPrimitiveWord entries of the keyword table: a word
// present only there would silently become Null.
PrimitiveCode primitiveOf(std::string_view word) {
  static constexpr std::pair<std::string_view, PrimitiveCode> kCodes[] = {
      {"bool", PrimitiveCode::Bool}, {"bytes", PrimitiveCode::Bytes},
      {"string", PrimitiveCode::String}, {"address", PrimitiveCode::Address},
      {"u64", PrimitiveCode::U64}, {"i64", PrimitiveCode::I64},
      {"u256", PrimitiveCode::U256}, {"i256", PrimitiveCode::I256},
  };
  for (const auto& [name, code] : kCodes) {
    if (name == word) return code;
  }
  return PrimitiveCode::Null;  // unreachable: only keywords of kPrimitiveWord come here
}

// Wraps a nested failure, except the depth limit, which is reported alone
// rather than once per level.
support::Error wrap(const support::Error& e, std::string_view context) {
  return e.Is(ErrTooDeep) ? e : e.Wrap(context);
}

support::Result<DatatypePtr> parseAt(std::string_view text, const ClassProvider* provider, int depth) {
  // The whole expression has depth 0, so 64 prefixes before u64 still pass, while a 65th raises
  // the depth to 65 and fails. The check comes first and so bounds the recursion.
  if (depth > kMaxTypeDepth) return support::Fail(ErrTooDeep);
  auto p = newTypeParser(text);
  const symbolizer::Token tok = p.Cursor();

  if (tok.kind == kPrimitiveWord) return PrimitiveType(primitiveOf(tok.literal));

  if (tok.kind == symbolizer::TokenKind('[')) {
    auto inner = p.Unwrap(kBrackets);
    if (!inner) return support::Fail(inner.error().Wrap("invalid type data for array"));
    // Only empty brackets mean a variable array; [0]bytes goes on below and becomes a fixed array
    // of size 0.
    if (inner->empty()) {
      auto elem = parseAt(p.Unparsed(), provider, depth + 1);
      if (!elem) return support::Fail(wrap(elem.error(), "invalid type data for sequence: invalid element type"));
      return NewVarray(std::move(*elem));
    }
    // Blanks inside the brackets are part of the size text and refuse it.
    auto size = support::ParseUint(*inner);
    if (!size) return support::Fail("invalid type data for array: size must be a 64-bit unsigned integer");
    auto elem = parseAt(p.Unparsed(), provider, depth + 1);
    if (!elem) return support::Fail(wrap(elem.error(), "invalid type data for array: invalid element type"));
    return NewArray(std::move(*elem), *size);
  }

  if (tok.kind == kMapWord) {
    // Steps past the word map so that the cursor stands on the bracket, as it already does in the
    // array branch.
    p.Advance();
    auto inner = p.Unwrap(kBrackets);
    if (!inner) return support::Fail(inner.error().Wrap("invalid type data for hashmap"));
    auto keyParser = newTypeParser(*inner);
    // A key must start with one of the eight primitive words, so null, which decoding accepts as a
    // key, cannot be written as one here.
    if (!keyParser.IsCursor(kPrimitiveWord)) {
      return support::Fail("invalid type data for hashmap: invalid key type: must be a valid primitive");
    }
    const PrimitiveCode key = primitiveOf(keyParser.Cursor().literal);
    auto val = parseAt(p.Unparsed(), provider, depth + 1);
    if (!val) return support::Fail(wrap(val.error(), "invalid type data for hashmap: invalid value type"));
    return NewMapping(key, std::move(*val));
  }

  if (tok.kind == symbolizer::TokenIdent) {
    ClassPtr found = provider ? provider->GetClassDatatype(tok.literal) : nullptr;
    // A null provider and a name the provider does not know end in the same error.
    if (!found) return support::Failf("invalid class reference: {} not found", support::QuoteValue(tok.literal));
    return DatatypePtr(std::move(found));
  }

  // Reached by a word such as true, which is a keyword and so is not looked up as a class.
  return support::Fail("not a datatype");
}

}  // namespace

support::Result<DatatypePtr> Parse(std::string_view text, const ClassProvider* provider) {
  return parseAt(text, provider, 0);
}

}  // namespace volm::datatypes
