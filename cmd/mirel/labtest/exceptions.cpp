/*
 * Turns both sides of an exception test into class and error strings that can be compared
 * directly, and renders them back as text. The expected side is matched out of a comment with a
 * regular expression; the raised side is decoded from bytes, where the first failing read ends the
 * decode and its error is passed up.
 */
#include "cmd/mirel/labtest/exceptions.h"

#include <re2/re2.h>

#include "cmd/mirel/labtest/lines.h"
#include "common/unicode/unicode.h"
#include "zuna/decoder.h"

namespace mirel::labtest {

std::string ExpectedException::text() const { return "!" + class_name + "::" + error; }

support::Result<ExpectedException> parse_expected_exception(std::string_view text) {
  // The lazy class group stops at the first "::", so "!a::b::c" gives class "a" and error "b::c".
  // The dot matches no line feed, so the error ends before one.
  static const RE2 pattern("\\!" + white_space_run() + "(?P<class>.*?)(?P<error>::.*)");
  ExpectedException out;
  std::string error;
  if (!RE2::PartialMatch(text, pattern, &out.class_name, &error)) return support::Fail("missing expected exception");
  if (out.class_name.empty()) return support::Fail("missing expected exception class");
  out.error = error.substr(2);  // without the "::"
  return out;
}

std::string LabException::text() const {
  std::string out = class_name + "::" + error;
  // An absent trace and an empty one both render as the first line alone.
  if (!trace) return out;
  for (std::size_t i = 0; i < trace->size(); ++i) {
    out += '\n';
    out.append(4 * i, ' ');
    out += "-> ";
    out += (*trace)[i];
  }
  return out;
}

namespace {

support::Result<std::string> read_text(zuna::Dezunarizer& d) {
  auto s = d.DezunarizeString();
  if (s && !common::unicode::IsValidUtf8(*s)) return support::Fail("exception text is not valid UTF-8");
  return s;
}

}  // namespace

support::Result<LabException> dezunarize_exception(zuna::Dezunarizer& d) {
  // Reads advance through the pack, so class, error and trace must be taken in this order.
  auto pack = d.DezunarizePacked();
  if (!pack) return std::unexpected(pack.error());
  LabException e;
  auto class_name = read_text(*pack);
  if (!class_name) return std::unexpected(class_name.error());
  e.class_name = std::move(*class_name);
  auto error = read_text(*pack);
  if (!error) return std::unexpected(error.error());
  e.error = std::move(*error);
  if (auto st = pack->Dezunarize(e.trace); !st) return std::unexpected(st.error());
  if (e.trace) {
    // The trace is decoded whole, without read_text, so its entries need their own UTF-8 check.
    for (const std::string& entry : *e.trace) {
      if (!common::unicode::IsValidUtf8(entry)) return support::Fail("exception text is not valid UTF-8");
    }
  }
  return e;
}

support::Result<LabException> dezunarize(std::span<const std::uint8_t> bytes) {
  auto d = zuna::NewDezunarizer(bytes);
  if (!d) return std::unexpected(d.error());
  return dezunarize_exception(*d);
}

}  // namespace mirel::labtest
