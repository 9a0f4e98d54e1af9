#pragma once
// invoke and deploy: one routine of a compiled logic run in its engine, with
// fuel accounting, against the logic's own account state and the designated
// sender's. The engine is reached only through the engine interface: the
// runtime registered for the logic's engine kind gives the call encoder and
// spawns the engine.
//
//   invoke L.Get()          -> Execution Complete! [35 FUEL]
//                              Execution Outputs ||| value: 42
//   deploy L.Init!()        -> Execution Complete! [130 FUEL]   (L is now ready)
//   invoke L.Fail()         -> Execution Failed! [12 FUEL]
//                              Error Data: 0x0e7f...
//
// Storage written by a call that succeeds stays in the account states, and
// the session saves it with the lab directory. A call that fails (an
// exception, a revert, fuel or memory exhausted, an engine that refuses the
// call) leaves both account states exactly as they were; a failed deploy
// leaves the logic not ready.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "cmd/vornel/parse/commands.h"
#include "cmd/vornel/core/accounts.h"
#include "cmd/vornel/core/environment.h"
#include "common/ixtype.h"
#include "engineio/engine.h"
#include "engineio/interfaces.h"
#include "support/error.h"
#include "support/hostvalue.h"

namespace vornel::lab {

inline constexpr support::Sentinel ErrNoDesignatedSender{"no designated sender"};

// The interaction a lab call offers its engine: the call's type, price 1,
// the lab's base fuel as the limit, the callsite and the calldata.
class LogicInteraction final : public engineio::IxnDriver {
 public:
  LogicInteraction(common::IxType kind, std::uint64_t limit, std::string site, support::Bytes call)
      : kind_(kind), limit_(limit), site_(std::move(site)), call_(std::move(call)) {}

  support::Bytes Calldata() const override { return call_; }
  std::string Callsite() const override { return site_; }
  std::uint64_t FuelLimit() const override { return limit_; }
  support::BigInt FuelPrice() const override { return price_; }
  const engineio::IxnType& IxnType() const override { return kind_; }

 private:
  common::IxType kind_;
  support::BigInt price_{1};
  std::uint64_t limit_;
  std::string site_;
  support::Bytes call_;
};

// invoke / deploy LOGIC.CALLSITE(ARGS); every failure is the output text.
// A call stopped by InterruptRunningCall fails like any other, and its
// output ends in the line "call interrupted: its writes were undone".
std::string Run(core::Environment& env, const LogicCallCommand& cmd);

// Stops the logic call that runs now, if any (its engine's Interrupt); true
// when there was one. Lock-free atomics only: meant for a signal handler.
bool InterruptRunningCall();

// The calldata of an argument text: "0x..." is taken as calldata unchanged
// ("failed to parse calldata: ..."); otherwise the arguments are read
// ("failed to parse call arguments: ...") and encoded with encoder, names
// resolved from the session memory ("failed to encode calldata: ...").
// Empty parentheses give no calldata at all.
support::Result<support::Bytes> FormatArguments(const core::Environment& env, std::string_view text,
                                                const engineio::CallEncoder& encoder);

// "Execution Complete! [N FUEL]" and the outputs after "\nExecution Outputs
// ||| " as "name: value " pairs, or "Execution Failed! [N FUEL]\nError
// Data: 0x..." for a failed call.
std::string FormatResult(const core::Environment& env, const engineio::CallResult& result,
                         const engineio::CallEncoder& encoder);

// The account of the designated sender: ErrNoDesignatedSender when none is
// designated, "user 'NAME' not found" when the name has no account, the
// lookup's error when its file is damaged.
support::Result<std::shared_ptr<core::UserAccount>> FetchDesignatedSenderState(core::Environment& env);
support::Result<std::shared_ptr<core::UserAccount>> FetchSenderState(core::Environment& env, std::string_view name);

}  // namespace vornel::lab
