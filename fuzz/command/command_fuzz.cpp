// Parses arbitrary bytes as one line of a lab command. Parsing never fails:
// every line becomes a command record, an unreadable one an InvalidCommand.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cmd/vornel/parse/parse.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const vornel::Command command = vornel::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  (void)command;
  return 0;
}
