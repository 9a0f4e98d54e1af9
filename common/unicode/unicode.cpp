/*
 * Looks characters up in sorted tables by binary search, and converts between UTF-8 bytes and code
 * points. Apart from the white-space test, the class predicates rest on a character's general
 * category, several of them on a run of neighbouring enum values, so the order in which Category
 * is declared matters here. A single strict decoder serves decoding, counting and validation; it
 * consumes at least one byte per call, which is what ends their loops.
 */
#include "common/unicode/unicode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace common::unicode {
namespace {

struct CategorySpan {
  char32_t lo, hi;
  std::uint8_t category;
};
struct RangeSpan {
  char32_t lo, hi;
};
struct CasePair {
  char32_t from, to;
};

#include "common/unicode/tables.inc"

// Takes the last span whose lo is not above c, then tests hi, since c may lie in the gap behind
// that span. The spans must be sorted by lo and must not overlap. With spans 10-20 and 30-40, 25
// lands on the first and fails its hi, while 5 precedes both and gives null.
template <class Span, std::size_t N>
const Span* FindSpan(const Span (&table)[N], char32_t c) {
  auto it = std::upper_bound(std::begin(table), std::end(table), c,
                             [](char32_t v, const Span& s) { return v < s.lo; });
  if (it == std::begin(table)) return nullptr;
  --it;
  return c <= it->hi ? &*it : nullptr;
}

// Needs the pairs sorted by from. The search stops at the first from not below c, so equality
// still has to be tested; a miss returns c unchanged.
template <std::size_t N>
char32_t MapCase(const CasePair (&table)[N], char32_t c) {
  auto it = std::lower_bound(std::begin(table), std::end(table), c,
                             [](const CasePair& p, char32_t v) { return p.from < v; });
  return (it != std::end(table) && it->from == c) ? it->to : c;
}

bool In(Category c, Category lo, Category hi) { return c >= lo && c <= hi; }

}  // namespace

Category GetCategory(char32_t c) {
  const CategorySpan* s = FindSpan(kCategorySpans, c);
  // A character in no span counts as unassigned, so the table can leave gaps.
  return s ? static_cast<Category>(s->category) : Category::Cn;
}

bool IsLetter(char32_t c) { return In(GetCategory(c), Category::Lu, Category::Lo); }
bool IsUpper(char32_t c) { return GetCategory(c) == Category::Lu; }
bool IsLower(char32_t c) { return GetCategory(c) == Category::Ll; }
bool IsTitle(char32_t c) { return GetCategory(c) == Category::Lt; }
bool IsDigit(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  return GetCategory(c) == Category::Nd;
}
bool IsNumber(char32_t c) { return In(GetCategory(c), Category::Nd, Category::No); }
bool IsMark(char32_t c) { return In(GetCategory(c), Category::Mn, Category::Me); }
bool IsPunct(char32_t c) { return In(GetCategory(c), Category::Pc, Category::Po); }
bool IsSymbol(char32_t c) { return In(GetCategory(c), Category::Sm, Category::So); }
bool IsSpace(char32_t c) { return FindSpan(kWhiteSpace, c) != nullptr; }
bool IsControl(char32_t c) { return GetCategory(c) == Category::Cc; }
// Zs directly follows So in the enum, so this range takes in the spaces but stops before Zl and
// Zp.
bool IsGraphic(char32_t c) { return In(GetCategory(c), Category::Lu, Category::Zs); }
bool IsPrint(char32_t c) {
  if (c == ' ') return true;
  // Ending at So leaves out all separators, which is why the ASCII space, itself a Zs, is accepted
  // beforehand.
  return In(GetCategory(c), Category::Lu, Category::So);
}

char32_t ToUpper(char32_t c) { return MapCase(kToUpper, c); }
char32_t ToLower(char32_t c) { return MapCase(kToLower, c); }
char32_t ToTitle(char32_t c) { return MapCase(kToTitle, c); }

// The lead byte fixes the sequence length, its payload bits and the smallest value allowed for
// that length. A failure consumes one byte however far the check got, so decoding resumes at the
// very next byte.
Rune DecodeRune(std::string_view s, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t b0 = byte(pos);
  if (b0 < 0x80) return {b0, 1};
  const Rune bad{kReplacement, 1};
  std::size_t need;
  char32_t value;
  char32_t min;
  // C0 and C1 could only start overlong forms of ASCII, and 80 to BF are continuation bytes, so
  // neither may lead.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, value = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, value = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, value = b0 & 0x07, min = 0x10000;
  } else {
    return bad;
  }
  // pos + need is the index of the last byte required; a lone C3 at the end gives 0 + 1 >= 1 and
  // is cut short.
  if (pos + need >= s.size()) return bad;
  for (std::size_t i = 1; i <= need; ++i) {
    const std::uint8_t b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return bad;
    // C3 A9 gives 0x03 << 6 | 0x29 = 0xE9.
    value = (value << 6) | (b & 0x3F);
  }
  // E0 80 80 yields 0, below 0x800; ED A0 80 yields the surrogate 0xD800; F4 90 80 80 yields
  // 0x110000, past the maximum.
  if (value < min || value > kMaxRune || (value >= 0xD800 && value <= 0xDFFF)) return bad;
  return {value, need + 1};
}

std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const Rune r = DecodeRune(s, i);
    out.push_back(r.value);
    i += r.size;
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t c) {
  // Surrogates and values past the maximum have no UTF-8 form, so they are written as EF BF BD.
  if (c > kMaxRune || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string EncodeUtf8(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) AppendUtf8(out, c);
  return out;
}

bool IsValidUtf8(std::string_view s) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  for (std::size_t i = 0; i < s.size();) {
    // ASCII, most of any source text, 32 bytes at a time, then eight.
    if (i + 4 * sizeof(std::uint64_t) <= s.size()) {
      std::uint64_t words[4];
      std::memcpy(words, s.data() + i, sizeof words);
      // ASCII bytes have a clear top bit, so one test of the combined words covers all 32; the
      // mask is alike in every byte, so byte order does not matter.
      if (((words[0] | words[1] | words[2] | words[3]) & kHighBits) == 0) {
        i += sizeof words;
        continue;
      }
    }
    std::uint64_t word = 0;
    if (i + sizeof word <= s.size()) {
      std::memcpy(&word, s.data() + i, sizeof word);
      if ((word & kHighBits) == 0) {
        i += sizeof word;
        continue;
      }
    }
    if (static_cast<std::uint8_t>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const Rune r = DecodeRune(s, i);
    // A genuine U+FFFD is decoded from three bytes, so size 1 tells a failure from the character
    // itself.
    if (r.value == kReplacement && r.size == 1) return false;
    i += r.size;
  }
  return true;
}

std::size_t RuneCount(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++n) i += DecodeRune(s, i).size;
  return n;
}

}  // namespace common::unicode
