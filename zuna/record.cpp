/*
 * Turns a type's runtime name into readable form through the C++ ABI demangler, and falls back to
 * the raw name when that fails.
 */
#include "zuna/record.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace zuna::detail {

std::string demangledName(const std::type_info& t) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(t.name(), nullptr, nullptr, &status),
                                              std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(t.name());
}

}  // namespace zuna::detail
