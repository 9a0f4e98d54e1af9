#pragma once
// Errors as values. Every fallible host operation answers Result<T>; an error
// is a message, optionally tied to a fixed sentinel so callers can compare
// it by identity, and wrapping keeps that identity ("context: cause").
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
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

namespace detail {
// The value of a successful expected: moved out of an rvalue, copied from an
// lvalue; nothing for expected<void>.
template <class E>
auto TakeValue(E&& e) -> typename std::remove_cvref_t<E>::value_type {
  if constexpr (!std::is_void_v<typename std::remove_cvref_t<E>::value_type>) return *std::forward<E>(e);
}

template <class E>
inline constexpr bool IsResult = std::is_same_v<typename std::remove_cvref_t<E>::error_type, Error>;
}  // namespace detail

}  // namespace support

// Passing errors up. Each evaluates expr once and, when it failed, makes the
// enclosing function return its error unchanged; otherwise the macro stands
// for the value (nothing for a Status or Outcome). The enclosing function
// must answer an expected with the same error type; in a lambda, the lambda
// returns.
//
//   const std::string path = TRY(FindProgram(name));  // a Result<std::string>
//   TRY(openPipe(out));                                // a Status
//
// TRY takes a support::Result or Status; TRY_EXPECTED takes any
// std::expected, such as the VM's Expected<T> and Outcome.
#define TRY_EXPECTED(...)                                                                  \
  ({                                                                                       \
    auto&& tryResult_ = (__VA_ARGS__);                                                     \
    using TryResult_ = decltype(tryResult_);                                               \
    if (!tryResult_) return std::unexpected(std::forward<TryResult_>(tryResult_).error()); \
    ::support::detail::TakeValue(std::forward<TryResult_>(tryResult_));                    \
  })
#define TRY(...)                                                                                     \
  ({                                                                                                 \
    static_assert(::support::detail::IsResult<decltype(__VA_ARGS__)>,                                \
                  "TRY takes a support::Result or Status; TRY_EXPECTED takes other expected types"); \
    TRY_EXPECTED(__VA_ARGS__);                                                                       \
  })
