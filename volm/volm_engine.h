#pragma once
// The VOLM engine: runs calls of one compiled logic for the host. The engine
// runtime (volm/engine_runtime.h) spawns it with a fuel budget, the storage
// of the logic's own account and the environment; the host then calls Call
// with the interaction and the sender's storage.
//
// Call checks the callsite against the interaction, loads the compiled
// elements that the callsite needs, builds the routine's inputs from the
// call data and runs it in the interpreter. A request that cannot be set up
// (unknown callsite, wrong interaction type, unreadable call data or
// element) is an error of Call; anything that goes wrong once the inputs are
// being built is an exception inside the result, with the fuel consumed.
//
// The engine is also the interpreter's runtime::InterpreterEngine: fuel,
// frames, the logic's elements (decoded once and cached by pointer),
// methods, builtins and the drivers the context objects use.
//
// One call at a time: the call stack and element cache are not locked. The
// fuel tank and element cache last as long as the engine, so two calls on
// one engine report cumulative fuel.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>

#include "engineio/engine.h"
#include "volm/drivers/drivers.h"
#include "volm/exception/exception.h"
#include "volm/runtime/builtins.h"
#include "volm/runtime/callstack.h"
#include "volm/runtime/constant.h"
#include "volm/runtime/fueltank.h"
#include "volm/runtime/interpreter_engine.h"
#include "volm/runtime/routine.h"

namespace zuna {
class Document;
}  // namespace zuna

namespace volm {

// The engine kind of the VOLM runtime, its engines and its logics.
inline constexpr std::string_view kEngineKind = "VOLM";

// The parts of a runtime that every engine shares: built once, never changed.
struct RuntimeTables {
  runtime::InstructionSet instructs{};
  runtime::BuiltinSet builtins;
};

// The outcome of a call that started.
class CallOutcome final : public engineio::CallResult {
 public:
  CallOutcome(std::uint64_t consumed, support::Bytes outdata, support::Bytes errdata)
      : Consumed(consumed), Outdata(std::move(outdata)), Errdata(std::move(errdata)) {}

  std::uint64_t Consumed = 0;
  // The output document; empty on failure.
  support::Bytes Outdata;
  // The raised exception's ZUNA form; empty on success.
  support::Bytes Errdata;

  support::Bytes Error() const override { return Errdata; }
  std::uint64_t Fuel() const override { return Consumed; }
  bool Ok() const override { return Errdata.empty(); }
  support::Bytes Outputs() const override { return Outdata; }
};

// Decoded error data.
class DecodedError final : public engineio::ErrorResult {
 public:
  explicit DecodedError(exception::Exception e) : Except(std::move(e)) {}

  exception::Exception Except;

  support::Bytes Bytes() const override { return Except.Bytes(); }
  engineio::EngineKind Engine() const override { return std::string(kEngineKind); }
  // The exception's dump.
  std::string String() const override { return Except.String(); }
};

// The host's interaction as the VM sees it. It refers to the host driver
// only while the call runs: Detach makes it answer empty values, so a
// context object that outlived its call reads nothing stale.
class IxnView final : public drivers::Interaction {
 public:
  explicit IxnView(const engineio::IxnDriver* inner) : inner_(inner) {}
  void Detach() { inner_ = nullptr; }

  support::Bytes Calldata() override;
  std::string Callsite() override;
  std::uint64_t FuelLimit() override;
  support::BigInt FuelPrice() override;
  // The interaction type's name, e.g. "IxLogicInvoke".
  std::string Kind() override;

 private:
  const engineio::IxnDriver* inner_;
};

// An account's storage as the VM sees it.
class CtxView final : public drivers::Context {
 public:
  explicit CtxView(std::shared_ptr<engineio::CtxDriver> inner) : inner_(std::move(inner)) {}

  support::Bytes32 Address() override { return inner_->Address(); }
  std::optional<support::Bytes> GetStorageEntry(std::span<const std::uint8_t> key) override {
    return inner_->GetStorageEntry(key);
  }
  // The text form of the inner driver's logic id.
  std::string LogicID() override { return inner_->LogicID().String(); }
  bool SetStorageEntry(std::span<const std::uint8_t> key, std::span<const std::uint8_t> value) override {
    return inner_->SetStorageEntry(key, value);
  }

 private:
  std::shared_ptr<engineio::CtxDriver> inner_;
};

// The host's environment as the VM sees it.
class EnvView final : public drivers::Environment {
 public:
  explicit EnvView(std::shared_ptr<const engineio::EnvDriver> inner) : inner_(std::move(inner)) {}
  std::string ClusterID() override { return inner_->ClusterID(); }
  std::int64_t Timestamp() override { return inner_->Timestamp(); }

 private:
  std::shared_ptr<const engineio::EnvDriver> inner_;
};

// The host's cryptography driver as the VM sees it.
class CryptoView final : public drivers::Cryptography {
 public:
  explicit CryptoView(std::shared_ptr<const engineio::CryptoDriver> inner) : inner_(std::move(inner)) {}
  bool ValidateSignature(std::span<const std::uint8_t> signature) override {
    return inner_->ValidateSignature(signature);
  }
  support::Result<bool> VerifySignature(std::span<const std::uint8_t> data, std::span<const std::uint8_t> signature,
                                        std::span<const std::uint8_t> public_key) override {
    return inner_->VerifySignature(data, signature, public_key);
  }

 private:
  std::shared_ptr<const engineio::CryptoDriver> inner_;
};

class VolmEngine final : public engineio::EngineInstance, public runtime::InterpreterEngine {
 public:
  // Made by Runtime::SpawnEngine, which has checked that persistent belongs
  // to the logic. crypto and environment may be null.
  VolmEngine(std::shared_ptr<const RuntimeTables> tables, std::shared_ptr<drivers::Cryptography> crypto,
             std::uint64_t fuel, std::shared_ptr<const engineio::Logic> logic,
             std::shared_ptr<engineio::CtxDriver> persistent, std::shared_ptr<const engineio::EnvDriver> environment);
  VolmEngine(const VolmEngine&) = delete;
  VolmEngine& operator=(const VolmEngine&) = delete;

  // The host's interface. Errors: "callsite 'X' does not exist", "callsite
  // kind 'K' is not appropriate for IxLogicInvoke" (or IxLogicDeploy),
  // "unsupported callsite kind 'K'", "insufficient context drivers for K
  // call (needs 1)", "missing element 0x3", "malformed element 0x3: <cause>",
  // "routine not found for callsite: <cause>", "could not decode calldata
  // into zuna document: <cause>".
  support::Result<std::shared_ptr<engineio::CallResult>> Call(
      const engineio::IxnDriver& ixn, std::span<const std::shared_ptr<engineio::CtxDriver>> participants) override;
  engineio::EngineKind Kind() const override { return std::string(kEngineKind); }
  // Stops the fuel tank: the call fails at its next charge with FuelError
  // "call interrupted".
  void Interrupt() override { fueltank_.Stop(); }

  // The interpreter's interface: fuel, frames and handler slots are the
  // base's plain calls on this engine's tank, stack and the runtime's table.
  // Element lookups: the cached element, else the logic's element decoded
  // and cached; "could not find element at 0x3" when the logic has none. An
  // element of another kind at the pointer is an error, never read as the
  // kind asked for.
  support::Result<const runtime::Constant*> GetConstant(std::uint64_t ptr) override;
  std::shared_ptr<drivers::Cryptography> GetCryptoDriver() override { return crypto_; }
  std::shared_ptr<drivers::Environment> GetEnvDriver() override;
  std::shared_ptr<drivers::Interaction> GetIxnDriver() override;
  std::shared_ptr<drivers::Context> GetPersistentDriver() override;
  datatypes::FieldsPtr GetPersistentStateFields() override;
  support::Result<const runtime::Routine*> GetRoutine(std::uint64_t ptr) override;
  std::shared_ptr<drivers::Context> GetSenderEphemeralDriver() override;
  // Serves "typedef" and "class" elements alike.
  support::Result<datatypes::DatatypePtr> GetTypedef(std::uint64_t ptr) override;
  const runtime::Builtin* LookupBuiltin(std::uint64_t ptr) override { return tables_->builtins.LookupBuiltin(ptr); }
  const runtime::Method* LookupMethod(const datatypes::DatatypePtr& type, opcode::MethodCode code) override;
  // CallError "invalid inputs: <cause>" before and "invalid outputs:
  // <cause>" after the callee runs (absent outputs are filled with zero
  // values first); the callee's own exceptions pass unchanged.
  runtime::Expected<runtime::RegisterSet> Run(const runtime::Executable& callee,
                                              const runtime::RegisterSet& inputs) override;

  // Results carrying the fuel consumed so far.
  std::shared_ptr<CallOutcome> OkResult(const zuna::Document& outputs) const;
  std::shared_ptr<CallOutcome> ErrResult(const exception::Exception& e) const;

 private:
  // A decoded element and the kind it was read as.
  struct Cached {
    std::string kind;
    std::variant<datatypes::FieldsPtr, datatypes::DatatypePtr, runtime::Constant, runtime::Routine,
                 runtime::RoutineMethod>
        value;
  };

  // Decodes and caches an element unless its pointer is cached already.
  support::Status loadLogicElement(std::uint64_t ptr, const engineio::LogicElement& element);
  // The cached element at ptr, loading it from the logic when needed; its
  // kind must be one of `kinds`.
  support::Result<const Cached*> lookupElement(std::uint64_t ptr, std::initializer_list<std::string_view> kinds);
  support::Result<std::shared_ptr<engineio::CallResult>> call(
      const engineio::IxnDriver& ixn, std::span<const std::shared_ptr<engineio::CtxDriver>> participants);

  std::shared_ptr<const RuntimeTables> tables_;
  std::shared_ptr<drivers::Cryptography> crypto_;
  runtime::Callstack callstack_;
  runtime::Fueltank fueltank_;
  std::shared_ptr<const engineio::Logic> logic_;
  // Node-based, so the routines, constants and methods handed out stay put.
  std::unordered_map<std::uint64_t, Cached> elements_;
  std::shared_ptr<engineio::CtxDriver> persistent_;
  std::shared_ptr<const engineio::EnvDriver> environment_;
  // The running call's sender storage and interaction.
  std::shared_ptr<engineio::CtxDriver> sephemeral_;
  const engineio::IxnDriver* interaction_ = nullptr;
  // The VM views of the drivers, made when first asked for.
  std::shared_ptr<IxnView> ixnView_;
  std::shared_ptr<CtxView> senderView_;
  std::shared_ptr<CtxView> persistentView_;
  std::shared_ptr<EnvView> envView_;
};

}  // namespace volm
