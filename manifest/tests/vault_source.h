#pragma once
// The Vault module: every kind of element, and the callee clamp placed
// before the state block, so a routine base counted past the state would
// point Cap's call at the state element. Shared by the builder's tests and
// the compiler program's lab runs.

namespace manifest::testing {

inline constexpr const char* kVaultSource = R"(mirel Vault
const LIMIT U64 = 500
const NAME String = "vault"
class Coin:
    field value U64
    method worth(self) -> (w U64):
        yield w 1
func clamp(v U64) -> (out U64):
    yield out v
state persistent:
    total U64
endpoint deployer Init!():
    mutate 0 -> Vault.State.total
endpoint invokable Cap(v U64) -> (c U64):
    var out U64
    out = clamp(v)
    yield c out
)";

}  // namespace manifest::testing
