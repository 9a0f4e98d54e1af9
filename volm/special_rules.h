#pragma once
// The signature rules of class methods. Every method takes its receiver
// "self" of its own class first; the special methods (codes below 15), which
// the interpreter calls implicitly for throwing, joining, comparing, truth,
// text, address and length, have fixed names and signatures.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "support/error.h"
#include "volm/datatypes/datatype.h"
#include "volm/opcode/opcode.h"
#include "volm/runtime/interpreter_engine.h"

namespace volm {

// Methods below this code are special.
inline constexpr unsigned kSpecialMethodLimit = 15;

// Fails unless the first input is "self" of the method's own class:
// "invalid method inputs: missing 'self' field", "... first field must be
// 'self'", "... first field must be of type '<class>'".
support::Status ValidateMethodFieldSelf(const runtime::Method& method);

// The rule of one special method: its name is the code's name, it takes
// self (and, with two inputs, another value of its class) and returns one
// value of the given type.
struct MethodValidator {
  opcode::MethodCode Code;
  std::size_t Inputs;  // 1 or 2
  // The output's primitive type and its name in messages; no primitive means
  // the method's own class.
  std::optional<datatypes::PrimitiveCode> Output;
  std::string_view OutputText;

  // The first failure, in this order: name, input count, self, second
  // input, output count, output type.
  support::Status operator()(const runtime::Method& method) const;
};

inline constexpr std::array<MethodValidator, 9> kMethodValidators{{
    {opcode::MethodCode::Throw, 1, datatypes::PrimitiveCode::String, "string"},
    {opcode::MethodCode::Join, 2, std::nullopt, ""},
    {opcode::MethodCode::Lt, 2, datatypes::PrimitiveCode::Bool, "boolean"},
    {opcode::MethodCode::Gt, 2, datatypes::PrimitiveCode::Bool, "boolean"},
    {opcode::MethodCode::Eq, 2, datatypes::PrimitiveCode::Bool, "boolean"},
    {opcode::MethodCode::Bool, 1, datatypes::PrimitiveCode::Bool, "boolean"},
    {opcode::MethodCode::Str, 1, datatypes::PrimitiveCode::String, "string"},
    {opcode::MethodCode::Addr, 1, datatypes::PrimitiveCode::Address, "address"},
    {opcode::MethodCode::Len, 1, datatypes::PrimitiveCode::U64, "u64"},
}};

// The rule of a code, or nullptr: codes 0 (build), 2 (emit) and 11 to 14
// have none and are refused as methods, codes from 15 on are ordinary.
const MethodValidator* FindMethodValidator(opcode::MethodCode code);

}  // namespace volm
