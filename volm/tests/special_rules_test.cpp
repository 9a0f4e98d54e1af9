/*
 * Checks the rules a class method's signature must meet: a first input called self of the class's
 * own type and, for certain method codes, a fixed name, number of inputs and output type. The
 * tables describe signatures as pairs of label and short type name, which are turned into a
 * RoutineMethod of the class Point and handed to a validator. The validator's message is then
 * compared with the expected one, an empty text standing for acceptance. Validators for special
 * methods are looked up by method code, and codes without such a rule must give null.
 */
#include "volm/special_rules.h"

#include <gtest/gtest.h>

#include "volm/datatypes/named.h"
#include "volm/runtime/routine.h"

namespace volm {
namespace {

using datatypes::PrimitiveCode;
using datatypes::PrimitiveType;
using opcode::MethodCode;

const datatypes::DatatypePtr kPoint = datatypes::NewClass(
    "Point", datatypes::NewFields({{"x", PrimitiveType(PrimitiveCode::U64)}}).value(), {{MethodCode::Str, 1}});
// Same name, other fields: a different type.
const datatypes::DatatypePtr kOtherPoint =
    datatypes::NewClass("Point", datatypes::NewFields({{"y", PrimitiveType(PrimitiveCode::U64)}}).value());

// Resolves the short type names used in the tables. "OtherPoint" is a name known to this function
// alone: the class behind it is also called Point, which is why a mismatch with it is still
// reported as "must be of type 'Point'".
datatypes::DatatypePtr T(std::string_view name) {
  if (name == "Point") return kPoint;
  if (name == "OtherPoint") return kOtherPoint;
  static const std::pair<std::string_view, PrimitiveCode> kPrims[] = {{"string", PrimitiveCode::String},
                                                                      {"bool", PrimitiveCode::Bool},
                                                                      {"u64", PrimitiveCode::U64},
                                                                      {"address", PrimitiveCode::Address},
                                                                      {"bytes", PrimitiveCode::Bytes}};
  for (const auto& [n, c] : kPrims) {
    if (n == name) return PrimitiveType(c);
  }
  // ADD_FAILURE records the failure but does not leave the function, so a value must still be
  // returned. A mistyped name in a table thus shows up as a failed test.
  ADD_FAILURE() << "no type " << name;
  return nullptr;
}

using Sig = std::vector<std::pair<std::string, std::string>>;  // label, type

// Builds the method a validator gets to see. The owning class is fixed to kPoint, so a row passes
// the self rule when its first input is {"self", "Point"}. Labels and types are handed over in the
// order the row lists them, since the rules speak of first and second fields.
runtime::RoutineMethod method(std::string name, MethodCode code, const Sig& inputs, const Sig& outputs) {
  auto table = [](const Sig& sig) {
    std::vector<datatypes::TypeField> fields;
    for (const auto& [label, type] : sig) fields.push_back({label, T(type)});
    return datatypes::TypeFields::New(std::move(fields)).value();
  };
  runtime::RoutineMethod m;
  m.name = std::move(name);
  m.code = code;
  m.datatype = kPoint;
  m.fields.Inputs = table(inputs);
  m.fields.Outputs = table(outputs);
  return m;
}

// Lets the tables give method codes as plain numbers. The cast does not check that the number
// belongs to a named code.
MethodCode C(unsigned code) { return static_cast<MethodCode>(code); }

TEST(SpecialRules, SelfRule) {
  struct Case {
    Sig inputs;
    std::string err;
  };
  const Case cases[] = {
      {{{"self", "Point"}}, ""},
      {{{"self", "Point"}, {"other", "u64"}}, ""},
      {{}, "invalid method inputs: missing 'self' field"},
      {{{"this", "Point"}}, "invalid method inputs: first field must be 'self'"},
      {{{"self", "u64"}}, "invalid method inputs: first field must be of type 'Point'"},
      {{{"self", "OtherPoint"}}, "invalid method inputs: first field must be of type 'Point'"},
  };
  for (const Case& c : cases) {
    // Code 20 has no special rule, as the last test shows, and the self rule is called directly
    // here, so the name and the empty outputs play no part in the result.
    auto st = ValidateMethodFieldSelf(method("Get", C(20), c.inputs, {}));
    EXPECT_EQ(st ? "" : st.error().Message(), c.err);
  }
}

TEST(SpecialRules, SignatureRules) {
  // The two accepted input shapes: self alone for methods on one value, and self with a second
  // Point for joining and comparing.
  const Sig self = {{"self", "Point"}};
  const Sig pair = {{"self", "Point"}, {"other", "Point"}};
  struct Case {
    std::string name;
    // The code selects the rule and the name is then checked against it. A row with "__str__" and
    // code 7 is therefore refused with "must be __bool__", although the same name is right for
    // code 8.
    unsigned code;
    Sig inputs, outputs;
    std::string err;
  };
  // The first nine rows give one accepted signature for each code with a rule. Each later row
  // breaks one requirement and leaves the rest intact, so the expected message does not depend on
  // which check runs first. The messages say 'boolean' where the tables say "bool".
  const Case cases[] = {
      {"__throw__", 1, self, {{"s", "string"}}, ""},
      {"__join__", 3, pair, {{"p", "Point"}}, ""},
      {"__lt__", 4, pair, {{"b", "bool"}}, ""},
      {"__gt__", 5, pair, {{"b", "bool"}}, ""},
      {"__eq__", 6, pair, {{"b", "bool"}}, ""},
      {"__bool__", 7, self, {{"b", "bool"}}, ""},
      {"__str__", 8, self, {{"s", "string"}}, ""},
      {"__addr__", 9, self, {{"a", "address"}}, ""},
      {"__len__", 10, self, {{"n", "u64"}}, ""},

      {"truthy", 7, self, {{"b", "bool"}}, "invalid method Name: must be __bool__"},
      {"__str__", 7, self, {{"b", "bool"}}, "invalid method Name: must be __bool__"},
      {"__str__", 8, pair, {{"s", "string"}}, "invalid method inputs: must have exactly 1 field"},
      {"__eq__", 6, self, {{"b", "bool"}}, "invalid method inputs: must have exactly 2 fields"},
      {"__eq__",
       6,
       {{"this", "Point"}, {"o", "Point"}},
       {{"b", "bool"}},
       "invalid method inputs: first field must be 'self'"},
      {"__eq__",
       6,
       {{"self", "Point"}, {"o", "u64"}},
       {{"b", "bool"}},
       "invalid method inputs: second field must be of type 'Point'"},
      {"__str__", 8, self, {}, "invalid method outputs: must have exactly 1 field"},
      {"__str__", 8, self, {{"s", "string"}, {"t", "string"}}, "invalid method outputs: must have exactly 1 field"},
      {"__str__", 8, self, {{"s", "u64"}}, "invalid method outputs: first field must be of type 'string'"},
      {"__throw__", 1, self, {{"s", "bytes"}}, "invalid method outputs: first field must be of type 'string'"},
      {"__lt__", 4, pair, {{"s", "u64"}}, "invalid method outputs: first field must be of type 'boolean'"},
      {"__bool__", 7, self, {{"s", "string"}}, "invalid method outputs: first field must be of type 'boolean'"},
      {"__addr__", 9, self, {{"s", "bytes"}}, "invalid method outputs: first field must be of type 'address'"},
      {"__len__", 10, self, {{"s", "bool"}}, "invalid method outputs: first field must be of type 'u64'"},
      {"__join__", 3, pair, {{"s", "OtherPoint"}}, "invalid method outputs: first field must be of type 'Point'"},
  };
  for (const Case& c : cases) {
    // Several rows share a name and code, so the expected message is needed as well to find the
    // failing row.
    SCOPED_TRACE(c.name + " " + std::to_string(c.code));
    const MethodValidator* rule = FindMethodValidator(C(c.code));
    // Must stop the test here: a null rule would be dereferenced on the next line.
    ASSERT_NE(rule, nullptr);
    auto st = (*rule)(method(c.name, C(c.code), c.inputs, c.outputs));
    EXPECT_EQ(st ? "" : st.error().Message(), c.err);
  }
}

TEST(SpecialRules, CodesWithoutRule) {
  // Code 2 lies between codes that have rules (1 and 3), and 11 is the first one past the last
  // ruled code, 10. A lookup that treated 1 to 10 as one unbroken range would fail on 2.
  for (unsigned code : {0u, 2u, 11u, 14u, 15u, 20u, 255u}) EXPECT_EQ(FindMethodValidator(C(code)), nullptr) << code;
}

}  // namespace
}  // namespace volm
