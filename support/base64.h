#pragma once
// Standard Base64 with padding (RFC 4648), the form stored files give byte
// strings in.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "support/error.h"
#include "support/hostvalue.h"

namespace support {

std::string Base64Encode(std::span<const std::uint8_t> bytes);
// Padding is required; line breaks (CR, LF) are skipped. Fails with
// "illegal base64 data at input byte N" (N counts from 0 in text).
Result<Bytes> Base64Decode(std::string_view text);

}  // namespace support
