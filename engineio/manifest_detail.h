#pragma once
// The decoding step that the three manifest forms share, once the envelope
// has been read into its raw form.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engineio/manifest.h"

namespace engineio::detail {

// An element whose data has not been read yet.
struct RawElement {
  std::uint64_t ptr = 0;
  std::optional<std::vector<std::uint64_t>> deps;
  std::string kind;
};

// Reads the data of element i into the fresh object.
using FillElement = std::function<support::Status(std::size_t i, ManifestElementObject& data)>;

// Checks the header, then makes each element's data object with the
// generator of the runtime registered for the header's engine and fills it.
support::Result<Manifest> assembleManifest(ManifestHeader header, std::vector<RawElement> raws,
                                           const FillElement& fill);

}  // namespace engineio::detail
