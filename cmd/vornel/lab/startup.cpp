#include <memory>

#include "cmd/vornel/lab/cli.h"
#include "common/crypto/signature.h"
#include "engineio/registry.h"
#include "volm/engine_runtime.h"

namespace vornel::lab {

void RegisterEngines() {
  // The registry's entry and the runtime hold the same driver: signature
  // checks in the VM verify with what the lab registered.
  auto crypto = std::make_shared<const common::crypto::Cryptographer>();
  auto runtime = std::make_shared<volm::Runtime>(volm::NewRuntime());
  runtime->SetCryptoDriver(crypto);
  engineio::RegisterRuntime(std::move(runtime), std::move(crypto));
}

}  // namespace vornel::lab
