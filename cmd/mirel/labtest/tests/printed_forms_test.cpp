/*
 * Checks how a printed value is judged against the kind of output it is declared as, with two
 * predicates run over one table. prints_as is the strict check and prints_loosely_as the lenient
 * one; in the table, whatever passes the strict check passes the lenient one too. The rows share
 * no state, so they can stand in any order.
 */
#include "cmd/mirel/labtest/printed_forms.h"

#include <gtest/gtest.h>

#include <string>

namespace mirel::labtest {
namespace {

// What each kind prints, and what only a text could be: a piece of a line
// such as "1 st:" is never a number.
TEST(PrintedForms, EachKindPrintsOnlyItsOwnForms) {
  // Comes to "0x" and 64 hex digits, 63 zeros and an "a". The four digits of 0x6869 make strict
  // Bytes but no strict Address.
  const std::string address = "0x" + std::string(63, '0') + "a";
  const struct {
    PrintedAs kind;
    std::string value;
    // The loose column is false in three rows: "1 st: x" and "map[a: 1]" hold a colon followed by
    // a blank, and "[1\n2]" holds a line break. A colon that ends the value, as in "1 st:", still
    // passes.
    bool strict, loose;
  } cases[] = {
      {PrintedAs::Text, "1 st:", true, true},
      {PrintedAs::Text, "", true, true},
      {PrintedAs::Unsigned, "18446744073709551615", true, true},
      {PrintedAs::Unsigned, "1 st:", false, true},
      {PrintedAs::Unsigned, "x", false, true},
      {PrintedAs::Unsigned, "-1", false, true},
      {PrintedAs::Unsigned, "", false, true},
      {PrintedAs::Unsigned, "1 st: x", false, false},
      {PrintedAs::Signed, "-9223372036854775808", true, true},
      {PrintedAs::Signed, "7", true, true},
      {PrintedAs::Signed, "-", false, true},
      {PrintedAs::BigInteger, "big(0xff)", true, true},
      {PrintedAs::BigInteger, "big(-0x05)", true, true},
      {PrintedAs::BigInteger, "big()", true, true},
      {PrintedAs::BigInteger, "big(255)", true, true},
      {PrintedAs::BigInteger, "big(0x)", false, true},
      {PrintedAs::BigInteger, "big(0xff) n:", false, true},
      {PrintedAs::Bool, "true", true, true},
      {PrintedAs::Bool, "false", true, true},
      {PrintedAs::Bool, "true b:", false, true},
      {PrintedAs::Bytes, "", true, true},
      {PrintedAs::Bytes, "0x6869", true, true},
      {PrintedAs::Bytes, "[104 105]", true, true},
      {PrintedAs::Bytes, "0x686", false, true},
      {PrintedAs::Bytes, "0x6869 t:", false, true},
      {PrintedAs::Address, address, true, true},
      {PrintedAs::Address, "0x6869", false, true},
      {PrintedAs::Address, "", false, true},
      {PrintedAs::Collection, "[1 2]", true, true},
      {PrintedAs::Collection, "[]", true, true},
      {PrintedAs::Collection, "map[a:1 b:[1 2]]", true, true},
      {PrintedAs::Collection, "[map[x:1] map[x:2]]", true, true},
      {PrintedAs::Collection, "[1] [2]", false, true},
      {PrintedAs::Collection, "[1 2] xs:", false, true},
      {PrintedAs::Collection, "[1 2", false, true},
      {PrintedAs::Collection, "7", false, true},
      {PrintedAs::Collection, "map[a: 1]", false, false},
      {PrintedAs::Collection, "[1\n2]", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(prints_as(c.kind, c.value), c.strict);
    EXPECT_EQ(prints_loosely_as(c.kind, c.value), c.loose);
  }
}

}  // namespace
}  // namespace mirel::labtest
