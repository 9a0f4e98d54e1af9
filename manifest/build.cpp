/*
 * Turns a compiled module into a list of element payloads, one per layout entry and at the same
 * position. The Builder's constructor sorts the module's tables into vectors and walks the layout
 * once to learn the pointers of typedefs, classes and routines, so that a dependency may point
 * forward. build() then walks the layout again, fills the payloads and collects method pointers on
 * the way, and a last pass writes those into the class payloads. Limits that a source program can
 * exceed come back as compile errors; contradictions between the module's tables and the layout
 * abort.
 */
#include "manifest/build.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "support/format.h"
#include "support/invariant.h"

namespace manifest {
namespace {

using codegen::ClassId;
using codegen::LayoutKind;
using codegen::OrderedElement;
using diagnostics::CompileError;

// Slots are one byte.
constexpr std::size_t kMaxFields = 256;

std::unexpected<CompileError> element_error(std::string text) {
  return std::unexpected(CompileError(CompileError::Kind::ElementError, std::move(text)));
}

// 256 fields pass, for their slots run from 0 to 255. A 257th would need slot 256, which the cast
// in type_field turns into 0.
diagnostics::CompileResult<void> check_field_count(std::string_view element, std::size_t count) {
  if (count > kMaxFields) return element_error(fmt::format("too many fields in {}: {}", element, count));
  return {};
}

BuiltTypefield type_field(std::size_t slot, std::string label, std::string type) {
  return {static_cast<std::uint8_t>(slot), std::move(label), std::move(type)};
}

// Arguments, results or state fields from `first` on, each at its declared
// position.
void add_fields(std::vector<BuiltTypefield>& out, const std::vector<codegen::DeclaredField>& fields,
                std::size_t first) {
  // A method without declared arguments arrives with first = 1 and an empty list, and nothing is
  // added. With first = 1 and three declared arguments, the last two get slots 1 and 2.
  if (first >= fields.size()) return;
  out.reserve(out.size() + fields.size() - first);
  for (std::size_t i = first; i < fields.size(); ++i) out.push_back(type_field(i, fields[i].name, fields[i].type));
}

// Null means that the path has no entry. Callers take that in two ways: for bytecode and listings
// they abort, for dependency tables it means no dependencies. The pointer leads into the table and
// is not a copy.
template <class T>
const std::vector<T>* entry(const codegen::PathTable<T>& table, const std::string& path) {
  const auto it = table.find(path);
  return it == table.end() ? nullptr : &it->second;
}

// The n-th entries of an ordered table.
template <class Key, class Value>
std::vector<std::pair<Key, const Value*>> in_order(const std::map<Key, Value>& table) {
  // A std::map iterates by ascending key, so position n holds the n-th smallest key. The values
  // stay in the map, which must outlive the result.
  std::vector<std::pair<Key, const Value*>> out;
  out.reserve(table.size());
  for (const auto& [key, value] : table) out.emplace_back(key, &value);
  return out;
}

// Keeps references to the module and layout and pointers into the module's maps, so both must
// outlive it. The payloads it returns hold their own copies.
class Builder {
 public:
  Builder(const codegen::CompiledModule& module, const codegen::ElementLayout& layout, BinFormat format)
      : module_(module), layout_(layout), format_(format) {
    constants_ = in_order(module.constants);
    typedefs_ = in_order(module.typedefs);
    classes_ = in_order(module.classes);
    // Constant pointers are table positions: a gap would move every later
    // element away from the pointer the bytecode loads.
    for (std::size_t i = 0; i < constants_.size(); ++i) {
      support::Check(constants_[i].first == i, "manifest: context value in the constant table");
    }
    // Constants and states are left out here: constant dependencies already are pointers, and
    // state pointers come with the layout element itself.
    for (std::uint64_t ptr = 0; ptr < layout.elements.size(); ++ptr) {
      const OrderedElement& e = layout.elements[ptr];
      switch (e.kind) {
        case LayoutKind::Typedef:
          typedef_ptrs_[e.index] = ptr;
          break;
        case LayoutKind::Class:
          support::Check(e.index < classes_.size(), "manifest: class element past the class table");
          // Dependencies name a class by id, the layout by its table position. With class ids 4
          // and 9, an element of index 1 at pointer 7 stores 9 -> 7.
          class_ptrs_[classes_[e.index].first] = ptr;
          break;
        case LayoutKind::Routine:
        case LayoutKind::Method:
          // Should a function id appear twice, the first pointer stays.
          routine_ptrs_.try_emplace(e.function.value(), ptr);
          break;
        default:
          break;
      }
    }
  }

  // Stops at the first element that fails and drops what was built so far.
  diagnostics::CompileResult<Manifest> build() {
    Manifest m;
    m.elements.reserve(layout_.elements.size());
    for (const OrderedElement& e : layout_.elements) {
      // One payload is pushed per layout entry, so the current size is the pointer this element
      // will have.
      auto data = element(e, m.elements.size());
      if (!data) return std::unexpected(std::move(data.error()));
      m.elements.push_back(std::move(*data));
    }
    // Class method pointers last, once every method has its place.
    for (ElementData& data : m.elements) {
      if (auto* cls = std::get_if<BuiltClass>(&data)) {
        for (BuiltMethodField& method : cls->methods) {
          // A method without an element of its own is not found and keeps the 0 that class_element
          // gave it.
          const auto ptr = method_ptrs_.find(method_key(cls->name, method.code));
          if (ptr != method_ptrs_.end()) method.ptr = ptr->second;
        }
      }
    }
    return m;
  }

 private:
  // The code is written as digits, so the last underscore always splits the key: class A_1 with
  // code 2 gives A_1_2, which no other pair produces.
  static std::string method_key(std::string_view class_name, std::uint8_t code) {
    return fmt::format("{}_{}", class_name, code);
  }

  diagnostics::CompileResult<ElementData> element(const OrderedElement& e, std::uint64_t ptr) {
    switch (e.kind) {
      case LayoutKind::Constant: {
        support::Check(e.index < constants_.size(), "manifest: constant element past the constant table");
        const auto& c = *constants_[e.index].second;
        return BuiltConstant{c.type, c.value};
      }
      case LayoutKind::Typedef: {
        support::Check(e.index < typedefs_.size(), "manifest: typedef element past the typedef table");
        const auto& t = *typedefs_[e.index].second;
        return BuiltTypedef{t.text, class_pointers(t.classes)};
      }
      case LayoutKind::Class:
        // The index needs no check here, as the constructor has checked it for every class
        // element.
        return class_element(*classes_[e.index].second);
      case LayoutKind::State:
        return state_element(e);
      case LayoutKind::Routine:
      case LayoutKind::Method:
        return routine(e, ptr);
    }
    support::Abort("manifest: unknown element kind");
  }

  diagnostics::CompileResult<ElementData> class_element(const codegen::ClassExport& cls) {
    // Checked before the loop below, so that no slot can wrap.
    if (auto ok = check_field_count(cls.name, cls.fields.size()); !ok) return std::unexpected(ok.error());
    BuiltClass out{.name = cls.name, .fields = {}, .methods = {}, .deps = {}};
    for (std::size_t i = 0; i < cls.fields.size(); ++i) {
      out.fields.push_back(type_field(i, cls.fields[i].first, cls.fields[i].second));
    }
    // The 0 is provisional: a method's element may stand later in the layout, so build() sets the
    // pointer at the end.
    for (const auto& [name, code] : cls.methods) out.methods.push_back({0, code});
    if (const auto deps = module_.class_field_deps.find(cls.name); deps != module_.class_field_deps.end()) {
      out.deps = class_pointers(deps->second);
    }
    return out;
  }

  diagnostics::CompileResult<ElementData> state_element(const OrderedElement& e) {
    support::Check(e.index < module_.states.size(), "manifest: state element past the declared states");
    const codegen::DeclaredState& state = module_.states[e.index];
    // The class dependencies are kept for all states together, so every state element carries the
    // same list.
    BuiltState out{.kind = std::string(codegen::state_kind_text(state.kind)),
                   .fields = {},
                   .deps = class_pointers(module_.state_class_deps)};
    add_fields(out.fields, state.fields, 0);
    // The fields are already filled at this point; on failure they are dropped with out, wrapped
    // slots included.
    if (auto ok = check_field_count("State " + out.kind, out.fields.size()); !ok) return std::unexpected(ok.error());
    return out;
  }

  // The order of steps fixes the order of deps: constants from routine_element, then typedefs,
  // classes, functions and states from add_dependencies.
  diagnostics::CompileResult<ElementData> routine(const OrderedElement& e, std::uint64_t ptr) {
    support::Check(e.index < module_.routines.size(), "manifest: routine element past the declared routines");
    auto r = routine_element(module_.routines[e.index], e.path);
    if (!r) return std::unexpected(std::move(r.error()));
    if (e.kind == LayoutKind::Method) record_method(*r, ptr);
    if (auto deps = add_dependencies(*r, e); !deps) return std::unexpected(std::move(deps.error()));
    set_code_form(*r, e.path);
    return std::move(*r);
  }

  // The element of one function (class_name empty) or method, code as
  // BIN, deps its constant pointers.
  diagnostics::CompileResult<BuiltRoutine> routine_element(const codegen::DeclaredRoutine& declared,
                                                           const std::string& path) const {
    const auto* code = entry(module_.function_bytecode, path);
    if (code == nullptr) support::Abort(fmt::format("manifest: function {} has no bytecode", path));
    const bool method = !declared.class_name.empty();
    // A method's receiver, whatever it is called, becomes "self".
    const std::size_t accepts = method ? std::max<std::size_t>(declared.accepts.size(), 1) : declared.accepts.size();
    // The count includes the "self" slot, so a method declared without arguments counts as 1.
    if (auto ok = check_field_count(declared.name, accepts); !ok) return std::unexpected(ok.error());
    if (auto ok = check_field_count(declared.name, declared.returns.size()); !ok) return std::unexpected(ok.error());

    BuiltRoutine r;
    r.name = declared.name;
    r.kind = declared.kind;
    r.class_name = declared.class_name;
    if (method) r.accepts.push_back(type_field(0, "self", declared.class_name));
    add_fields(r.accepts, declared.accepts, method ? 1 : 0);
    add_fields(r.returns, declared.returns, 0);
    r.executes.bin = *code;
    // Copied as they stand, since these are element pointers already; the other dependency tables
    // need a lookup.
    if (const auto* constants = entry(module_.constant_deps, path)) r.deps = *constants;
    return r;
  }

  // Translates typedef positions, class ids, function ids and state kinds into element pointers
  // and appends them. Repeats are not merged.
  diagnostics::CompileResult<void> add_dependencies(BuiltRoutine& r, const OrderedElement& e) const {
    if (const auto* typedefs = entry(module_.typedef_deps, e.path)) {
      for (const std::uint64_t index : *typedefs) r.deps.push_back(pointer(typedef_ptrs_, index, "typedef"));
    }
    if (const auto* classes = entry(module_.class_deps, e.path)) {
      for (const std::uint64_t ptr : class_pointers(*classes)) r.deps.push_back(ptr);
    }
    if (const auto* functions = entry(module_.function_deps, e.path)) {
      for (const codegen::FunctionId id : *functions) r.deps.push_back(pointer(routine_ptrs_, id.value(), "function"));
    }
    if (const auto* states = entry(module_.state_deps, e.path)) {
      for (const std::uint8_t kind : *states) {
        // e.states belongs to this one element, so a state kind may resolve for one routine and be
        // missing for another. A kind past its end is a broken table and aborts, while an empty
        // place is reported as a compile error.
        if (kind >= e.states.size()) support::Abort(fmt::format("manifest: {} depends on state kind {}", e.path, kind));
        const auto& state = e.states[kind];
        if (!state) {
          return element_error(fmt::format("State {} not defined", codegen::state_kind_text(kind)));
        }
        r.deps.push_back(*state);
      }
    }
    return {};
  }

  // Expects bin to be filled by routine_element and replaces it by the wanted form.
  void set_code_form(BuiltRoutine& r, const std::string& path) const {
    BuiltInstructions& code = r.executes;
    switch (format_) {
      case BinFormat::BIN:
        // Must not reach the clear at the end, which would wipe the only form there is.
        return;
      case BinFormat::ASM: {
        const auto* listing = entry(module_.function_assembly, path);
        if (listing == nullptr) support::Abort(fmt::format("manifest: function {} has no listing", path));
        for (const auto& line : *listing) code.assembly.push_back(line.second);
        break;
      }
      case BinFormat::HEX:
        // Reads bin, so it has to run before the clear below.
        code.hex = support::HexPrefixed(code.bin);
        break;
    }
    code.bin.clear();
  }

  // A method element takes the place of its class's method of that name.
  void record_method(const BuiltRoutine& r, std::uint64_t ptr) {
    // Classes are matched by name, and the search ends at the first match: if that class does not
    // list the method, the abort follows without a look at later classes.
    for (const auto& [id, cls] : classes_) {
      if (cls->name != r.class_name) continue;
      for (const auto& [name, code] : cls->methods) {
        if (name == r.name) {
          method_ptrs_[method_key(cls->name, code)] = ptr;
          return;
        }
      }
      support::Abort(fmt::format("manifest: class {} has no method {}", r.class_name, r.name));
    }
    support::Abort(fmt::format("manifest: method {} of unknown class {}", r.name, r.class_name));
  }

  // Keeps the order of ids, repeats included.
  Deps class_pointers(const std::vector<ClassId>& ids) const {
    Deps out;
    out.reserve(ids.size());
    for (const ClassId id : ids) out.push_back(pointer(class_ptrs_, id, "class"));
    return out;
  }

  template <class Key>
  static std::uint64_t pointer(const auto& table, const Key& key, std::string_view what) {
    // A miss cannot be reported as 0, because 0 is a valid pointer, that of the first element.
    const auto it = table.find(key);
    if (it == table.end()) support::Abort(fmt::format("manifest: a dependency names a {} without element", what));
    return it->second;
  }

  const codegen::CompiledModule& module_;
  const codegen::ElementLayout& layout_;
  const BinFormat format_;
  // In these three vectors the position is what a layout element's index refers to; first is the
  // key from the module's table.
  std::vector<std::pair<std::uint64_t, const codegen::ExportedConstant*>> constants_;
  std::vector<std::pair<std::uint64_t, const codegen::TypedefEntry*>> typedefs_;
  std::vector<std::pair<ClassId, const codegen::ClassExport*>> classes_;
  // These three maps are filled by the constructor and only read afterwards.
  std::unordered_map<std::uint64_t, std::uint64_t> typedef_ptrs_;
  std::map<ClassId, std::uint64_t> class_ptrs_;
  std::unordered_map<std::uint64_t, std::uint64_t> routine_ptrs_;
  // Grows while build() runs through the elements, so it is complete only after that loop.
  std::unordered_map<std::string, std::uint64_t> method_ptrs_;
};

}  // namespace

// The Builder lives only for the first statement. Its single compile error is converted to the
// error type of LocatedResult here.
diagnostics::LocatedResult<Manifest> build_manifest(const codegen::CompiledModule& module,
                                                    const codegen::ElementLayout& layout, BinFormat format) {
  auto built = Builder(module, layout, format).build();
  if (!built) return std::unexpected(diagnostics::errors_from_compile_error(std::move(built.error())));
  return std::move(*built);
}

}  // namespace manifest
