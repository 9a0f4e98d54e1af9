// The library builtins, run through an engine as CALLB runs them.
#include "volm/runtime/library.h"

#include <gtest/gtest.h>

#include "common/crypto/signature.h"
#include "engineio/registry.h"
#include "volm/engine_runtime.h"
#include "volm/tests/engine_fixture.h"
#include "volm/values/bytes.h"
#include "volm/values/int256.h"

namespace volm {
namespace {

using testing::LogicFixture;
using testing::ManifestBuilder;

// Puts each text into the next register as a bytes value, starting at 0, so args({"data", "sig",
// "key"}) fills registers 0, 1 and 2. Order therefore decides which argument a builtin sees, and
// an empty text still takes up a register.
runtime::RegisterSet args(std::initializer_list<std::string_view> texts) {
  runtime::RegisterSet in;
  std::uint8_t slot = 0;
  for (std::string_view t : texts) in.Set(slot++, values::NewBytesFromText(std::string(t)));
  return in;
}

LogicFixture fixture() { return LogicFixture(ManifestBuilder().Invokable(0).Get()); }

TEST(Library, Digests) {
  struct Case {
    std::uint64_t ptr;
    std::string name;
    std::string data;
    std::string digest;
  };
  const Case cases[] = {
      {0, "SHA256", "", "0xe3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {0, "SHA256", "abc", "0xba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // SHA3-256; the pre-standard Keccak-256 of abc is 4e03657a...
      {1, "Keccak256", "abc", "0x3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532"},
      {1, "Keccak256", "", "0xa7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a"},
      {2, "BLAKE2b", "", "0xe5751c026e543b2e8ab2eb06099daa1d1e5df47778f7787faab45cdf12fe3a8"},
  };
  for (const Case& c : cases) {
    // A new fixture and engine for each case, so the fuel level read at the end reflects a single
    // call that started from 1000.
    LogicFixture f = fixture();
    auto engine = f.Spawn(1000);
    const runtime::Builtin* b = engine->LookupBuiltin(c.ptr);
    ASSERT_NE(b, nullptr) << c.name;
    EXPECT_EQ(b->name, c.name);
    auto out = engine->Run(*b, args({c.data}));
    ASSERT_TRUE(out) << c.name << ": " << out.error().Error();
    // The digest comes back as a 256-bit integer rather than as bytes. Both sides are compared as
    // big integers, so the hex text in the table is read as one number with its first digit the
    // most significant.
    const auto* hash = out->Get(0).As<values::U256>();
    ASSERT_NE(hash, nullptr) << c.name;
    EXPECT_EQ(hash->Value().ToBig(), support::BigInt(c.digest)) << c.name << "(" << c.data << ")";
    // 1000 - 950 = 50 fuel. SHA256 and Keccak256 run here with both empty and three-byte input,
    // and the charge is the same for both.
    EXPECT_EQ(engine->FuelLevel(), 950u) << c.name;
  }
}

// A driver that answers what it is told to.
class ScriptedCrypto final : public engineio::CryptoDriver {
 public:
  bool valid = true;
  // A Result<bool> can script three outcomes: the signature matches (true), it does not match
  // (false), or the check itself could not be done (an error).
  support::Result<bool> verdict = true;
  mutable int verifies = 0;
  bool ValidateSignature(std::span<const std::uint8_t>) const override { return valid; }
  support::Result<bool> VerifySignature(std::span<const std::uint8_t>, std::span<const std::uint8_t>,
                                        std::span<const std::uint8_t>) const override {
    // Counting calls lets a test prove that the driver was not reached. The counter is mutable
    // because the interface makes this method const.
    ++verifies;
    return verdict;
  }
};

TEST(Library, SignatureVerify) {
  LogicFixture f = fixture();

  // The registered cryptographer refuses a one-byte signature.
  f.runtime.SetCryptoDriver(std::make_shared<common::crypto::Cryptographer>());
  auto engine = f.Spawn(1000);
  const runtime::Builtin* verify = engine->LookupBuiltin(3);
  ASSERT_NE(verify, nullptr);
  auto refused = engine->Run(*verify, args({"data", "\x01", "key"}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Class(), "builtin.CallError");
  EXPECT_EQ(refused.error().Error(), "insufficient length for signature");
  EXPECT_TRUE(refused.error().Trace().empty());
  // A refused signature still costs the full 50 fuel; the charge is not given back when the
  // builtin fails.
  EXPECT_EQ(engine->FuelLevel(), 950u);

  auto scripted = std::make_shared<ScriptedCrypto>();
  f.runtime.SetCryptoDriver(scripted);
  struct Case {
    std::string name;
    bool valid;
    support::Result<bool> verdict;
    std::string cls;  // "" for a result
    std::string message;
    bool ok;
  };
  const Case cases[] = {
      {"verifies", true, true, "", "", true},
      {"does not match", true, false, "", "", false},
      {"cannot verify", true, support::Fail("unsupported Signature type"), "builtin.RuntimeError",
       "unsupported Signature type", false},
  };
  for (const Case& c : cases) {
    // The runtime holds this same object through the shared pointer, so changing its fields
    // scripts the next call without setting the driver again.
    scripted->valid = c.valid;
    scripted->verdict = c.verdict;
    auto e = f.Spawn(1000);
    auto out = e->Run(*e->LookupBuiltin(3), args({"data", "sig", "key"}));
    // A signature that does not match is an ordinary result, false in register 0. An error from
    // the driver becomes a RuntimeError that carries the driver's message unchanged.
    if (c.cls.empty()) {
      ASSERT_TRUE(out) << c.name << ": " << out.error().Error();
      EXPECT_EQ(out->Get(0).AsBool().Value(), c.ok) << c.name;
    } else {
      ASSERT_FALSE(out) << c.name;
      EXPECT_EQ(out.error().Class(), c.cls) << c.name;
      EXPECT_EQ(out.error().Error(), c.message) << c.name;
    }
  }

  // An engine keeps the driver it was spawned with.
  auto before = f.Spawn(1000);
  f.runtime.SetCryptoDriver(nullptr);
  EXPECT_NE(before->GetCryptoDriver(), nullptr);

  // Without a driver: ReferenceError after the cost was charged.
  auto bare = f.Spawn(1000);
  auto missing = bare->Run(*bare->LookupBuiltin(3), args({"data", "sig", "key"}));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Class(), "builtin.ReferenceError");
  EXPECT_EQ(missing.error().Error(), "cannot reference cryptography");
  EXPECT_EQ(bare->FuelLevel(), 950u);

  // Too little fuel: the builtin does not run.
  f.runtime.SetCryptoDriver(scripted);
  // The cases above have already raised the counter, so it must go back to zero before it can show
  // that the next call stopped short of the driver.
  scripted->verifies = 0;
  // One unit less than the 50 the call costs.
  auto poor = f.Spawn(49);
  auto starved = poor->Run(*poor->LookupBuiltin(3), args({"data", "sig", "key"}));
  ASSERT_FALSE(starved);
  EXPECT_EQ(starved.error().Class(), "builtin.FuelError");
  EXPECT_EQ(scripted->verifies, 0);
}

// The order of the two halves matters: the first expects that no driver has been registered in
// this process, and nothing here takes the registration back. A test that registers one earlier in
// the same process would make the first half fail.
TEST(Library, NewRuntimeTakesTheRegisteredDriver) {
  {
    LogicFixture f = fixture();
    f.runtime = NewRuntime();  // nothing registered yet
    EXPECT_EQ(f.Spawn()->GetCryptoDriver(), nullptr);
  }
  engineio::RegisterRuntime(std::make_shared<Runtime>(), std::make_shared<ScriptedCrypto>());
  LogicFixture f = fixture();
  // The runtime is replaced before Spawn because an engine takes its driver when it is spawned.
  f.runtime = NewRuntime();
  EXPECT_NE(f.Spawn()->GetCryptoDriver(), nullptr);
}

}  // namespace
}  // namespace volm
