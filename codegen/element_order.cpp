#include "codegen/element_order.h"

#include <deque>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "codegen/module.h"
#include "support/invariant.h"

namespace codegen {
namespace {

// The full name a declared routine is looked up by, as function_path
// writes it.
std::string declared_path(const DeclaredRoutine& routine) {
  const std::string_view owner = routine.class_name.empty() ? kModuleClassText : routine.class_name;
  return fmt::format("{}/{}", owner, routine.name);
}

class Walk {
 public:
  Walk(const ModuleOutline& outline, const ElementCounts& counts, const std::vector<std::string>& function_paths)
      : outline_(outline), first_routine_(counts.constants + counts.typedefs + counts.classes) {
    // The first function of a name, as find_function picks it.
    for (std::size_t id = 0; id < function_paths.size(); ++id) ids_.try_emplace(function_paths[id], id);
  }

  // One file's top-level items; an error when one stops the walk.
  diagnostics::LocatedResult<void> file(const std::vector<OutlineItem>& items) {
    ++file_;
    for (const OutlineItem& item : items) {
      switch (item.kind) {
        case OutlineKind::Class:
          for (const std::size_t method : item.methods) queue_.push_back(method);
          break;
        case OutlineKind::State: {
          support::Check(item.index < outline_.states.size(), "element order: state past the outline");
          const std::uint8_t kind = outline_.states[item.index].kind;
          if (kind >= states_.size()) support::Abort(fmt::format("element order: state kind {}", kind));
          states_[kind] = first_routine_ + placed_.size();
          if (!first_states_[kind]) first_states_[kind] = FirstState{*states_[kind], file_};
          placed_.push_back({.kind = LayoutKind::State, .index = item.index});
          break;
        }
        case OutlineKind::Function:
          while (!queue_.empty()) {
            take_method(queue_.back());
            queue_.pop_back();
          }
          placed_.push_back(routine(LayoutKind::Routine, item.index));
          placed_files_.push_back(file_);
          break;
        case OutlineKind::Other:
          return std::unexpected(diagnostics::errors_from_compile_error(
              diagnostics::CompileError(diagnostics::CompileError::Kind::ElementError,
                                        "statement can't be used at the top level of the module at " + item.at)));
      }
    }
    while (!queue_.empty()) {
      take_method(queue_.front());
      queue_.pop_front();
    }
    return {};
  }

  // The state and function elements, then the methods. A routine of a file
  // before the one holding the first state block of a kind depends on that
  // block: a block is known to every file of its module.
  std::vector<OrderedElement> finish() && {
    fill_later_states(placed_, placed_files_);
    fill_later_states(methods_, method_files_);
    for (auto& m : methods_) placed_.push_back(std::move(m));
    return std::move(placed_);
  }

 private:
  OrderedElement routine(LayoutKind kind, std::size_t index) const {
    support::Check(index < outline_.routines.size(), "element order: routine past the outline");
    std::string path = declared_path(outline_.routines[index]);
    const auto id = ids_.find(path);
    if (id == ids_.end()) support::Abort(fmt::format("element order: {} is not a function of the module", path));
    return {.kind = kind, .index = index, .path = std::move(path), .function = FunctionId(id->second), .states = states_};
  }

  void take_method(std::size_t index) {
    methods_.push_back(routine(LayoutKind::Method, index));
    method_files_.push_back(file_);
  }

  // `files` holds the file of each routine or method of `elements`; those of
  // the first block's own file, and of the files after it, keep what they
  // had met.
  void fill_later_states(std::vector<OrderedElement>& elements, const std::vector<std::size_t>& files) const {
    std::size_t routine = 0;
    for (OrderedElement& e : elements) {
      if (e.kind != LayoutKind::Routine && e.kind != LayoutKind::Method) continue;
      const std::size_t file = files[routine++];
      for (std::size_t kind = 0; kind < e.states.size(); ++kind) {
        const auto& first = first_states_[kind];
        if (!e.states[kind] && first && first->file > file) e.states[kind] = first->pointer;
      }
    }
  }

  const ModuleOutline& outline_;
  std::unordered_map<std::string, std::size_t> ids_;
  const std::uint64_t first_routine_;
  // Queued methods, by their position in the outline's routines.
  std::deque<std::size_t> queue_;
  StatePointers states_{};
  // The first state block of each kind, and the file that holds it.
  struct FirstState {
    std::uint64_t pointer;
    std::size_t file;
  };
  std::array<std::optional<FirstState>, std::tuple_size_v<StatePointers>> first_states_{};
  // The file being walked, counted from 1.
  std::size_t file_ = 0;
  std::vector<OrderedElement> placed_;
  std::vector<OrderedElement> methods_;
  // The file of each routine of placed_, and of each method.
  std::vector<std::size_t> placed_files_;
  std::vector<std::size_t> method_files_;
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
  if (routine_base < constants + typedefs + classes) {
    support::Abort(fmt::format("routines from element {} would overlap the {} elements before them", routine_base,
                               constants + typedefs + classes));
  }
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

diagnostics::LocatedResult<ElementLayout> walk_elements(const ModuleOutline& outline, const ElementCounts& counts,
                                                        const std::vector<std::string>& function_paths) {
  Walk walk(outline, counts, function_paths);
  for (const std::vector<OutlineItem>& items : outline.files) {
    if (auto done = walk.file(items); !done) return std::unexpected(std::move(done.error()));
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

diagnostics::LocatedResult<ElementLayout> walk_module_elements(const CodegenModule& module) {
  std::vector<std::string> paths;
  paths.reserve(module.functions.size());
  for (const ModuleFunction& f : module.functions) paths.push_back(function_path(f));
  return walk_elements(module.outline, {module.constants.size(), module.typedefs.size(), module.classes.size()},
                       paths);
}

}  // namespace codegen
