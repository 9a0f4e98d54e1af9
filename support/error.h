#pragma once
// Errors as values. Every fallible host operation answers Result<T>; an error
// is a message, optionally tied to a fixed sentinel so callers can compare
// it by identity, and wrapping keeps that identity ("context: cause").
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace support {

// A fixed error text that callers compare by identity (e.g. ErrNullPack).
struct Sentinel {
  std::string_view text;
};

class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}
  Error(const Sentinel& s) : message_(s.text), sentinel_(&s) {}  // NOLINT: implicit on purpose
  // An error of a fixed kind with a message of its own: Is(kind) holds, so
  // callers can tell kinds apart (e.g. a malformed tag from a wrong wire).
  Error(const Sentinel& kind, std::string message) : message_(std::move(message)), sentinel_(&kind) {}

  const std::string& Message() const { return message_; }
  // True when this error is, or wraps, the given sentinel.
  bool Is(const Sentinel& s) const { return sentinel_ == &s; }

  // "context: message", keeping the sentinel identity of the cause.
  Error Wrap(std::string_view context) const {
    Error e(fmt::format("{}: {}", context, message_));
    e.sentinel_ = sentinel_;
    return e;
  }

  friend bool operator==(const Error& a, const Error& b) { return a.message_ == b.message_; }

 private:
  std::string message_;
  const Sentinel* sentinel_ = nullptr;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected<Error>(Error(std::move(message)));
}
inline std::unexpected<Error> Fail(const Sentinel& s) { return std::unexpected<Error>(Error(s)); }
inline std::unexpected<Error> Fail(Error e) { return std::unexpected<Error>(std::move(e)); }

template <class... Args>
std::unexpected<Error> Failf(fmt::format_string<Args...> f, Args&&... args) {
  return std::unexpected<Error>(Error(fmt::format(f, std::forward<Args>(args)...)));
}

// Wraps the error of a failed result with a context; passes success through.
template <class T>
Result<T> WrapErr(Result<T>&& r, std::string_view context) {
  if (r) return std::move(r);
  return std::unexpected<Error>(r.error().Wrap(context));
}

}  // namespace support
