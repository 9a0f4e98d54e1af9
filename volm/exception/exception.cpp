/*
 * Builds, prints, encodes and decodes exception values. The builders all end in the public
 * constructor, which makes the shared record, and changes such as Traced make a new record instead
 * of touching the old one. Bytes writes by hand the layout that Wire describes for Decode, so the
 * field order of the two must change together.
 */
#include "volm/exception/exception.h"

#include <array>

#include "support/invariant.h"
#include "zuna/decoder.h"
#include "zuna/encoder.h"

namespace volm::exception {
namespace {

// Indexed by the enumeration's value, so the order must match it: 12 names for codes 0 to 11.
constexpr std::array<std::string_view, 12> kBuiltinNames{
    "Ok", "FuelError", "InitError", "CallError", "RuntimeError", "ReferenceError",
    "NotImplementedError", "TypeError", "ValueError", "AccessError", "OverflowError",
    "DivideByZeroError",
};

// The error data record, for reading it back by the generic record rules
// (a pack in field order, or a document by field name).
struct Wire {
  std::string Class;
  std::string Error;
  std::vector<std::string> Trace;
  bool Revert = false;
  // The order here is the order of the pack, and the names given turn up in decoding errors, as in
  // Exception.Trace.
  static constexpr auto ZunaRecord() {
    return zuna::Record("Exception", zuna::Field("Class", &Wire::Class), zuna::Field("Error", &Wire::Error),
                        zuna::Field("Trace", &Wire::Trace), zuna::Field("Revert", &Wire::Revert));
  }
};

}  // namespace

std::string Name(BuiltinException code) {
  const auto v = static_cast<std::size_t>(code);
  // Only a cast can bring in a code above 11; the test keeps it from indexing past the table.
  if (v >= kBuiltinNames.size()) support::Abort("unknown ErrorCode variant");
  return "builtin." + std::string(kBuiltinNames[v]);
}

Exception::Exception(std::string cls, std::string error, std::vector<std::string> trace, bool revert) {
  // The record is filled while still mutable; from reset on it is reachable only as const, which
  // lets copies share it.
  auto rec = new Record;
  rec->cls = std::move(cls);
  rec->error = std::move(error);
  rec->trace = std::move(trace);
  rec->revert = revert;
  rec_.reset(rec);
}

Exception Exception::Traced(std::vector<std::string> trace) const {
  return Exception(Class(), Error(), std::move(trace), Revert());
}

Exception Exception::WithRevert() const { return Exception(Class(), Error(), Trace(), true); }

support::Bytes Exception::Bytes() const {
  zuna::Zunarizer z;
  z.ZunarizeString(Class());
  z.ZunarizeString(Error());
  // An empty trace is written as null, not as an empty pack, and reads back as an empty list.
  if (Trace().empty()) {
    z.ZunarizeNull();
  } else {
    zuna::Zunarizer trace;
    for (const std::string& frame : Trace()) trace.ZunarizeString(frame);
    z.ZunarizePacked(trace);
  }
  z.ZunarizeBool(Revert());
  return z.Packed();
}

// An empty class is accepted here; Runtime::DecodeErrorResult is where it is refused.
support::Result<Exception> Exception::Decode(std::span<const std::uint8_t> data) {
  Wire w;
  if (auto st = zuna::Dezunarize(w, data); !st) return std::unexpected(std::move(st.error()));
  return Exception(std::move(w.Class), std::move(w.Error), std::move(w.Trace), w.Revert);
}

std::string Exception::String() const {
  std::string out = fmt::format("volm.Exception [{}] [Revert: {}]\nerror: {}\n", Class(), Revert(), Error());
  const auto& trace = Trace();
  const std::size_t n = trace.size();
  // The test runs before the decrement, so the unsigned k never wraps inside the body. For the
  // trace {a, b}, k is 1 then 0, giving "-| b", a newline and "--| a" with no newline after it.
  for (std::size_t k = n; k-- > 0;) {
    out.append(n - k, '-');
    out += "| ";
    out += trace[k];
    if (k > 0) out += '\n';
  }
  return out;
}

bool operator==(const Exception& a, const Exception& b) {
  // Copies share a record and match at once; separately built exceptions are compared field by
  // field.
  return a.rec_ == b.rec_ || (a.Class() == b.Class() && a.Error() == b.Error() && a.Trace() == b.Trace() &&
                              a.Revert() == b.Revert());
}

Exception NewException(const Driver& driver, std::string message) {
  return Exception(driver.Name(), std::move(message));
}

Exception NewException(BuiltinException code, std::string message) {
  return Exception(Name(code), std::move(message));
}

// The type must not be null, since the driver asks it for its text. The driver itself is needed
// only during the call.
Exception Custom(const datatypes::DatatypePtr& type, std::string message) {
  return NewException(CustomExceptionDriver(type), std::move(message));
}

Exception InvalidDatatype(std::string_view expected, std::uint8_t reg) {
  return NewExceptionf(BuiltinException::TypeError, "not a {}: ${}", expected, reg);
}

Exception InvalidOperationForType(std::string_view operation, const datatypes::Datatype& type) {
  return NewExceptionf(BuiltinException::ValueError, "cannot {} with {} registers", operation, type.String());
}

Exception NullRegister(std::uint8_t reg) {
  return NewExceptionf(BuiltinException::ValueError, "${} is null", reg);
}

Exception OutOfBounds() { return NewException(BuiltinException::AccessError, "index out of bounds"); }

}  // namespace volm::exception
