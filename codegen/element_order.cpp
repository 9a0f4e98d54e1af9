#include "codegen/element_order.h"

#include <deque>
#include <unordered_map>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "support/invariant.h"

namespace codegen {
namespace {

class Walk {
 public:
  Walk(const ElementCounts& counts, const std::vector<std::string>& function_paths)
      : first_routine_(counts.constants + counts.typedefs + counts.classes) {
    // The first function of a name, as find_function picks it.
    for (std::size_t id = 0; id < function_paths.size(); ++id) ids_.try_emplace(function_paths[id], id);
  }

  // One file's top-level statements; false when a statement stops the walk.
  diagnostics::LocatedResult<void> file(const parser::ParsedFile& file, std::size_t file_index) {
    for (std::size_t s = 0; s < file.body.size(); ++s) {
      const parser::LocatedStmt& stmt = file.body[s];
      const SourceItem at{file_index, s, 0};
      if (const auto* cls = std::get_if<parser::stmt::ClassDef>(&stmt.node)) {
        for (std::size_t m = 0; m < cls->body.size(); ++m) {
          if (const auto* method = std::get_if<parser::stmt::Method>(&cls->body[m].node)) {
            queue_.push_back({{file_index, s, m}, cls->name + "/" + method->name});
          }
        }
      } else if (const auto* state = std::get_if<parser::stmt::StateDef>(&stmt.node)) {
        states_[static_cast<std::size_t>(state->qualifier)] = first_routine_ + placed_.size();
        placed_.push_back({.kind = LayoutKind::State, .source = at});
      } else if (const auto* function = std::get_if<parser::stmt::FunctionDef>(&stmt.node)) {
        while (!queue_.empty()) {
          take_method(std::move(queue_.back()));
          queue_.pop_back();
        }
        placed_.push_back(routine(LayoutKind::Routine, at, "//" + function->name));
      } else if (!std::holds_alternative<parser::stmt::ConstantDef>(stmt.node)) {
        return std::unexpected(diagnostics::errors_from_compile_error(
            diagnostics::CompileError(diagnostics::CompileError::Kind::ElementError,
                                      "statement can't be used at the top level of the module at " +
                                          diagnostics::debug::debug_text(stmt.location))));
      }
    }
    while (!queue_.empty()) {
      take_method(std::move(queue_.front()));
      queue_.pop_front();
    }
    return {};
  }

  // The state and function elements, then the methods.
  std::vector<OrderedElement> finish() && {
    for (auto& m : methods_) placed_.push_back(std::move(m));
    return std::move(placed_);
  }

 private:
  struct Queued {
    SourceItem source;
    std::string path;
  };

  OrderedElement routine(LayoutKind kind, const SourceItem& source, std::string path) const {
    const auto id = ids_.find(path);
    if (id == ids_.end()) support::Abort(fmt::format("element order: {} is not a function of the module", path));
    return {.kind = kind,
            .source = source,
            .path = std::move(path),
            .function = FunctionId(id->second),
            .states = states_};
  }

  void take_method(Queued q) { methods_.push_back(routine(LayoutKind::Method, q.source, std::move(q.path))); }

  std::unordered_map<std::string, std::size_t> ids_;
  const std::uint64_t first_routine_;
  std::deque<Queued> queue_;
  StatePointers states_{};
  std::vector<OrderedElement> placed_;
  std::vector<OrderedElement> methods_;
};

// Each function's element pointer, by FunctionId.
std::vector<std::uint64_t> routine_pointers(const std::vector<OrderedElement>& elements, std::size_t function_count) {
  constexpr std::uint64_t kNone = ~std::uint64_t{0};
  std::vector<std::uint64_t> out(function_count, kNone);
  for (std::uint64_t ptr = 0; ptr < elements.size(); ++ptr) {
    const OrderedElement& e = elements[ptr];
    if (e.kind != LayoutKind::Routine && e.kind != LayoutKind::Method) continue;
    const auto id = e.function.value();
    if (id >= function_count) support::Abort(fmt::format("element order: {} has function id {}", e.path, id));
    if (out[id] == kNone) out[id] = ptr;
  }
  for (std::size_t id = 0; id < out.size(); ++id) {
    if (out[id] == kNone) support::Abort(fmt::format("element order: function {} has no element", id));
  }
  return out;
}

}  // namespace

ElementLayout ElementLayout::from_bases(std::uint64_t constants, std::uint64_t typedefs, std::uint64_t classes,
                                        std::uint64_t routine_base, std::uint64_t function_count) {
  support::Check(routine_base >= constants + typedefs + classes,
                 fmt::format("routines from element {} would overlap the {} elements before them", routine_base,
                             constants + typedefs + classes));
  ElementLayout layout;
  layout.typedef_base = constants;
  layout.class_base = constants + typedefs;
  layout.routines.reserve(function_count);
  for (std::uint64_t n = 0; n < function_count; ++n) layout.routines.push_back(routine_base + n);
  return layout;
}

std::uint64_t ElementLayout::routine_pointer(FunctionId id) const {
  if (id.value() >= routines.size()) {
    support::Abort(fmt::format("no element pointer for routine {}: the layout holds {}", id.value(),
                               routines.size()));
  }
  return routines[id.value()];
}

diagnostics::LocatedResult<ElementLayout> walk_elements(const std::vector<parser::ParsedFile>& files,
                                                        const ElementCounts& counts,
                                                        const std::vector<std::string>& function_paths) {
  Walk walk(counts, function_paths);
  for (std::size_t f = 0; f < files.size(); ++f) {
    if (auto done = walk.file(files[f], f); !done) return std::unexpected(std::move(done.error()));
  }
  ElementLayout layout;
  layout.typedef_base = counts.constants;
  layout.class_base = counts.constants + counts.typedefs;
  const auto add = [&layout](LayoutKind kind, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) layout.elements.push_back({.kind = kind, .index = i});
  };
  add(LayoutKind::Constant, counts.constants);
  add(LayoutKind::Typedef, counts.typedefs);
  add(LayoutKind::Class, counts.classes);
  for (auto& e : std::move(walk).finish()) layout.elements.push_back(std::move(e));
  layout.routines = routine_pointers(layout.elements, function_paths.size());
  return layout;
}

diagnostics::LocatedResult<ElementLayout> walk_module_elements(const CodegenModule& module,
                                                               const std::vector<parser::ParsedFile>& files) {
  std::vector<std::string> paths;
  paths.reserve(module.functions.size());
  for (const ModuleFunction& f : module.functions) paths.push_back(function_path(f));
  return walk_elements(files, {module.constants.size(), module.typedefs.size(), module.classes.size()},
                       paths);
}

}  // namespace codegen
