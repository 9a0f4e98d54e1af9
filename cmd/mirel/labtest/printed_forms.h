#pragma once
// The forms in which the lab prints a value of each kind of output. Only a
// text can print as anything; knowing that "1 st:" is no number is what
// tells where a text holding "st: " ends.
#include <cstdint>
#include <string_view>

namespace mirel::labtest {

// How the lab prints a declared output's value, as far as reading a line
// needs it. Text: a String somewhere in its type (a class field's
// included), so any text at all. The others never print white space at
// their ends, a line feed or a colon before white space, and each only in
// its own forms: Unsigned "7"; Signed "-7"; BigInteger "big(0x2a)",
// "big(-0x05)", "big()" (or decimal inside the brackets); Bool "true";
// Bytes "0x6869", or nothing; Address "0x" and 64 hex digits (Bytes and
// Address also as "[104 105]"); Collection an array, map or class value of
// such values, "[…]" or "map[…]" with its brackets paired.
enum class PrintedAs : std::uint8_t { Text, Unsigned, Signed, BigInteger, Bool, Bytes, Address, Collection };

// Whether the lab can print a value of the kind as value.
bool prints_as(PrintedAs kind, std::string_view value);

// The same, knowing only that a value other than a text holds no line feed
// and no colon before white space: for a lab that prints a kind in a form
// prints_as does not know.
bool prints_loosely_as(PrintedAs kind, std::string_view value);

}  // namespace mirel::labtest
