#pragma once
// Large values a program is done with just before it ends, such as a
// compile's syntax trees and module: freeing them node by node costs a few
// percent of the run, for memory the system takes back at exit anyway.
// A sanitized build, whose leak check must see every block freed, destroys
// them as usual.
//
//   support::LeaveToExit(std::move(files));  // files is empty, its nodes kept
#include <type_traits>
#include <utility>

namespace support {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kChecksLeaks = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kChecksLeaks = true;
#else
inline constexpr bool kChecksLeaks = false;
#endif
#else
inline constexpr bool kChecksLeaks = false;
#endif

// Takes the value over and never destroys it; in a build that checks leaks,
// destroys it at once.
template <class T>
void LeaveToExit(T&& value) {
  using Value = std::remove_cvref_t<T>;
  if constexpr (kChecksLeaks) {
    [[maybe_unused]] const Value gone(std::forward<T>(value));
  } else {
    static_cast<void>(new Value(std::forward<T>(value)));
  }
}

}  // namespace support
