#pragma once
// How the lab shows plain values. Containers use the plain text of
// support::FormatV: "[a b]" lists, "map[k:v]" maps in ascending key order,
// bytes and big integers in decimal inside them, ref<x> for references, and
// an address key as its address text. Top-level bytes and big integers follow the two
// display settings of the lab configuration.
#include <string>
#include <string_view>

#include "support/hostvalue.h"

namespace vornel {

struct DisplaySettings {
  bool hexBigInt = true;  // big(0x10) rather than big(16)
  bool hexBytes = true;   // 0xf6cd rather than [246 205]
};

// A value as the lab prints it:
//   bytes, 32-byte arrays  hexBytes: "0x" and two digits per byte (nothing
//                          for no bytes); else [246 205]
//   big integers           hexBigInt: big(0x08), big(-0x05), big() for 0;
//                          else big(8), big(-5)
//   anything else          FormatPlain
std::string FormatValue(const support::HostValue& value, const DisplaySettings& settings);

// The plain text of support::FormatV ("[1 2]", "map[a:1]"), with address
// keys shown as address text ("0x" and 64 digits, the zero address too).
std::string FormatPlain(const support::HostValue& value);

// A map key as FormatPlain prints it: an address key (a Bytes32) as its
// address text, any other key as support::FormatV does.
std::string FormatMapKey(const support::HostValue& key);

inline constexpr std::string_view kGreen = "\x1b[32m";
inline constexpr std::string_view kReset = "\x1b[0m";

// Every "@>" becomes the green sequence and every "<@" the reset sequence;
// without color (the text goes to a file or a pipe, not a terminal) both
// marks are dropped.
std::string Colorize(std::string_view text, bool color);

}  // namespace vornel
