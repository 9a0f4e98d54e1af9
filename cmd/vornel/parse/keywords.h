#pragma once
// The lab's command words: the token kind of each, and the two keyword tables
// of its tokenizers (whole command lines, and the inner text of values).
#include "symbolizer/parser.h"

namespace vornel::kw {

using symbolizer::TokenKind;

inline constexpr TokenKind Exit{-10};
inline constexpr TokenKind Help{-11};
inline constexpr TokenKind Get{-12};
inline constexpr TokenKind Set{-13};
inline constexpr TokenKind Wipe{-14};
inline constexpr TokenKind As{-15};
inline constexpr TokenKind From{-16};
inline constexpr TokenKind Into{-17};
inline constexpr TokenKind With{-18};  // reserved, used by no command
inline constexpr TokenKind Config{-19};
inline constexpr TokenKind ConfigParam{-20};  // basefuel, hexbigint, hexbytes
inline constexpr TokenKind Designated{-21};
inline constexpr TokenKind Sender{-22};
inline constexpr TokenKind Receiver{-23};
inline constexpr TokenKind Big{-24};
inline constexpr TokenKind Manifest{-25};
inline constexpr TokenKind Users{-26};
inline constexpr TokenKind Register{-27};
inline constexpr TokenKind Logics{-28};
inline constexpr TokenKind Compile{-29};
inline constexpr TokenKind Engines{-30};
inline constexpr TokenKind Volm{-31};
inline constexpr TokenKind Deploy{-32};
inline constexpr TokenKind Invoke{-33};
inline constexpr TokenKind Callencode{-34};
inline constexpr TokenKind Calldecode{-35};
inline constexpr TokenKind Errdecode{-36};
inline constexpr TokenKind Slothash{-37};
inline constexpr TokenKind Convert{-38};
inline constexpr TokenKind Encoding{-39};  // ZUNA, JSON, YAML
inline constexpr TokenKind Codeform{-40};  // BIN, HEX, ASM

// Every command word, matched case-sensitively; "true" and "false" stay
// booleans.
const symbolizer::KeywordTable& CommandKeywords();

// The inner text of lists, objects and call arguments knows only big and
// the booleans, in three spellings each: command words are plain
// identifiers there.
const symbolizer::KeywordTable& ValueKeywords();

}  // namespace vornel::kw
