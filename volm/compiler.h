#pragma once
// The manifest compiler: checks every element of a VOLM manifest, compiles
// the elements in dependency order into the data that engines decode, and
// charges each step to a fuel tank of its own.
//
// Compiled data by element kind:
//   state     the ZUNA form of its datatypes::TypeFields
//   typedef   the datatype's binary form (datatypes::Encode)
//   class     the class datatype's binary form: name, fields, method table
//   constant  the ZUNA form of runtime::Constant
//   routine   the ZUNA form of runtime::Routine
//   method    the ZUNA form of runtime::RoutineMethod
//
// Fuel: 50 to resolve the dependencies and 50 to start; per element 20
// (state), 15 (typedef), 20 (constant), 10 (class), 10 (local routine), 15
// (invokable), 20 (deployer), 15 (method); 10 per field of every field list;
// per instruction of code 5 (bytecode), 5 and then 2 (hex), or 5 per line
// and then 5 per instruction (assembly).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "depgraph/depgraph.h"
#include "engineio/engine.h"
#include "engineio/manifest.h"
#include "support/error.h"
#include "volm/datatypes/fields.h"
#include "volm/datatypes/named.h"
#include "volm/elements.h"
#include "volm/runtime/fueltank.h"
#include "volm/runtime/instruction.h"
#include "volm/runtime/interpreter_engine.h"
#include "volm/runtime/routine.h"

namespace volm {

// Returned whenever a charge of the compile's tank fails.
inline constexpr support::Sentinel ErrInsufficientCompileFuel{"insufficient fuel for manifest compile"};

// The most entries a field list may have: field counts are kept in one byte.
inline constexpr std::size_t kMaxFieldSchemas = 255;

// Compiles one manifest, once. It is the class provider of every type
// expression it parses: a class is known by name once its element compiled.
// It borrows the manifest, which must outlive it.
class ManifestCompiler final : public datatypes::ClassProvider {
 public:
  // Records the elements and their dependency graph and checks the pointers:
  // "invalid manifest: duplicate element pointer [0x1]", "invalid manifest:
  // element pointer gaps detected" (pointers must be 0 to n-1). The handler
  // table (may be null) is kept; compiling checks opcodes against the opcode
  // table.
  static support::Result<std::unique_ptr<ManifestCompiler>> New(std::uint64_t fuel, const engineio::Manifest& manifest,
                                                                const runtime::InstructionSet* instructs = nullptr);

  // Compiles every element in dependency order. An element's failure reads
  // "<kind> element [0x3] compile failed: <cause>".
  support::Result<engineio::LogicDescriptor> Compile();

  // The fuel charged so far, also after a failure.
  std::uint64_t FuelConsumed() const { return fueltank_.Consumed(); }

  // The datatype of a class compiled so far in this compile, or nullptr.
  datatypes::ClassPtr GetClassDatatype(std::string_view name) const override;

 private:
  ManifestCompiler(std::uint64_t fuel, const engineio::Manifest& manifest, const runtime::InstructionSet* instructs)
      : fueltank_(fuel), instructs_(instructs), manifest_(manifest) {}

  support::Status charge(std::uint64_t amount);
  // The kind of the element at ptr ("" when there is none).
  std::string_view kindOf(std::uint64_t ptr) const;
  // The element's dependencies as listed.
  const std::vector<std::uint64_t>& depsOf(const engineio::ManifestElement& element) const;

  support::Result<support::Bytes> compileStateElement(const engineio::ManifestElement& element);
  support::Result<support::Bytes> compileTypedefElement(const engineio::ManifestElement& element);
  support::Result<support::Bytes> compileConstantElement(const engineio::ManifestElement& element);
  support::Result<support::Bytes> compileClassElement(const engineio::ManifestElement& element);
  support::Result<support::Bytes> compileRoutineElement(const engineio::ManifestElement& element);
  support::Result<support::Bytes> compileMethodElement(const engineio::ManifestElement& element);
  // The deployer's own checks: name, persistent state, state dependency.
  support::Status checkDeployer(const RoutineSchema& schema, const engineio::ManifestElement& element);

  support::Result<datatypes::TypeFields> compileTypeFields(const FieldList& fields);
  support::Result<datatypes::DatatypePtr> compileTypefield(const TypefieldSchema& field);
  support::Result<runtime::Constant> compileConstant(const ConstantSchema& schema);
  support::Result<runtime::Routine> compileRoutine(const RoutineSchema& schema, std::uint64_t ptr);
  support::Result<runtime::RoutineMethod> compileMethod(const MethodSchema& schema, std::uint64_t ptr,
                                                        const engineio::LogicElement& classElement);
  // The call fields and code that routines and methods share.
  support::Status compileCallable(const FieldList& accepts, const FieldList& returns,
                                  const InstructionsSchema& executes, datatypes::CallFields& fields,
                                  runtime::Instructions& code);
  support::Result<runtime::Instructions> compileInstructions(const InstructionsSchema& executes);
  support::Result<runtime::Instructions> compileBinInstructions(std::span<const std::uint8_t> code);
  support::Result<runtime::Instructions> compileHexInstructions(std::string_view hex);
  support::Result<runtime::Instructions> compileAsmInstructions(const std::vector<std::string>& lines);

  runtime::Fueltank fueltank_;
  // The runtime's handler table, kept with the compiler.
  [[maybe_unused]] const runtime::InstructionSet* instructs_;
  const engineio::Manifest& manifest_;
  std::map<std::uint64_t, const engineio::ManifestElement*> elements_;
  std::map<std::uint64_t, std::string> kindmap_;
  std::shared_ptr<depgraph::DependencyGraph> depgraph_ = std::make_shared<depgraph::DependencyGraph>();
  engineio::CallsiteTable callsites_;
  engineio::ClassdefTable classdefs_;
  engineio::LogicElementTable compiled_;
  engineio::ContextStateMatrix state_;
};

// The runtime's compile of a manifest: the engine kind must be VOLM in any
// letter case ("invalid manifest: manifest engine is not VOLM"); a set-up
// failure reads "failed to initialise manifest compiler: <cause>" and a
// compile failure "compile error: <cause>". The fuel consumed is reported
// with either outcome.
engineio::CompileResult CompileManifest(std::uint64_t fuel, const engineio::Manifest& manifest,
                                        const runtime::InstructionSet* instructs = nullptr);

}  // namespace volm
