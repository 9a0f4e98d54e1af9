/*
 * Takes a parsed invoke or deploy command to the text shown for it. Run looks up the logic and
 * checks the command against it, turns the argument text into calldata, spawns an engine and makes
 * the call, then has FormatResult render the outcome. Two scope guards surround the call: one
 * settles the account states, the other publishes the engine so that InterruptRunningCall can
 * reach it from a signal handler. Both work by destruction order, so where they are declared in
 * Run matters.
 */
#include "cmd/vornel/lab/logiccall.h"

#include <atomic>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "cmd/vornel/parse/values.h"
#include "engineio/registry.h"
#include "support/format.h"

namespace vornel::lab {

namespace {

engineio::CallsiteKind requiredKind(CallKind kind) {
  return kind == CallKind::Deploy ? engineio::DeployerCallsite : engineio::InvokableCallsite;
}

common::IxType interactionType(CallKind kind) {
  return kind == CallKind::Deploy ? common::IxLogicDeploy : common::IxLogicInvoke;
}

// The account states of one call: undone when it goes out of scope unless
// the call succeeded, so that a call that fails, or that the process runs
// out of memory in, leaves both states as they were.
class CallStates {
 public:
  CallStates(std::shared_ptr<core::ContextDriver> logic, std::shared_ptr<core::ContextDriver> sender)
      : drivers_{std::move(logic), std::move(sender)} {}
  // A copy would commit or roll back the same two drivers a second time.
  CallStates(const CallStates&) = delete;
  CallStates& operator=(const CallStates&) = delete;
  ~CallStates() {
    for (const auto& d : drivers_) {
      if (kept_) {
        d->Commit();
      } else {
        d->Rollback();
      }
    }
  }
  // Only sets the flag; the commits happen when the guard is destroyed, which in Run is after the
  // output text has been built.
  void Keep() { kept_ = true; }

 private:
  std::shared_ptr<core::ContextDriver> drivers_[2];
  bool kept_ = false;
};

// The engine whose call runs, for InterruptRunningCall. The program has
// one thread: a signal handler sees either the engine, alive, or null.
std::atomic<engineio::EngineInstance*> runningEngine{nullptr};
std::atomic<bool> runningInterrupted{false};
// A handler may interrupt the program in the middle of an atomic operation; with a lock inside, it
// could wait forever on the code it interrupted.
static_assert(std::atomic<engineio::EngineInstance*>::is_always_lock_free);

// Publishes an engine for the length of its call.
class RunningCall {
 public:
  explicit RunningCall(engineio::EngineInstance& engine) {
    // Cleared before the engine is published: the other way round, a signal arriving between the
    // two lines would stop the engine and then have its mark erased.
    runningInterrupted = false;
    runningEngine = &engine;
  }
  RunningCall(const RunningCall&) = delete;
  RunningCall& operator=(const RunningCall&) = delete;
  ~RunningCall() { runningEngine = nullptr; }
  bool Interrupted() const { return runningInterrupted; }
};

}  // namespace

bool InterruptRunningCall() {
  engineio::EngineInstance* engine = runningEngine.load();
  if (engine == nullptr) return false;
  engine->Interrupt();
  // Set only when an engine was found, so a signal between calls leaves no mark behind.
  runningInterrupted = true;
  return true;
}

std::string Run(core::Environment& env, const LogicCallCommand& cmd) {
  auto& inventory = env.Inventory();
  const auto found = inventory.FindLogic(cmd.logic);
  if (!found) return support::EscapeControls(found.error().Message());
  const std::shared_ptr<core::LogicAccount>& account = *found;
  // A lookup has two ways to miss: an error, handled above, and a successful result holding null,
  // which means there is no such logic.
  if (account == nullptr) return fmt::format("logic '{}' does not exist", cmd.logic);
  const std::shared_ptr<state::LogicObject>& logic = account->logic;

  const std::optional<engineio::Callsite> callsite = logic->GetCallsite(cmd.callsite);
  if (!callsite) return fmt::format("logic '{}' does not have callsite '{}'", cmd.logic, cmd.callsite);
  if (cmd.kind == CallKind::Invoke && !account->ready) {
    return fmt::format("logic '{}' is not ready for invoke. deploy to initialize persistent state", cmd.logic);
  }
  // Readiness is checked before the callsite's kind, so deploy L.Get() on a ready logic answers
  // "already deployed", not that Get is the wrong kind of callsite.
  if (cmd.kind == CallKind::Deploy && account->ready) return fmt::format("logic '{}' is already deployed", cmd.logic);
  const engineio::CallsiteKind required = requiredKind(cmd.kind);
  if (callsite->kind != required) return fmt::format("callsite '{}' is not a {}", cmd.callsite, required.String());

  const std::shared_ptr<const engineio::EngineRuntime> runtime = engineio::FetchEngineRuntime(logic->Engine());
  if (runtime == nullptr) return "failed to get runtime for logic";
  auto encoder = runtime->GetCallEncoder(*callsite, *logic);
  if (!encoder) return fmt::format("failed to generate call encoder for callsite '{}'", cmd.callsite);
  auto calldata = FormatArguments(env, cmd.arguments, **encoder);
  // The arguments' errors quote their keys.
  if (!calldata) return support::EscapeControls(calldata.error().Message());

  const std::uint64_t fuel = inventory.config.baseFuel;
  auto logicState = core::NewContextDriver(account, logic->id);
  // shared_from_this needs env to be owned by a shared_ptr already; otherwise it throws. The same
  // fuel figure goes to the engine here and into the interaction as its limit.
  auto engine = runtime->SpawnEngine(fuel, logic, logicState, env.shared_from_this());
  if (!engine) return fmt::format("failed to bootstrap engine: {}", support::EscapeControls(engine.error().Message()));

  auto sender = FetchDesignatedSenderState(env);
  if (!sender)
    return fmt::format("failed to fetch state for sender: {}", support::EscapeControls(sender.error().Message()));
  auto senderState = core::NewContextDriver(*sender, logic->id);
  // Filled before the next line moves senderState away; afterwards this list would receive a null
  // pointer.
  const std::vector<std::shared_ptr<engineio::CtxDriver>> participants{senderState};
  CallStates states(std::move(logicState), std::move(senderState));

  const LogicInteraction interaction(interactionType(cmd.kind), fuel, cmd.callsite, std::move(*calldata));
  // Declared after engine, so it is destroyed first: the published pointer is back to null before
  // the engine goes away.
  const RunningCall running(**engine);
  auto result = (*engine)->Call(interaction, participants);
  if (!result)
    return fmt::format("failed to perform logic call: {}", support::EscapeControls(result.error().Message()));

  if ((*result)->Ok()) {
    states.Keep();
    // Reached only by a successful deploy, so after a failed one the logic can be deployed again.
    if (cmd.kind == CallKind::Deploy) account->ready = true;
  }
  std::string out = FormatResult(env, **result, **encoder);
  // A stop that came once the call could no longer fail changes nothing.
  if (!(*result)->Ok() && running.Interrupted()) out += "\ncall interrupted: its writes were undone";
  return out;
}

support::Result<support::Bytes> FormatArguments(const core::Environment& env, std::string_view text,
                                                const engineio::CallEncoder& encoder) {
  // For "0x0e7f" the digits "0e7f" are decoded and the encoder is never consulted, so the bytes
  // are not checked against the callsite's inputs here.
  if (text.starts_with("0x")) return support::WrapErr(support::HexDecode(text.substr(2)), "failed to parse calldata");
  auto arguments = ParseArguments(text);
  if (!arguments) return std::unexpected(arguments.error().Wrap("failed to parse call arguments"));
  // Empty parentheses pass no arguments at all, which the engine tells apart
  // from an empty set of them.
  if (!*arguments) return support::Bytes{};
  return support::WrapErr(encoder.EncodeInputs(**arguments, &env), "failed to encode calldata");
}

std::string FormatResult(const core::Environment& env, const engineio::CallResult& result,
                         const engineio::CallEncoder& encoder) {
  if (!result.Ok()) {
    return fmt::format("Execution Failed! [{} FUEL]\nError Data: {}", result.Fuel(),
                       support::HexPrefixedOrEmpty(result.Error()));
  }
  std::string out = fmt::format("Execution Complete! [{} FUEL]", result.Fuel());
  auto outputs = encoder.DecodeOutputs(result.Outputs());
  // The call itself succeeded and Run has already marked its writes to be kept, so the text still
  // says complete, with the fuel used.
  if (!outputs) return out + "\nerror: failed to decode execution outputs";
  if (outputs->empty()) return out;
  out += "\nExecution Outputs ||| ";
  // Each pair ends in a blank, the last one too: a single output count of 7 gives "count: 7 ".
  for (const auto& [name, value] : *outputs) out += fmt::format("{}: {} ", name, env.Format(value));
  return out;
}

support::Result<std::shared_ptr<core::UserAccount>> FetchDesignatedSenderState(core::Environment& env) {
  const std::string& sender = env.Inventory().sender;
  if (sender.empty()) return support::Fail(ErrNoDesignatedSender);
  return FetchSenderState(env, sender);
}

support::Result<std::shared_ptr<core::UserAccount>> FetchSenderState(core::Environment& env, std::string_view name) {
  auto user = env.Inventory().FindUser(name);
  // The result is tested before it is dereferenced; a lookup error skips this line and is returned
  // unchanged, so callers that get a value never get a null account.
  if (user && *user == nullptr) return support::Failf("user {} not found", support::QuoteValue(name));
  return user;
}

}  // namespace vornel::lab
