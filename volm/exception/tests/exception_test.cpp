#include <gtest/gtest.h>

#include "volm/datatypes/named.h"
#include "volm/exception/exception.h"

namespace volm::exception {
namespace {

using datatypes::PrimitiveCode;
using datatypes::PrimitiveType;

TEST(Exception, BuiltinClassNames) {
  EXPECT_EQ(Name(BuiltinException::Ok), "builtin.Ok");
  EXPECT_EQ(Name(BuiltinException::ValueError), "builtin.ValueError");
  EXPECT_EQ(Name(BuiltinException::DivideByZeroError), "builtin.DivideByZeroError");
  EXPECT_EQ(BuiltinDriver(BuiltinException::FuelError).Name(), "builtin.FuelError");
  EXPECT_DEATH(Name(static_cast<BuiltinException>(12)), "unknown ErrorCode variant");
}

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
  const Exception retraced = reverted.Traced({"c"});
  EXPECT_TRUE(retraced.Revert()) << "Traced keeps the revert flag";
  EXPECT_EQ(retraced.Trace(), (std::vector<std::string>{"c"}));
  EXPECT_EQ(retraced.Class(), "builtin.RuntimeError");
  EXPECT_EQ(retraced.Error(), "boom");
}

TEST(Exception, Dump) {
  const Exception e = NewException(BuiltinException::CallError, "boom");
  EXPECT_EQ(e.String(), "volm.Exception [builtin.CallError] [Revert: false]\nerror: boom\n");
  EXPECT_EQ(e.Traced({"a", "b"}).String(),
            "volm.Exception [builtin.CallError] [Revert: false]\nerror: boom\n-| b\n--| a");
  EXPECT_EQ(e.Traced({"x", "y", "z"}).WithRevert().String(),
            "volm.Exception [builtin.CallError] [Revert: true]\nerror: boom\n-| z\n--| y\n---| x");
}

}  // namespace
}  // namespace volm::exception
