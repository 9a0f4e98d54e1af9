#pragma once
// The process-wide engine registry: runtimes and the cryptography driver
// registered with each, by engine kind. Filled at start-up; there is no
// removal.
#include <memory>
#include <string_view>

#include "engineio/engine.h"
#include "engineio/interfaces.h"

namespace engineio {

// Stores the runtime and crypto (which may be null) under runtime->Kind(),
// replacing an earlier entry of that kind.
void RegisterRuntime(std::shared_ptr<const EngineRuntime> runtime, std::shared_ptr<const CryptoDriver> crypto);

// The runtime registered under exactly kind (case-sensitive); null if none.
std::shared_ptr<const EngineRuntime> FetchEngineRuntime(std::string_view kind);
// The cryptography driver registered with the runtime of exactly kind; null
// if none.
std::shared_ptr<const CryptoDriver> FetchCryptoDriver(std::string_view kind);

}  // namespace engineio
