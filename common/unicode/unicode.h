#pragma once
// Unicode 13.0.0 character data, pinned so that every program and platform
// classifies characters alike, plus UTF-8 decoding in which each byte that is
// not part of a valid sequence reads as U+FFFD.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace common::unicode {

// General categories; Cn (unassigned) is 0.
enum class Category : std::uint8_t {
  Cn, Lu, Ll, Lt, Lm, Lo, Mn, Mc, Me, Nd, Nl, No, Pc, Pd, Ps, Pe, Pi, Pf, Po,
  Sm, Sc, Sk, So, Zs, Zl, Zp, Cc, Cf, Cs, Co,
};

inline constexpr char32_t kReplacement = 0xFFFD;
inline constexpr char32_t kMaxRune = 0x10FFFF;

Category GetCategory(char32_t c);

bool IsLetter(char32_t c);   // L
bool IsUpper(char32_t c);    // Lu
bool IsLower(char32_t c);    // Ll
bool IsTitle(char32_t c);    // Lt
bool IsDigit(char32_t c);    // Nd
bool IsNumber(char32_t c);   // N
bool IsMark(char32_t c);     // M
bool IsPunct(char32_t c);    // P
bool IsSymbol(char32_t c);   // S
bool IsSpace(char32_t c);    // White_Space property
bool IsControl(char32_t c);  // Cc
// L, M, N, P, S and Zs.
bool IsGraphic(char32_t c);
// L, M, N, P, S and the ASCII space only.
bool IsPrint(char32_t c);

// Simple one-to-one case mappings; characters without one map to themselves.
char32_t ToUpper(char32_t c);
char32_t ToLower(char32_t c);
char32_t ToTitle(char32_t c);

struct Rune {
  char32_t value;
  std::size_t size;  // bytes consumed, 1 for an invalid byte
};
// Decodes the character at `pos` (pos < s.size()).
Rune DecodeRune(std::string_view s, std::size_t pos);
// Every character of s; invalid bytes become U+FFFD one by one.
std::u32string DecodeUtf8(std::string_view s);
void AppendUtf8(std::string& out, char32_t c);
std::string EncodeUtf8(std::u32string_view s);
// Number of characters (invalid bytes count one each).
std::size_t RuneCount(std::string_view s);
// True when every byte belongs to a valid UTF-8 sequence.
bool IsValidUtf8(std::string_view s);

}  // namespace common::unicode
