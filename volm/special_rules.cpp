/*
 * Checks that a class method has the signature its role demands and returns the first mismatch as
 * an error text. FindMethodValidator picks the rule of a special method from the table, and
 * calling that rule runs the checks. The rule calls ValidateMethodFieldSelf for the receiver,
 * which can also be used alone for a method without a rule. The counts are compared before fields
 * are read by slot.
 */
#include "volm/special_rules.h"

#include "support/format.h"
#include "volm/datatypes/fields.h"

namespace volm {

namespace {

// The method's class, in messages by its name.
std::string className(const runtime::Method& method) {
  // A method may have no class type. The text "null" then keeps the building of a message from
  // dereferencing a null pointer.
  return method.Datatype() ? method.Datatype()->String() : std::string("null");
}

// A null field counts as a mismatch, so callers can pass on the result of Get for a slot that may
// be empty.
bool isOfType(const datatypes::TypeField* field, const datatypes::DatatypePtr& type) {
  return field != nullptr && datatypes::Equal(field->Type, type);
}

}  // namespace

support::Status ValidateMethodFieldSelf(const runtime::Method& method) {
  const datatypes::TypeFields& inputs = method.Callfields().Inputs;
  if (inputs.Size() == 0) return support::Fail("invalid method inputs: missing 'self' field");
  // Inputs can exist while slot 0 is empty, so the pointer is tested even though the size is not
  // 0.
  const datatypes::TypeField* self = inputs.Get(0);
  if (self == nullptr || self->Name != "self") {
    return support::Fail("invalid method inputs: first field must be 'self'");
  }
  if (!isOfType(self, method.Datatype())) {
    return support::Failf("invalid method inputs: first field must be of type {}",
                          support::QuoteValue(className(method)));
  }
  return {};
}

support::Status MethodValidator::operator()(const runtime::Method& method) const {
  const std::string required = opcode::String(Code);
  if (method.Name() != required) return support::Failf("invalid method Name: must be {}", required);

  const datatypes::CallFields& fields = method.Callfields();
  if (fields.Inputs.Size() != Inputs) {
    return support::Fail(Inputs == 1 ? "invalid method inputs: must have exactly 1 field"
                                     : "invalid method inputs: must have exactly 2 fields");
  }
  if (auto st = ValidateMethodFieldSelf(method); !st) return st;
  if (Inputs == 2 && !isOfType(fields.Inputs.Get(1), method.Datatype())) {
    return support::Failf("invalid method inputs: second field must be of type {}",
                          support::QuoteValue(className(method)));
  }

  if (fields.Outputs.Size() != 1) return support::Fail("invalid method outputs: must have exactly 1 field");
  // For Join, which has no Output, the result must be of the method's own class. For Lt it must be
  // the primitive Bool, which messages call "boolean".
  const datatypes::DatatypePtr& want = Output ? datatypes::PrimitiveType(*Output) : method.Datatype();
  if (!isOfType(fields.Outputs.Get(0), want)) {
    return support::Failf("invalid method outputs: first field must be of type {}",
                          support::QuoteValue(Output ? std::string(OutputText) : className(method)));
  }
  return {};
}

const MethodValidator* FindMethodValidator(opcode::MethodCode code) {
  for (const MethodValidator& v : kMethodValidators) {
    // The pointer leads into the constant table, so it stays valid for the whole program and the
    // caller does not own it.
    if (v.Code == code) return &v;
  }
  return nullptr;
}

}  // namespace volm
