/*
 * Assembles manifests through chained calls. Each element method fills one schema and hands it to
 * Raw, which alone appends to the manifest. Field, Asm, Bin and Hex make the parts those methods
 * take. The finished manifest comes from Get and can go to CompileError. ReadManifest takes the
 * other way, from text, and needs RegisterVolmRuntime to have run first for elements of this
 * engine.
 */
#pragma once
// Test helpers: the VOLM runtime registered, and a builder of manifests in
// code.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engineio/engine.h"
#include "engineio/manifest.h"
#include "engineio/registry.h"
#include "volm/compiler.h"
#include "volm/elements.h"
#include "volm/engine_runtime.h"

namespace volm::testing {

// Registers the VOLM runtime, whose generators read the element data of
// manifests (no cryptography driver).
inline void RegisterVolmRuntime() { engineio::RegisterRuntime(std::make_shared<volm::Runtime>(), nullptr); }

// The bytes are viewed in place, so the text must stay alive during the call. A failure to read
// comes back in the result for the test to judge.
inline support::Result<engineio::Manifest> ReadManifest(std::string_view text, engineio::Encoding enc) {
  return engineio::NewManifest(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), enc);
}

// The type stays plain text and nothing is checked here, so a test can also plant a malformed type
// or a repeated slot.
inline TypefieldSchema Field(std::uint8_t slot, std::string label, std::string type) {
  return TypefieldSchema{slot, std::move(label), std::move(type)};
}

// Asm, Bin and Hex each fill one form of the code and leave the other two at their defaults.
inline InstructionsSchema Asm(std::vector<std::string> lines) {
  InstructionsSchema s;
  s.asmLines = std::move(lines);
  return s;
}
inline InstructionsSchema Bin(support::Bytes code) {
  InstructionsSchema s;
  s.bin.code = std::move(code);
  return s;
}
inline InstructionsSchema Hex(std::string hex) {
  InstructionsSchema s;
  s.hex = std::move(hex);
  return s;
}

// A manifest for engine VOLM built element by element; every element gets a
// present dependency list.
class ManifestBuilder {
 public:
  ManifestBuilder() {
    m_.syntax = "0.1.0";
    m_.engine.kind = "VOLM";
  }

  // Takes ownership of the data. Elements keep the order of the calls, and neither a repeated
  // pointer nor a kind that does not fit the schema is refused here, so tests can build broken
  // manifests on purpose.
  ManifestBuilder& Raw(std::uint64_t ptr, std::vector<std::uint64_t> deps, std::string kind,
                       std::unique_ptr<engineio::ManifestElementObject> data) {
    m_.elements.push_back(engineio::ManifestElement{ptr, std::move(deps), std::move(kind), std::move(data)});
    return *this;
  }

  // The state is persistent unless the caller names another kind.
  ManifestBuilder& State(std::uint64_t ptr, std::vector<std::uint64_t> deps, FieldList fields,
                         engineio::ContextStateKind kind = engineio::PersistentState) {
    auto s = std::make_unique<StateSchema>();
    s->kind = kind;
    s->fields = std::move(fields);
    return Raw(ptr, std::move(deps), "state", std::move(s));
  }
  ManifestBuilder& Typedef(std::uint64_t ptr, std::vector<std::uint64_t> deps, std::string type) {
    auto s = std::make_unique<TypedefSchema>();
    s->type = std::move(type);
    return Raw(ptr, std::move(deps), "typedef", std::move(s));
  }
  // The value is text as well and is stored without comparing it to the type, so a constant that
  // does not fit its type can be built.
  ManifestBuilder& Constant(std::uint64_t ptr, std::vector<std::uint64_t> deps, std::string type, std::string value) {
    auto s = std::make_unique<ConstantSchema>();
    s->type = std::move(type);
    s->value = std::move(value);
    return Raw(ptr, std::move(deps), "constant", std::move(s));
  }
  // The code comes before the field lists so that both can be left out. They are then absent
  // (nullopt), which is not the same as present and empty.
  ManifestBuilder& Routine(std::uint64_t ptr, std::vector<std::uint64_t> deps, std::string name,
                           engineio::CallsiteKind kind, InstructionsSchema code, FieldList accepts = std::nullopt,
                           FieldList returns = std::nullopt) {
    auto s = std::make_unique<RoutineSchema>();
    s->name = std::move(name);
    s->kind = kind;
    s->accepts = std::move(accepts);
    s->returns = std::move(returns);
    s->executes = std::move(code);
    return Raw(ptr, std::move(deps), "routine", std::move(s));
  }
  // An invokable routine "Run" that only terminates.
  ManifestBuilder& Invokable(std::uint64_t ptr, std::vector<std::uint64_t> deps = {}) {
    // Invokable(3) gives element 3 of kind "routine" without inputs or outputs. The name is the
    // same each time, so two calls on one builder make two routines called "Run".
    return Routine(ptr, std::move(deps), "Run", engineio::InvokableCallsite, Asm({"TERM"}));
  }
  ManifestBuilder& Class(std::uint64_t ptr, std::vector<std::uint64_t> deps, std::string name, FieldList fields,
                         MethodList methods = std::nullopt) {
    auto s = std::make_unique<ClassSchema>();
    s->name = std::move(name);
    s->fields = std::move(fields);
    s->methods = std::move(methods);
    return Raw(ptr, std::move(deps), "class", std::move(s));
  }
  // The class is given by name and "self" is not added, so the caller has to list it in accepts.
  // The field lists have no defaults here, unlike those of Routine.
  ManifestBuilder& Method(std::uint64_t ptr, std::vector<std::uint64_t> deps, std::string name, std::string cls,
                          FieldList accepts, FieldList returns, InstructionsSchema code = Asm({"TERM"})) {
    auto s = std::make_unique<MethodSchema>();
    s->name = std::move(name);
    s->className = std::move(cls);
    s->accepts = std::move(accepts);
    s->returns = std::move(returns);
    s->executes = std::move(code);
    return Raw(ptr, std::move(deps), "method", std::move(s));
  }

  const engineio::Manifest& Get() const { return m_; }
  // Lets a test change the manifest after building it, such as its engine kind or an element. The
  // reference leads into the builder, so one taken from a temporary builder must be used within
  // the same expression.
  engineio::Manifest& Get() { return m_; }

 private:
  engineio::Manifest m_;
};

// The error text of a compile that must fail ("" when it succeeded).
inline std::string CompileError(const engineio::Manifest& m, std::uint64_t fuel = 100000) {
  // Success or failure is held in the descriptor member, so that is what gets tested, not r
  // itself.
  auto r = volm::CompileManifest(fuel, m);
  return r.descriptor ? std::string() : r.descriptor.error().Message();
}

}  // namespace volm::testing
