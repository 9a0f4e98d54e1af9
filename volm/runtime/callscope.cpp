/*
 * Implements the slower shared steps of running an instruction: raising, checking jumps and
 * calling methods on a value's type. A raise leaves the exception and its charge in the scope and
 * answers a marker Op in place of the next instruction. Method calls go through one lookup that
 * traces its own failures, and special methods add a check that the result has the type their rule
 * demands.
 */
#include "volm/runtime/callscope.h"

#include <optional>
#include <string_view>
#include <type_traits>

#include "support/invariant.h"
#include "volm/values/address.h"
#include "volm/values/string.h"

namespace volm::runtime {
namespace {

using exception::BuiltinException;
using opcode::MethodCode;

}  // namespace

// Publishing comes first: the trace is read from the engine's frames, which would otherwise lack
// the line now running.
std::vector<std::string> Callscope::Trace() {
  Publish();
  return engine.GetCalltrace();
}

Exception Callscope::Traced(const Exception& e) { return e.Traced(Trace()); }

// For exceptions that start in this scope. One that already carries its trace goes to Pass, which
// leaves it as it is.
const Op* Callscope::Raise(const Exception& e, std::uint64_t consumed) { return Pass(Traced(e), consumed); }

const Op* Callscope::Pass(Exception e, std::uint64_t consumed) {
  raised.emplace(std::move(e));
  raiseCharge = consumed;
  // The given charge covers the whole raise, so an extra reported earlier is dropped here. A
  // caller that wants it paid must include it, as Jump does.
  extra = 0;
  return &kRaised;
}

// On success the extra stays in the scope and the target Op is returned. On failure it moves into
// the charge of the raise: with a base fuel of 10 and an extra of 3, the raise charges 13 and the
// extra goes back to 0.
const Op* Callscope::Jump(const Op* op, std::uint64_t line, std::uint64_t extra) {
  this->extra += extra;
  // Without a program there is nothing to check the line against, so it is recorded unchecked for
  // whoever runs the single instruction.
  if (program == nullptr) {
    jumpLine = line;
    return &kJumped;
  }
  // Tested after the jump is paid for, so a failed test charges it.
  const std::uint64_t paid = op->fuel + this->extra;
  // Lines count from 0, so a program of 5 Ops accepts 0 to 4 and refuses 5. This must precede the
  // read of the target Op below.
  if (line >= program->Len()) [[unlikely]] {
    return Raise(exception::NewException(BuiltinException::RuntimeError, "invalid jump: out of bounds"), paid);
  }
  const Op* dest = program->Ops() + line;
  // Landing only on a DEST keeps a computed jump from entering code at an arbitrary instruction.
  if (dest->kind != Kind::DEST) [[unlikely]] {
    return Raise(exception::NewException(BuiltinException::RuntimeError, "invalid jump destination"), paid);
  }
  return dest;
}

// Carries no trace yet, as it is built without a scope; the caller adds one through Raise or
// Traced.
Exception Callscope::notAPointer(std::uint8_t reg) {
  return exception::NewExceptionf(BuiltinException::ReferenceError, "not a pointer: ${}", reg);
}

Exception Callscope::notSymmetric(std::uint8_t a, std::uint8_t b) {
  return exception::NewExceptionf(BuiltinException::ValueError, "not symmetric: [${}, ${}]", a, b);
}

// Slot 0 holds the value whose type decides which method is meant. Both errors are traced here
// already, so a handler should hand them to Pass rather than Raise.
Expected<const Method*> Callscope::FindMethod(MethodCode code, const RegisterSet& in) {
  // Checked before the type is read, so that an empty inputs set gives a CallError instead of a
  // lookup on a value that is not there.
  if (!in.Has(0)) [[unlikely]] {
    return std::unexpected(Traced(exception::NewException(BuiltinException::CallError, "missing method register")));
  }
  const datatypes::DatatypePtr& type = in.Get(0).Type();
  const Method* method = engine.LookupMethod(type, code);
  if (method == nullptr) [[unlikely]] {
    return std::unexpected(Traced(exception::NewExceptionf(
        BuiltinException::NotImplementedError, "{} does not implement {}", type->String(), opcode::String(code))));
  }
  return method;
}

// Run marks the current line on the frame before it enters the method, so no separate Publish is
// needed.
Expected<RegisterSet> Callscope::CallMethod(MethodCode code, const RegisterSet& in) {
  auto method = FindMethod(code, in);
  if (!method) [[unlikely]] return std::unexpected(std::move(method.error()));
  return Run(**method, in);
}

namespace {

// Output slot 0 of a special method must have the type its rule gives. The
// compiler holds class methods to that, but a stored logic file is outside
// input, so a mismatch raises instead of being trusted.
[[gnu::cold]] Exception badOutput(MethodCode code, std::string_view want) {
  // If __len__ answers a bool, for example, the text is "invalid output of __len__: not a u64".
  return exception::NewExceptionf(BuiltinException::TypeError, "invalid output of {}: not a {}",
                                  opcode::String(code), want);
}

// How output slot 0 becomes a result of type T: kWant names the type in
// badOutput, Take answers nothing for a register of another type.
template <class T>
struct SpecialOutput;

template <>
struct SpecialOutput<bool> {
  static constexpr std::string_view kWant = "bool";
  static std::optional<bool> Take(const Register& r) {
    // The tag is tested first because AsBool is meant for a register that holds a bool.
    if (r.GetTag() != Register::Tag::Bool) [[unlikely]]
      return std::nullopt;
    return r.AsBool().Value();
  }
};

template <>
struct SpecialOutput<std::string> {
  static constexpr std::string_view kWant = "string";
  static std::optional<std::string> Take(const Register& r) {
    const auto* text = r.As<values::String>();
    if (text == nullptr) [[unlikely]]
      return std::nullopt;
    // Copied into a string of its own, because the register belongs to an outputs set that ends
    // with callSpecial.
    return std::string(text->Text());
  }
};

template <>
struct SpecialOutput<support::Bytes32> {
  static constexpr std::string_view kWant = "address";
  static std::optional<support::Bytes32> Take(const Register& r) {
    const auto* addr = r.As<values::Address>();
    if (addr == nullptr) [[unlikely]]
      return std::nullopt;
    return addr->Value();
  }
};

template <>
struct SpecialOutput<std::uint64_t> {
  static constexpr std::string_view kWant = "u64";
  static std::optional<std::uint64_t> Take(const Register& r) {
    // The tag must match exactly: an integer of another type is refused, not converted.
    if (r.GetTag() != Register::Tag::U64) [[unlikely]]
      return std::nullopt;
    return r.AsU64().Value();
  }
};

// __join__ answers a value of any type.
template <>
struct SpecialOutput<Register> {
  // Never reaches a message, as Take below accepts whatever it is given, but callSpecial names it
  // for each result type and so needs it to compile.
  static constexpr std::string_view kWant = "value";
  static std::optional<Register> Take(const Register& r) { return r; }
};

// Whether the rule of method `code` gives a result of type T and takes
// `args` arguments.
template <class T>
constexpr bool fitsRule(MethodCode code, std::size_t args) {
  // Result type and argument count must both fit: __eq__ passes with bool and 2 arguments but not
  // with 1. Codes not listed, such as __build__, cannot be called as special methods.
  switch (code) {
    case MethodCode::Bool: return std::is_same_v<T, bool> && args == 1;
    case MethodCode::Lt:
    case MethodCode::Gt:
    case MethodCode::Eq: return std::is_same_v<T, bool> && args == 2;
    case MethodCode::Str:
    case MethodCode::Throw: return std::is_same_v<T, std::string> && args == 1;
    case MethodCode::Addr: return std::is_same_v<T, support::Bytes32> && args == 1;
    case MethodCode::Len: return std::is_same_v<T, std::uint64_t> && args == 1;
    case MethodCode::Join: return std::is_same_v<T, Register> && args == 2;
    default: return false;
  }
}

}  // namespace

// Separates two kinds of mismatch. A call that breaks the rule is a mistake in the VM's own code
// and aborts; an output of the wrong type comes from the program being run and raises.
template <class T>
Expected<T> Callscope::callSpecial(MethodCode code, const RegisterSet& in, std::size_t args) {
  if (!fitsRule<T>(code, args)) support::Abort("CallSpecial used against the method's rule");
  auto out = CallMethod(code, in);
  // Returned untouched, since the failure was traced where it arose.
  if (!out) return std::unexpected(std::move(out.error()));
  std::optional<T> result = SpecialOutput<T>::Take(out->Get(0));
  if (!result) [[unlikely]]
    return std::unexpected(Traced(badOutput(code, SpecialOutput<T>::kWant)));
  return std::move(*result);
}

// The template's body is visible only in this source file, while CallSpecial in the header uses it
// elsewhere, so each result type must be instantiated here or linking fails. A new type also needs
// a SpecialOutput and a case in fitsRule.
template Expected<bool> Callscope::callSpecial(MethodCode, const RegisterSet&, std::size_t);
template Expected<std::string> Callscope::callSpecial(MethodCode, const RegisterSet&, std::size_t);
template Expected<support::Bytes32> Callscope::callSpecial(MethodCode, const RegisterSet&, std::size_t);
template Expected<std::uint64_t> Callscope::callSpecial(MethodCode, const RegisterSet&, std::size_t);
template Expected<Register> Callscope::callSpecial(MethodCode, const RegisterSet&, std::size_t);

}  // namespace volm::runtime
