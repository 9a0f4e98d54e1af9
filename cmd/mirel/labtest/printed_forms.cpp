/*
 * Decides from the spelling alone whether a value could have been printed for a given kind. The
 * strict check sends each kind to a small recognizer that must accept the whole value, while the
 * loose check only rules out line feeds and a colon before white space. Collections must pass both
 * a bracket check and the loose one, as their elements' kinds are not known here.
 */
#include "cmd/mirel/labtest/printed_forms.h"

#include <algorithm>
#include <cctype>

#include "common/unicode/unicode.h"

namespace mirel::labtest {

namespace {

namespace uc = common::unicode;

bool digits(std::string_view v, int (*is_digit)(int)) {
  // The cast keeps bytes from 0x80 up from reaching the classifier as negative values, which is
  // undefined. Empty input is no number.
  return !v.empty() && std::ranges::all_of(v, [is_digit](char c) { return is_digit(static_cast<unsigned char>(c)); });
}

bool decimal(std::string_view v) { return digits(v, std::isdigit); }

// "0x" and hex digits, two a byte; n digits when n is given.
bool hex_bytes(std::string_view v, std::size_t n = 0) {
  if (!v.starts_with("0x")) return false;
  v.remove_prefix(2);
  return digits(v, std::isxdigit) && v.size() % 2 == 0 && (n == 0 || v.size() == n);
}

// Bytes in decimal: "[]", "[104 105]".
bool decimal_bytes(std::string_view v) {
  if (!v.starts_with('[') || !v.ends_with(']')) return false;
  // The two checks above need two different characters, so the size is at least 2 and the
  // subtraction cannot wrap.
  v = v.substr(1, v.size() - 2);
  if (v.empty()) return true;
  for (std::size_t from = 0;;) {
    // With no further blank, npos becomes the size and marks the last piece. For "104 105" the
    // pieces start at 0 and 4; a doubled blank leaves an empty piece, which decimal() refuses.
    const std::size_t blank = std::min(v.find(' ', from), v.size());
    if (!decimal(v.substr(from, blank - from))) return false;
    if (blank == v.size()) return true;
    from = blank + 1;
  }
}

bool big_integer(std::string_view v) {
  if (!v.starts_with("big(") || !v.ends_with(')')) return false;
  v = v.substr(4, v.size() - 5);
  if (v.empty()) return true;
  if (v.starts_with('-')) v.remove_prefix(1);
  if (v.starts_with("0x")) return digits(v.substr(2), std::isxdigit);
  return decimal(v);
}

// "[…]" or "map[…]", each bracket closed in order.
bool collection(std::string_view v) {
  if (!(v.starts_with('[') || v.starts_with("map[")) || !v.ends_with(']')) return false;
  std::size_t depth = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '[') {
      ++depth;
    } else if (v[i] == ']') {
      if (depth == 0) return false;
      // Only the last bracket closes the whole value.
      if (--depth == 0 && i + 1 != v.size()) return false;
    }
  }
  return depth == 0;
}

}  // namespace

bool prints_loosely_as(PrintedAs kind, std::string_view value) {
  if (kind == PrintedAs::Text) return true;
  for (std::size_t pos = 0; pos < value.size();) {
    const uc::Rune r = uc::DecodeRune(value, pos);
    pos += r.size;
    if (r.value == U'\n') return false;
    // pos is already past the colon, so this looks at the following character. "a:b" and a final
    // colon are accepted.
    if (r.value == U':' && pos < value.size() && uc::IsSpace(uc::DecodeRune(value, pos).value)) return false;
  }
  return true;
}

bool prints_as(PrintedAs kind, std::string_view value) {
  switch (kind) {
    case PrintedAs::Text: return true;
    case PrintedAs::Unsigned: return decimal(value);
    // One minus at most is dropped, so "-7" passes while "-" and "--7" do not.
    case PrintedAs::Signed: return decimal(value.starts_with('-') ? value.substr(1) : value);
    case PrintedAs::BigInteger: return big_integer(value);
    case PrintedAs::Bool: return value == "true" || value == "false";
    case PrintedAs::Bytes: return value.empty() || hex_bytes(value) || decimal_bytes(value);
    case PrintedAs::Address: return hex_bytes(value, 64) || decimal_bytes(value);
    case PrintedAs::Collection: return collection(value) && prints_loosely_as(kind, value);
  }
  return true;
}

}  // namespace mirel::labtest
