#pragma once
// The kinds that statements carry. The lower-case texts of the state and
// function kinds are the manifest's state and routine kinds.
#include <cstdint>
#include <string_view>

#include <fmt/format.h>

#include "diagnostics/debug_text.h"

namespace parser {

// The kind of a state block; its text is the manifest's state kind.
enum class StateKind : std::uint8_t { Persistent, Ephemeral };
// The kind of a function; its text is the manifest's routine kind.
enum class FunctionKind : std::uint8_t { Local, Invokable, Interactable, Deployer, Enlister };
enum class FunctionAttr : std::uint8_t { Mutating, Payable };
enum class ContextType : std::uint8_t { State, Funds, Vault, Datastore, Logics, Assets };

// Variant names, as the debug text prints them: "Persistent", "Local".
std::string_view state_kind_variant(StateKind k);
std::string_view function_kind_variant(FunctionKind k);
std::string_view function_attr_variant(FunctionAttr a);

// Text forms: "persistent", "local", "State".
std::string_view state_kind_name(StateKind k);
std::string_view function_kind_name(FunctionKind k);
std::string_view context_type_name(ContextType c);

void debug_fmt(diagnostics::debug::Writer& w, StateKind k);
void debug_fmt(diagnostics::debug::Writer& w, FunctionKind k);
void debug_fmt(diagnostics::debug::Writer& w, FunctionAttr a);
void debug_fmt(diagnostics::debug::Writer& w, ContextType c);

}  // namespace parser

template <>
struct fmt::formatter<parser::StateKind> : fmt::formatter<std::string_view> {
  auto format(parser::StateKind k, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(parser::state_kind_name(k), ctx);
  }
};
template <>
struct fmt::formatter<parser::FunctionKind> : fmt::formatter<std::string_view> {
  auto format(parser::FunctionKind k, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(parser::function_kind_name(k), ctx);
  }
};
template <>
struct fmt::formatter<parser::ContextType> : fmt::formatter<std::string_view> {
  auto format(parser::ContextType c, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(parser::context_type_name(c), ctx);
  }
};
