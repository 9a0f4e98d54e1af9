#pragma once
// Failures of code running in the VM: an Exception is a value, returned and
// never thrown. It is one pointer to an immutable shared record, so the
// success path of Expected<T> pays nothing for it and passing one on is a
// reference-count bump.
//
//   Expected<U64> Div(U64 y) {
//     if (y.v == 0) return Raise(BuiltinException::DivideByZeroError, "division by zero");
//     ...
//   }
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/smart_ptr/intrusive_ptr.hpp>
#include <boost/smart_ptr/intrusive_ref_counter.hpp>
#include <fmt/format.h>

#include "support/error.h"
#include "support/hostvalue.h"
#include "volm/datatypes/datatype.h"

namespace volm::exception {

// The builtin exception classes; the codes are the program's own.
enum class BuiltinException : std::uint8_t {
  Ok = 0, FuelError = 1, InitError = 2, CallError = 3, RuntimeError = 4, ReferenceError = 5,
  NotImplementedError = 6, TypeError = 7, ValueError = 8, AccessError = 9, OverflowError = 10,
  DivideByZeroError = 11,
};

// "builtin." and the class's name. Aborts for a code outside the enumeration.
std::string Name(BuiltinException code);

// Names the class of a new exception.
class Driver {
 public:
  virtual ~Driver() = default;
  virtual std::string Name() const = 0;
};

class BuiltinDriver final : public Driver {
 public:
  explicit BuiltinDriver(BuiltinException code) : code_(code) {}
  std::string Name() const override { return exception::Name(code_); }

 private:
  BuiltinException code_;
};

// The class of a thrown value: its datatype's text (Ledger, string).
class CustomExceptionDriver final : public Driver {
 public:
  explicit CustomExceptionDriver(datatypes::DatatypePtr type) : type_(std::move(type)) {}
  std::string Name() const override { return type_->String(); }

 private:
  datatypes::DatatypePtr type_;
};

class Exception {
 public:
  Exception(std::string cls, std::string error, std::vector<std::string> trace = {}, bool revert = false);

  const std::string& Class() const { return rec_->cls; }
  const std::string& Error() const { return rec_->error; }
  // Outermost frame first.
  const std::vector<std::string>& Trace() const { return rec_->trace; }
  bool Revert() const { return rec_->revert; }

  // A new exception with this trace in place of the old one.
  Exception Traced(std::vector<std::string> trace) const;
  // A new exception with the revert flag set.
  Exception WithRevert() const;

  // The error data form: a pack of class, error, trace (null when empty)
  // and revert.
  support::Bytes Bytes() const;
  // Reads the error data form back.
  static support::Result<Exception> Decode(std::span<const std::uint8_t> data);

  // The printed dump: header, error line, then the trace innermost first,
  // one dash more per frame outwards.
  std::string String() const;

  friend bool operator==(const Exception& a, const Exception& b);

 private:
  // Exceptions may leave the engine's thread (error data, the lab's
  // printing), so the count is atomic; they are rare, so that costs nothing.
  struct Record : boost::intrusive_ref_counter<Record, boost::thread_safe_counter> {
    std::string cls;
    std::string error;
    std::vector<std::string> trace;
    bool revert = false;
  };
  explicit Exception(boost::intrusive_ptr<const Record> rec) : rec_(std::move(rec)) {}
  boost::intrusive_ptr<const Record> rec_;
};

// What a VM operation answers: a value or the exception it raised.
template <class T>
using Expected = std::expected<T, Exception>;
// An operation without a value: nothing or the exception.
using Outcome = std::expected<void, Exception>;

inline std::unexpected<Exception> Raise(Exception e) { return std::unexpected<Exception>(std::move(e)); }

Exception NewException(const Driver& driver, std::string message);
Exception NewException(BuiltinException code, std::string message);

template <class... Args>
Exception NewExceptionf(BuiltinException code, fmt::format_string<Args...> f, Args&&... args) {
  return NewException(code, fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
Exception NewExceptionf(const Driver& driver, fmt::format_string<Args...> f, Args&&... args) {
  return NewException(driver, fmt::format(f, std::forward<Args>(args)...));
}

inline std::unexpected<Exception> Raise(BuiltinException code, std::string message) {
  return Raise(NewException(code, std::move(message)));
}

// The exception of a thrown value of this datatype.
Exception Custom(const datatypes::DatatypePtr& type, std::string message);
// TypeError "not a <expected>: $<register>".
Exception InvalidDatatype(std::string_view expected, std::uint8_t reg);
// ValueError "cannot <operation> with <type> registers".
Exception InvalidOperationForType(std::string_view operation, const datatypes::Datatype& type);
// ValueError "$<register> is null".
Exception NullRegister(std::uint8_t reg);
// AccessError "index out of bounds".
Exception OutOfBounds();

}  // namespace volm::exception
