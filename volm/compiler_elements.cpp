// The compilers of the six element kinds. Checks run in the order written;
// the first failure is the result.
#include <fmt/format.h>

#include <algorithm>

#include "support/format.h"
#include "volm/compiler.h"
#include "volm/datatypes/codec.h"
#include "volm/datatypes/parse.h"
#include "volm/runtime/constant.h"
#include "volm/special_rules.h"
#include "volm/values/decode.h"
#include "zuna/encoder.h"

namespace volm {

namespace {

// The element's data as the record of its kind; the manifest decoders make
// it so, but a manifest built in code may hold anything.
template <class T>
support::Result<const T*> schemaOf(const engineio::ManifestElement& element, std::string_view kind) {
  // An element whose data pointer is null fails here like one with the wrong record type, because
  // dynamic_cast of a null pointer gives null. The pointer returned still belongs to the element,
  // so it must not outlive the element's data.
  const auto* schema = dynamic_cast<const T*>(element.data.get());
  if (schema == nullptr) return support::Failf("invalid element data for '{}' kind", kind);
  return schema;
}

// Encodes a value through a fresh encoder and hands back its bytes. The state element uses it for
// its bare field table; typedef and class elements go through datatypes::Encode, which puts the
// kind in front.
template <class T>
support::Result<support::Bytes> zunarized(const T& value) {
  zuna::Zunarizer z;
  if (auto st = z.Zunarize(value); !st) return std::unexpected(std::move(st.error()));
  return z.Bytes();
}

}  // namespace

// Only the field table goes into the result. Which state the element provides is remembered in
// state_, where checkDeployer later looks it up.
support::Result<support::Bytes> ManifestCompiler::compileStateElement(const engineio::ManifestElement& element) {
  if (auto st = charge(20); !st) return std::unexpected(std::move(st.error()));
  auto schema = schemaOf<StateSchema>(element, kStateElement);
  if (!schema) return std::unexpected(std::move(schema.error()));
  // Only classes may be dependencies, since the field types can refer to nothing else that is
  // compiled as an element.
  for (std::uint64_t dep : depsOf(element)) {
    if (kindOf(dep) != kClassElement)
      return support::Failf("invalid state element: cannot have '{}' as dependency", kindOf(dep));
  }

  const engineio::ContextStateKind kind = (*schema)->kind;
  if (kind == engineio::PersistentState) {
    // Checked before the fields compile, so a second persistent state is refused whatever its
    // fields hold, and the first one stays registered.
    if (state_.Persistent()) return support::Fail("invalid state element: duplicate persistent state");
    auto fields = compileTypeFields((*schema)->fields);
    if (!fields) return support::Fail(fields.error().Wrap("invalid state element: invalid fields"));
    // Registered only after the fields compiled, so a failed element leaves no persistent state
    // behind for a deployer to match.
    state_.Set(engineio::PersistentState, element.ptr);
    return zunarized(*fields);
  }
  if (kind == engineio::EphemeralState) return support::Fail("ephemeral state elements are not supported");
  return support::Failf("invalid kind '{}' for state element", kind.String());
}

support::Result<support::Bytes> ManifestCompiler::compileTypedefElement(const engineio::ManifestElement& element) {
  if (auto st = charge(15); !st) return std::unexpected(std::move(st.error()));
  auto schema = schemaOf<TypedefSchema>(element, kTypedefElement);
  if (!schema) return std::unexpected(std::move(schema.error()));
  for (std::uint64_t dep : depsOf(element)) {
    if (kindOf(dep) != kClassElement) {
      return support::Failf("invalid typedef element: cannot have a '{}' as dependency", kindOf(dep));
    }
  }
  // The compiler passes itself to the parser, so a class named in the expression must already have
  // been entered by compileClassElement.
  auto type = datatypes::Parse((*schema)->type, this);
  if (!type) return support::Fail(type.error().Wrap("invalid typedef element: invalid type expression"));
  // A builtin type, alone or nested, can parse and still fail here, because the encoder has no
  // stored form for it. That error is passed on without the typedef prefix.
  return datatypes::Encode(*type);
}

support::Result<support::Bytes> ManifestCompiler::compileConstantElement(const engineio::ManifestElement& element) {
  if (auto st = charge(20); !st) return std::unexpected(std::move(st.error()));
  auto schema = schemaOf<ConstantSchema>(element, kConstantElement);
  if (!schema) return std::unexpected(std::move(schema.error()));
  auto constant = compileConstant(**schema);
  if (!constant) return support::Fail(constant.error().Wrap("invalid constant element"));
  // Comes after the constant itself is compiled, so an element with both a bad value and a
  // dependency reports the bad value.
  if (!depsOf(element).empty()) return support::Fail("invalid constant element: cannot have dependencies");
  return runtime::EncodeConstant(*constant);
}

support::Result<support::Bytes> ManifestCompiler::compileClassElement(const engineio::ManifestElement& element) {
  if (auto st = charge(10); !st) return std::unexpected(std::move(st.error()));
  auto schema = schemaOf<ClassSchema>(element, kClassElement);
  if (!schema) return std::unexpected(std::move(schema.error()));
  const ClassSchema& cls = **schema;
  for (std::uint64_t dep : depsOf(element)) {
    if (kindOf(dep) != kClassElement) {
      return support::Failf("invalid class element: cannot have a '{}' as dependency", kindOf(dep));
    }
  }
  // Class names are unique within one compiler, because method elements find their class by name
  // alone.
  if (classdefs_.contains(cls.name)) {
    return support::Failf("invalid class element: duplicate class with name {}", support::QuoteValue(cls.name));
  }
  // The name is entered only after the fields compiled, so a field cannot
  // have the class's own type.
  auto fields = compileTypeFields(cls.fields);
  if (!fields) return support::Fail(fields.error().Wrap("invalid class element: invalid fields"));

  datatypes::MethodMap methods;
  if (cls.methods) {
    for (const MethodFieldSchema& m : *cls.methods) {
      // Codes are narrowed to one byte, the width the encoder stores. If the list gives the same
      // code twice, the later pointer wins: code 20 for element 4 and then for element 6 leaves 6.
      // The pointers are not looked up here; compileMethod checks the link from the method's side.
      methods.insert_or_assign(static_cast<opcode::MethodCode>(static_cast<std::uint8_t>(m.code)), m.ptr);
    }
  }
  // From here on, field types can name this class and compileMethodElement can find its element
  // pointer.
  classdefs_.insert_or_assign(cls.name, engineio::Classdef{element.ptr});
  return datatypes::Encode(datatypes::NewClass(
      cls.name, std::make_shared<const datatypes::TypeFields>(std::move(*fields)), std::move(methods)));
}

// A deployer needs a name ending in '!', a persistent state that is already compiled, and exactly
// one state dependency, which must be that state. The state element therefore has to be compiled
// before its deployer.
support::Status ManifestCompiler::checkDeployer(const RoutineSchema& schema, const engineio::ManifestElement& element) {
  if (auto st = charge(10); !st) return st;
  if (!schema.name.ends_with('!')) {
    return support::Failf("invalid routine element: invalid name {} for deployer routine",
                          support::QuoteValue(schema.name));
  }
  const auto persistent = state_.Get(engineio::PersistentState);
  if (!persistent)
    return support::Fail("invalid routine element: deployer routine for non-existent persistent storage");
  bool found = false;
  for (std::uint64_t dep : depsOf(element)) {
    // Dependencies of other kinds are passed over, so a deployer may also depend on classes, for
    // example.
    if (kindOf(dep) != kStateElement) continue;
    // Tested before the pointer is compared, so a second state dependency is reported as multiple
    // even if it repeats the right pointer. With the persistent state at 0 and states in the list
    // as 0, 3, the 3 fails here and not as an invalid dependency.
    if (found) return support::Fail("invalid routine element: dependency on multiple state elements");
    if (dep != *persistent) return support::Fail("invalid routine element: invalid state element dep");
    found = true;
  }
  if (!found) return support::Fail("invalid routine element: missing state dependency for deployer routine");
  return {};
}

// The callsite kind is settled before any field or instruction is compiled, so an unsupported kind
// costs only the base charge. Ahead of the body, a local routine is charged 10, an invokable one
// 10 + 5 = 15 and a deployer 10 + 10 = 20, the second 10 coming from checkDeployer.
support::Result<support::Bytes> ManifestCompiler::compileRoutineElement(const engineio::ManifestElement& element) {
  if (auto st = charge(10); !st) return std::unexpected(std::move(st.error()));
  auto schema = schemaOf<RoutineSchema>(element, kRoutineElement);
  if (!schema) return std::unexpected(std::move(schema.error()));
  const RoutineSchema& routine = **schema;

  const engineio::CallsiteKind kind = routine.kind;
  if (kind == engineio::InvokableCallsite) {
    if (auto st = charge(5); !st) return std::unexpected(std::move(st.error()));
  } else if (kind == engineio::InteractableCallsite) {
    return support::Fail("interactable routine elements are not supported");
  } else if (kind == engineio::EnlisterCallsite) {
    return support::Fail("enlister routine elements are not supported");
  } else if (kind == engineio::DeployerCallsite) {
    if (auto st = checkDeployer(routine, element); !st) return std::unexpected(std::move(st.error()));
  } else if (kind != engineio::LocalCallsite) {
    // Reached only by a kind that is none of the five named callsite kinds.
    return support::Failf("invalid kind '{}' for routine element", kind.String());
  }

  auto compiled = compileRoutine(routine, element.ptr);
  if (!compiled) return support::Fail(compiled.error().Wrap("invalid routine element"));
  // A later routine of the same name takes the callsite over.
  if (!routine.IsLocal()) callsites_.insert_or_assign(routine.name, engineio::Callsite{element.ptr, kind});
  return runtime::EncodeRoutine(*compiled);
}

// The class must be compiled before its methods: this looks up the class pointer by name, then
// hands the stored class element to compileMethod, which reads the method table out of it.
support::Result<support::Bytes> ManifestCompiler::compileMethodElement(const engineio::ManifestElement& element) {
  if (auto st = charge(15); !st) return std::unexpected(std::move(st.error()));
  auto schema = schemaOf<MethodSchema>(element, kMethodElement);
  if (!schema) return std::unexpected(std::move(schema.error()));
  const MethodSchema& method = **schema;

  auto def = classdefs_.find(method.className);
  if (def == classdefs_.end()) return support::Fail("class ptr not found");
  const std::vector<std::uint64_t>& deps = depsOf(element);
  // Finding the class by name is not enough; the manifest must also list its pointer among the
  // method's dependencies.
  if (std::find(deps.begin(), deps.end(), def->second.ptr) == deps.end()) {
    return support::Fail("class dependency not assigned");
  }

  // The at() call throws if nothing is stored under the class pointer, so the compiled class
  // element has to be in compiled_ before a method of that class is compiled.
  auto compiled = compileMethod(method, element.ptr, compiled_.at(def->second.ptr));
  if (!compiled) return support::Fail(compiled.error().Wrap("invalid method element"));
  auto data = runtime::EncodeRoutineMethod(*compiled);
  if (!data) return support::Fail(data.error().Wrap("failed to zunarize method"));
  return data;
}

support::Result<runtime::Constant> ManifestCompiler::compileConstant(const ConstantSchema& schema) {
  auto type = datatypes::Parse(schema.type, this);
  if (!type) return support::Fail(type.error().Wrap("invalid constant datatype"));
  // Arrays, mappings, classes and builtins all stop here. The static_cast below relies on this
  // check.
  if ((*type)->Kind() != datatypes::Kind::Primitive) return support::Fail("constant datatype is not scalar");
  const auto code = static_cast<const datatypes::Primitive&>(**type).Code();

  std::string_view digits = schema.value;
  // The prefix is optional: "0x0301" and "0301" both give the bytes 03 01.
  if (digits.starts_with("0x")) digits.remove_prefix(2);
  auto value = support::HexDecode(digits);
  if (!value) return support::Fail(value.error().Wrap("invalid constant value: invalid hexadecimal"));
  // The register is built only to prove that the bytes decode as the declared type, and is then
  // dropped. The constant keeps the raw bytes, which are moved out only after this check has read
  // them.
  if (auto reg = values::NewRegister(*type, std::span<const std::uint8_t>(*value)); !reg) {
    return support::Fail(reg.error().Wrap("invalid constant value: invalid data for type"));
  }
  return runtime::Constant{code, std::move(*value)};
}

support::Result<runtime::Routine> ManifestCompiler::compileRoutine(const RoutineSchema& schema, std::uint64_t ptr) {
  runtime::Routine r;
  if (auto st = compileCallable(schema.accepts, schema.returns, schema.executes, r.fields, r.instructs); !st) {
    return std::unexpected(std::move(st.error()));
  }
  r.name = schema.name;
  r.point = ptr;
  // Every kind but local counts as an endpoint, the same test that decides whether
  // compileRoutineElement enters a callsite.
  r.endpoint = !schema.IsLocal();
  return r;
}

// Compiles the body first, then decodes the class from its stored bytes and searches its method
// table for this element's pointer. The codes found there, not the method's name, decide which
// special rules apply.
support::Result<runtime::RoutineMethod> ManifestCompiler::compileMethod(const MethodSchema& schema, std::uint64_t ptr,
                                                                        const engineio::LogicElement& classElement) {
  runtime::RoutineMethod m;
  if (auto st = compileCallable(schema.accepts, schema.returns, schema.executes, m.fields, m.instructs); !st) {
    return std::unexpected(std::move(st.error()));
  }
  // A class element without data is passed on as an empty span, so a null pointer is not
  // dereferenced.
  auto type = datatypes::Decode(classElement.data ? std::span<const std::uint8_t>(*classElement.data)
                                                  : std::span<const std::uint8_t>());
  if (!type) return support::Fail(type.error().Wrap("invalid datatype"));
  // The cast shares ownership with the decoded type, so the class stays alive in m.datatype after
  // this function returns.
  const auto cls = std::dynamic_pointer_cast<const datatypes::Class>(*type);
  if (!cls) return support::Failf("invalid datatype: not a class: {}", (*type)->String());

  // Every code the class's table declares this method under, ascending.
  std::vector<opcode::MethodCode> codes;
  // One method can stand under several codes. With the table 2 to 7, 5 to 9, 6 to 7 and ptr 7,
  // codes becomes 2, 6 and m.code is 2.
  for (const auto& [code, target] : cls->Methods()) {
    if (target == ptr) codes.push_back(code);
  }
  // Catches a method that names a class whose table never points back to it.
  if (codes.empty()) return support::Failf("method not declared on class {}", support::QuoteValue(cls->Name()));

  m.name = schema.name;
  m.point = ptr;
  m.code = codes.front();
  m.datatype = cls;
  // Takes the whole method, so name, point, code and datatype must be set before this call.
  if (auto st = ValidateMethodFieldSelf(m); !st) return std::unexpected(std::move(st.error()));
  // The interpreter calls the method under each of its codes, so it must
  // meet the rule of each.
  for (opcode::MethodCode code : codes) {
    // Codes at or above kSpecialMethodLimit are ordinary methods and have no rule to meet.
    if (static_cast<unsigned>(code) >= kSpecialMethodLimit) continue;
    const MethodValidator* rule = FindMethodValidator(code);
    // A code in the special range without a validator refuses the method, even if its other codes
    // are fine.
    if (rule == nullptr) return support::Failf("unsupported special method {}", opcode::String(code));
    if (auto st = (*rule)(m); !st) return support::Fail(st.error().Wrap("invalid special method"));
  }
  return m;
}

// Shared by routines and methods. The order of accept fields, return fields and code decides which
// error is reported when several parts are bad. An absent field list compiles to an empty table.
support::Status ManifestCompiler::compileCallable(const FieldList& accepts, const FieldList& returns,
                                                  const InstructionsSchema& executes, datatypes::CallFields& fields,
                                                  runtime::Instructions& code) {
  auto inputs = compileTypeFields(accepts);
  if (!inputs) return support::Fail(inputs.error().Wrap("invalid accept fields"));
  auto outputs = compileTypeFields(returns);
  if (!outputs) return support::Fail(outputs.error().Wrap("invalid return fields"));
  auto instructs = compileInstructions(executes);
  if (!instructs) return support::Fail(instructs.error().Wrap("invalid instructions"));
  // The caller's objects are written only once all three parts have compiled, so a failure leaves
  // them untouched.
  fields.Inputs = std::move(*inputs);
  fields.Outputs = std::move(*outputs);
  code = std::move(*instructs);
  return {};
}

}  // namespace volm
