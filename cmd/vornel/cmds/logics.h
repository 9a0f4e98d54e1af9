#pragma once
// Logics as the lab makes and shows them: compiling a manifest into a logic
// account, and the logic view of get logics.NAME.
#include <cstdint>
#include <memory>
#include <string>

#include "cmd/vornel/core/accounts.h"
#include "engineio/manifest.h"
#include "engineio/records.h"
#include "support/error.h"

namespace vornel::cmds {

struct CompiledLogic {
  std::shared_ptr<core::LogicAccount> account;
  std::uint64_t fuel = 0;  // the fuel the compile used
};

// Compiles manifest with the runtime registered for its engine kind (in
// upper case; "unsupported manifest engine: KIND" when there is none) and
// fuel, and makes the logic's account at a random address. The account is
// ready at once unless the logic has a persistent state, which a deploy
// must set up first. The runtime's compile error is returned unchanged.
support::Result<CompiledLogic> CompileManifest(std::string name, engineio::Manifest manifest, std::uint64_t fuel);

// The view of a logic account, with colour markup for Colorize: the header
// lines (name, readiness, address, edition, id, engine, manifest hash,
// state flags), one line per callsite, then the storage entries of the
// logic's own account.
std::string LogicView(const core::LogicAccount& logic);

// One callsite line of the view: "[PTR] [KIND] @>NAME<@" and, for a VOLM
// manifest, the signature "(label type, ...) -> (label type, ...)" of the
// routine element at the callsite's pointer (none when the manifest has no
// routine there); other engines end the line with a blank.
std::string CallsiteSignature(const engineio::Manifest& manifest, const std::string& name,
                              const engineio::Callsite& callsite);

}  // namespace vornel::cmds
