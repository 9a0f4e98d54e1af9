/*
 * Pins what other code can observe of an exception: its class names, message texts, printed dump
 * and encoded bytes. The tests build values through the public builders, derive new ones with
 * Traced and WithRevert, and compare exact strings, so a change of wording or layout fails here.
 * The encoding is tested against fixed bytes, by reading it piece by piece and by a round trip,
 * followed by input that must be refused.
 */
#include <gtest/gtest.h>

#include "support/format.h"
#include "volm/datatypes/named.h"
#include "volm/exception/exception.h"
#include "zuna/decoder.h"

namespace volm::exception {
namespace {

using datatypes::PrimitiveCode;
using datatypes::PrimitiveType;

TEST(Exception, BuiltinClassNames) {
  EXPECT_EQ(Name(BuiltinException::Ok), "builtin.Ok");
  EXPECT_EQ(Name(BuiltinException::ValueError), "builtin.ValueError");
  EXPECT_EQ(Name(BuiltinException::DivideByZeroError), "builtin.DivideByZeroError");
  EXPECT_EQ(BuiltinDriver(BuiltinException::FuelError).Name(), "builtin.FuelError");
  // 12 is the first value past the last code, 11, so this pins the edge of the range test in Name.
  EXPECT_DEATH(Name(static_cast<BuiltinException>(12)), "unknown ErrorCode variant");
}

// Each row pairs a builder's result with its expected class and text. The row for register 255
// shows that the 8-bit register is printed as a number, not as a character.
TEST(Exception, Builders) {
  struct Case { Exception e; const char* cls; const char* error; };
  const Case cases[] = {
      {NullRegister(3), "builtin.ValueError", "$3 is null"},
      {NullRegister(255), "builtin.ValueError", "$255 is null"},
      {OutOfBounds(), "builtin.AccessError", "index out of bounds"},
      {InvalidDatatype("collection", 7), "builtin.TypeError", "not a collection: $7"},
      {InvalidOperationForType("add", *PrimitiveType(PrimitiveCode::String)), "builtin.ValueError",
       "cannot add with string registers"},
      {NewExceptionf(BuiltinException::CallError, "invalid inputs: {}", "x"), "builtin.CallError",
       "invalid inputs: x"},
      {Custom(datatypes::NewClass("Ledger", nullptr), "bad"), "Ledger", "bad"},
      {Custom(PrimitiveType(PrimitiveCode::String), "oops"), "string", "oops"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.e.Class(), c.cls);
    EXPECT_EQ(c.e.Error(), c.error);
    // Holds for every row: a builder sets neither a trace nor the revert flag.
    EXPECT_TRUE(c.e.Trace().empty());
    EXPECT_FALSE(c.e.Revert());
  }
}

TEST(Exception, TraceAndRevertMakeNewExceptions) {
  const Exception base = NewException(BuiltinException::RuntimeError, "boom");
  const Exception traced = base.Traced({"a", "b"});
  const Exception reverted = traced.WithRevert();
  EXPECT_TRUE(base.Trace().empty()) << "the original is unchanged";
  EXPECT_FALSE(traced.Revert());
  EXPECT_EQ(reverted.Trace(), (std::vector<std::string>{"a", "b"})) << "WithRevert keeps the trace";
  EXPECT_TRUE(reverted.Revert());
  // Taken from the reverted exception, so it shows both that the flag survives and that the new
  // trace replaces the old one instead of being appended.
  const Exception retraced = reverted.Traced({"c"});
  EXPECT_TRUE(retraced.Revert()) << "Traced keeps the revert flag";
  EXPECT_EQ(retraced.Trace(), (std::vector<std::string>{"c"}));
  EXPECT_EQ(retraced.Class(), "builtin.RuntimeError");
  EXPECT_EQ(retraced.Error(), "boom");
}

TEST(Exception, Dump) {
  const Exception e = NewException(BuiltinException::CallError, "boom");
  // Without a trace the dump ends in the newline after the error; with one, it ends in the
  // outermost frame and no newline.
  EXPECT_EQ(e.String(), "volm.Exception [builtin.CallError] [Revert: false]\nerror: boom\n");
  EXPECT_EQ(e.Traced({"a", "b"}).String(),
            "volm.Exception [builtin.CallError] [Revert: false]\nerror: boom\n-| b\n--| a");
  EXPECT_EQ(e.Traced({"x", "y", "z"}).WithRevert().String(),
            "volm.Exception [builtin.CallError] [Revert: true]\nerror: boom\n-| z\n--| y\n---| x");
}

TEST(Exception, ErrorData) {
  const Exception e = NewException(BuiltinException::CallError, "boom");
  // Fixed bytes catch a layout change made alike in writing and reading, which the round trip
  // below would not notice.
  EXPECT_EQ(support::HexEncode(e.Bytes()), "0e7f069602d002d1026275696c74696e2e43616c6c4572726f72626f6f6d");

  // The trace is a pack of words; the revert flag the true wire.
  const Exception full = e.Traced({"main", "f"}).WithRevert();
  // Each read moves d on by one field, so the calls must follow the order in which Bytes writes
  // them.
  auto d = zuna::NewDezunarizer(full.Bytes()).value().DezunarizePacked().value();
  EXPECT_EQ(d.DezunarizeString().value(), "builtin.CallError");
  EXPECT_EQ(d.DezunarizeString().value(), "boom");
  auto trace = d.DezunarizePacked().value();
  EXPECT_EQ(trace.DezunarizeString().value(), "main");
  EXPECT_EQ(trace.DezunarizeString().value(), "f");
  EXPECT_TRUE(trace.Done());
  // Read as a raw value, so the flag's encoding itself is compared and not just its meaning.
  EXPECT_EQ(d.DezunarizeAny().value(), zuna::Any(support::Bytes{0x02}));

  // Covers an empty trace, a trace with the flag set, and an empty class and error, which Decode
  // accepts.
  for (const Exception& x : {e, full, Exception("", "", {"only"}, false)}) {
    auto back = Exception::Decode(x.Bytes());
    ASSERT_TRUE(back) << back.error().Message();
    // The decoded exception has a record of its own, so this equality rests on the contents and
    // not on a shared pointer.
    EXPECT_EQ(*back, x);
  }
}

TEST(Exception, DecodeFailures) {
  // Fewer than four fields, and a field of the wrong wire.
  auto short_ = Exception::Decode(support::HexDecode("0e2f0616414243").value());
  ASSERT_FALSE(short_);
  // Only the part that names the field is matched, which leaves the rest of the decoder's wording
  // free to change.
  EXPECT_NE(short_.error().Message().find("struct field [Exception.Trace"), std::string::npos)
      << short_.error().Message();
  // A lone word is refused as a whole, before any field is looked at, so the message names no
  // field.
  auto word = Exception::Decode(support::HexDecode("06").value());
  ASSERT_FALSE(word);
  EXPECT_EQ(word.error().Message(),
            "incompatible wire: unexpected wiretype 'word'. expected one of: {null, pack, document}");
}

}  // namespace
}  // namespace volm::exception
