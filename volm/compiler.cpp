/*
 * Turns a manifest into a logic descriptor, one element at a time and dependencies first. New
 * indexes the elements by pointer and builds the dependency graph; Compile resolves that graph,
 * sends each element to the method for its kind and stores the result in compiled_. Later elements
 * can look up earlier classes through that table. The steps share one fuel tank, and
 * CompileManifest reports what was consumed even when compiling fails.
 */
#include "volm/compiler.h"

#include <fmt/format.h>

#include "support/format.h"
#include "volm/datatypes/codec.h"

namespace volm {

namespace {

constexpr std::string_view kEngineKind = "VOLM";

// The compiler of each element kind and the context of its failures.
struct KindCompiler {
  std::string_view kind;
  // A pointer to a private method, which is why the table of these is filled inside Compile, where
  // the names are accessible.
  support::Result<support::Bytes> (ManifestCompiler::*compile)(const engineio::ManifestElement&);
};

}  // namespace

support::Result<std::unique_ptr<ManifestCompiler>> ManifestCompiler::New(std::uint64_t fuel,
                                                                         const engineio::Manifest& manifest,
                                                                         const runtime::InstructionSet* instructs) {
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<ManifestCompiler> c(new ManifestCompiler(fuel, manifest, instructs));
  for (const engineio::ManifestElement& e : manifest.elements) {
    // This test must come before the inserts: emplace keeps the first entry and would drop a
    // second element with the same pointer silently.
    if (c->elements_.contains(e.ptr))
      return support::Failf("invalid manifest: duplicate element pointer [{:#x}]", e.ptr);
    c->elements_.emplace(e.ptr, &e);
    c->kindmap_.emplace(e.ptr, e.kind);
    c->depgraph_->Insert(e.ptr, c->depsOf(e));
  }
  // The pointers are distinct, so 0 to n-1 are all there exactly when the
  // largest is n-1.
  if (!c->elements_.empty() && c->elements_.rbegin()->first != c->elements_.size() - 1) {
    return support::Fail("invalid manifest: element pointer gaps detected");
  }
  return c;
}

support::Status ManifestCompiler::charge(std::uint64_t amount) {
  if (!fueltank_.Exhaust(amount)) return support::Fail(ErrInsufficientCompileFuel);
  return {};
}

// The view points into kindmap_ and is valid only as long as that entry.
std::string_view ManifestCompiler::kindOf(std::uint64_t ptr) const {
  auto it = kindmap_.find(ptr);
  return it == kindmap_.end() ? std::string_view() : std::string_view(it->second);
}

const std::vector<std::uint64_t>& ManifestCompiler::depsOf(const engineio::ManifestElement& element) const {
  // A static empty list lets the method return a reference even when the element lists no
  // dependencies.
  static const std::vector<std::uint64_t> kNone;
  return element.deps ? *element.deps : kNone;
}

support::Result<engineio::LogicDescriptor> ManifestCompiler::Compile() {
  static constexpr std::array<KindCompiler, 6> kCompilers{{
      {kStateElement, &ManifestCompiler::compileStateElement},
      {kTypedefElement, &ManifestCompiler::compileTypedefElement},
      {kConstantElement, &ManifestCompiler::compileConstantElement},
      {kRoutineElement, &ManifestCompiler::compileRoutineElement},
      {kMethodElement, &ManifestCompiler::compileMethodElement},
      {kClassElement, &ManifestCompiler::compileClassElement},
  }};

  // The graph is resolved before the first charge, so a cycle is reported with no fuel spent.
  const auto order = depgraph_->Resolve();
  if (!order) return support::Fail("invalid manifest: circular/empty dependency detected");
  if (auto st = charge(50); !st) return support::Fail(st.error().Wrap("dependency resolution failed"));

  // The tables start empty on each call, but the tank is not refilled.
  compiled_.clear();
  callsites_.clear();
  classdefs_.clear();
  state_ = engineio::ContextStateMatrix();
  if (auto st = charge(50); !st) return std::unexpected(std::move(st.error()));

  for (std::uint64_t ptr : *order) {
    const engineio::ManifestElement& element = *elements_.at(ptr);
    const KindCompiler* kc = nullptr;
    for (const KindCompiler& k : kCompilers) {
      if (k.kind == element.kind) kc = &k;
    }
    // New accepts unknown kinds, so they surface only here, after the elements ahead in the order
    // have used their fuel.
    if (kc == nullptr) {
      return support::Failf("invalid element kind [{:#x}]: {}", ptr, support::QuoteValue(element.kind, ""));
    }

    auto data = (this->*(kc->compile))(element);
    if (!data) return support::Fail(data.error().Wrap(fmt::format("{} element [{:#x}] compile failed", kc->kind, ptr)));
    // An element is recorded only once its method has succeeded, so compiled_ holds no failed
    // element.
    compiled_.insert_or_assign(ptr, engineio::LogicElement{element.kind, element.deps, std::move(*data)});
  }
  // A manifest whose elements all compile is still refused if none of them added a callsite.
  if (callsites_.empty()) return support::Fail("compile failed: no valid callsites found");

  engineio::LogicDescriptor out;
  out.engine = std::string(kEngineKind);
  auto raw = manifest_.Encode(engineio::Encoding::ZUNA);
  if (!raw) return std::unexpected(std::move(raw.error()));
  auto hash = manifest_.Hash();
  if (!hash) return std::unexpected(std::move(hash.error()));
  out.manifestRaw = std::move(*raw);
  out.manifestHash = *hash;
  out.interactive = false;
  // The graph is shared with the descriptor through its pointer, while the tables below are
  // copied, so class lookups on this compiler keep working afterwards.
  out.dependency = depgraph_;
  out.elements = compiled_;
  out.ctxState = state_;
  out.callsites = callsites_;
  out.classdefs = classdefs_;
  return out;
}

// Needs both the name in classdefs_ and finished data in compiled_. The type is decoded anew on
// each call, and the cast gives nullptr if it is not a class.
datatypes::ClassPtr ManifestCompiler::GetClassDatatype(std::string_view name) const {
  auto def = classdefs_.find(std::string(name));
  if (def == classdefs_.end()) return nullptr;
  auto element = compiled_.find(def->second.ptr);
  if (element == compiled_.end() || !element->second.data) return nullptr;
  auto type = datatypes::Decode(*element->second.data);
  if (!type) return nullptr;
  return std::dynamic_pointer_cast<const datatypes::Class>(*type);
}

engineio::CompileResult CompileManifest(std::uint64_t fuel, const engineio::Manifest& manifest,
                                        const runtime::InstructionSet* instructs) {
  if (manifest.Header().LogicEngine() != kEngineKind) {
    return {support::Fail("invalid manifest: manifest engine is not VOLM"), 0};
  }
  auto compiler = ManifestCompiler::New(fuel, manifest, instructs);
  // Set-up charges nothing, so its failures report 0 fuel.
  if (!compiler) return {support::Fail(compiler.error().Wrap("failed to initialise manifest compiler")), 0};
  auto descriptor = (*compiler)->Compile();
  if (!descriptor) return {support::Fail(descriptor.error().Wrap("compile error")), (*compiler)->FuelConsumed()};
  return {std::move(*descriptor), (*compiler)->FuelConsumed()};
}

}  // namespace volm
