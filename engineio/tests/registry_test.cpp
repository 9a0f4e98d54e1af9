/*
 * Registers two runtimes under one kind and checks that lookup returns the later runtime together
 * with its own crypto driver, and null for a kind that differs in case or was never registered.
 */
#include <gtest/gtest.h>

#include "engineio/registry.h"
#include "engineio/testing/test_runtime.h"

namespace engineio {
namespace {

// Refuses every signature; the test uses only the object's identity.
class NullCrypto final : public CryptoDriver {
 public:
  bool ValidateSignature(std::span<const std::uint8_t>) const override { return false; }
  support::Result<bool> VerifySignature(std::span<const std::uint8_t>, std::span<const std::uint8_t>,
                                        std::span<const std::uint8_t>) const override {
    return false;
  }
};

TEST(Registry, LaterRegistrationReplacesAndLookupIsExact) {
  auto first = std::make_shared<testing::TestRuntime>("REGTEST");
  auto second = std::make_shared<testing::TestRuntime>("REGTEST");
  auto crypto = std::make_shared<NullCrypto>();
  RegisterRuntime(first, std::make_shared<NullCrypto>());
  RegisterRuntime(second, crypto);

  // Compares shared pointers, so an equal but separate runtime would not pass.
  EXPECT_EQ(FetchEngineRuntime("REGTEST"), second);
  EXPECT_EQ(FetchCryptoDriver("REGTEST"), crypto);
  // Only the manifest's LogicEngine() upper-cases a kind.
  EXPECT_EQ(FetchEngineRuntime("regtest"), nullptr);
  EXPECT_EQ(FetchCryptoDriver("regtest"), nullptr);
  EXPECT_EQ(FetchEngineRuntime("NOSUCH"), nullptr);
}

}  // namespace
}  // namespace engineio
