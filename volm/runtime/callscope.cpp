#include "volm/runtime/callscope.h"

#include "support/invariant.h"
#include "volm/values/address.h"
#include "volm/values/string.h"

namespace volm::runtime {
namespace {

using exception::BuiltinException;
using opcode::MethodCode;

RegisterSet onePair(const Register& a, const Register& b) {
  RegisterSet in;
  in.Set(0, a);
  in.Set(1, b);
  return in;
}

RegisterSet oneValue(const Register& v) {
  RegisterSet in;
  in.Set(0, v);
  return in;
}

}  // namespace

void Callscope::Publish() {
  if (program != nullptr && at != nullptr) {
    const std::uint64_t line = program->LineOf(at);
    engine.InjectCallpoint(line, program->List()[line]);
  }
}

std::vector<std::string> Callscope::Trace() {
  Publish();
  return engine.GetCalltrace();
}

Exception Callscope::Traced(const Exception& e) { return e.Traced(Trace()); }

const Op* Callscope::Raise(const Exception& e, std::uint64_t consumed) { return Pass(Traced(e), consumed); }

const Op* Callscope::Pass(Exception e, std::uint64_t consumed) {
  raised.emplace(std::move(e));
  raiseCharge = consumed;
  extra = 0;
  return &kRaised;
}

const Op* Callscope::Jump(const Op* op, std::uint64_t line, std::uint64_t extra) {
  this->extra += extra;
  if (program == nullptr) {
    jumpLine = line;
    return &kJumped;
  }
  // Tested after the jump is paid for, so a failed test charges it.
  const std::uint64_t paid = op->fuel + this->extra;
  if (line >= program->Len()) [[unlikely]] {
    return Raise(exception::NewException(BuiltinException::RuntimeError, "invalid jump: out of bounds"), paid);
  }
  const Op* dest = program->Ops() + line;
  if (dest->kind != Kind::DEST) [[unlikely]] {
    return Raise(exception::NewException(BuiltinException::RuntimeError, "invalid jump destination"), paid);
  }
  return dest;
}

Exception Callscope::notAPointer(std::uint8_t reg) {
  return exception::NewExceptionf(BuiltinException::ReferenceError, "not a pointer: ${}", reg);
}

Exception Callscope::notSymmetric(std::uint8_t a, std::uint8_t b) {
  return exception::NewExceptionf(BuiltinException::ValueError, "not symmetric: [${}, ${}]", a, b);
}

Expected<RegisterSet> Callscope::CallMethod(MethodCode code, const RegisterSet& in) {
  if (!in.Has(0)) [[unlikely]] {
    return std::unexpected(Traced(exception::NewException(BuiltinException::CallError, "missing method register")));
  }
  const datatypes::DatatypePtr& type = in.Get(0).Type();
  const Method* method = engine.LookupMethod(type, code);
  Publish();
  if (method == nullptr) [[unlikely]] {
    return std::unexpected(Traced(exception::NewExceptionf(
        BuiltinException::NotImplementedError, "{} does not implement {}", type->String(), opcode::String(code))));
  }
  return engine.Run(*method, in);
}

namespace {

// Output slot 0 of a special method must have the type its rule gives. The
// compiler holds class methods to that, but a stored logic file is outside
// input, so a mismatch raises instead of being trusted.
[[gnu::cold]] Exception badOutput(MethodCode code, std::string_view want) {
  return exception::NewExceptionf(BuiltinException::TypeError, "invalid output of {}: not a {}",
                                  opcode::String(code), want);
}

}  // namespace

Expected<std::string> Callscope::CallMethodThrow(const Register& value) {
  auto out = CallMethod(MethodCode::Throw, oneValue(value));
  if (!out) return std::unexpected(std::move(out.error()));
  const auto* text = out->Get(0).As<values::String>();
  if (text == nullptr) [[unlikely]]
    return std::unexpected(Traced(badOutput(MethodCode::Throw, "string")));
  return std::string(text->Text());
}

Expected<Register> Callscope::CallMethodJoin(const Register& a, const Register& b) {
  auto out = CallMethod(MethodCode::Join, onePair(a, b));
  if (!out) return std::unexpected(std::move(out.error()));
  return out->Get(0);
}

Expected<bool> Callscope::CallMethodCompare(MethodCode code, const Register& a, const Register& b) {
  if (code != MethodCode::Lt && code != MethodCode::Gt && code != MethodCode::Eq) {
    support::Abort("CallMethodCompare used incorrectly");
  }
  auto out = CallMethod(code, onePair(a, b));
  if (!out) return std::unexpected(std::move(out.error()));
  const Register& r = out->Get(0);
  if (r.GetTag() != Register::Tag::Bool) [[unlikely]]
    return std::unexpected(Traced(badOutput(code, "bool")));
  return r.AsBool().Value();
}

Expected<bool> Callscope::CallMethodBool(const Register& value) {
  auto out = CallMethod(MethodCode::Bool, oneValue(value));
  if (!out) return std::unexpected(std::move(out.error()));
  const Register& r = out->Get(0);
  if (r.GetTag() != Register::Tag::Bool) [[unlikely]] {
    return std::unexpected(Traced(badOutput(MethodCode::Bool, "bool")));
  }
  return r.AsBool().Value();
}

Expected<std::string> Callscope::CallMethodStr(const Register& value) {
  auto out = CallMethod(MethodCode::Str, oneValue(value));
  if (!out) return std::unexpected(std::move(out.error()));
  const auto* text = out->Get(0).As<values::String>();
  if (text == nullptr) [[unlikely]]
    return std::unexpected(Traced(badOutput(MethodCode::Str, "string")));
  return std::string(text->Text());
}

Expected<support::Bytes32> Callscope::CallMethodAddr(const Register& value) {
  auto out = CallMethod(MethodCode::Addr, oneValue(value));
  if (!out) return std::unexpected(std::move(out.error()));
  const auto* addr = out->Get(0).As<values::Address>();
  if (addr == nullptr) [[unlikely]]
    return std::unexpected(Traced(badOutput(MethodCode::Addr, "address")));
  return addr->Value();
}

Expected<std::uint64_t> Callscope::CallMethodLen(const Register& value) {
  auto out = CallMethod(MethodCode::Len, oneValue(value));
  if (!out) return std::unexpected(std::move(out.error()));
  const Register& r = out->Get(0);
  if (r.GetTag() != Register::Tag::U64) [[unlikely]] {
    return std::unexpected(Traced(badOutput(MethodCode::Len, "u64")));
  }
  return r.AsU64().Value();
}

}  // namespace volm::runtime
