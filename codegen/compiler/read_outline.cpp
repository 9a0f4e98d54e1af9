/*
 * Flattens the parsed files into an outline: one list of items per file in source order, plus
 * module-wide lists of routines and states that the items point into by position. The walk over
 * top-level statements hands each class, state or function to a helper, which appends to the
 * shared lists and returns the item. Positions keep counting from one file to the next, so those
 * lists may only grow at the end while the walk runs.
 */
#include "codegen/compiler/read_outline.h"

#include <string>
#include <utility>
#include <variant>

namespace codegen::compiler {
namespace {

namespace s = parser::stmt;

std::vector<DeclaredField> declared(const std::vector<parser::Located<parser::ArgData>>& args) {
  std::vector<DeclaredField> out;
  out.reserve(args.size());
  for (const auto& arg : args) out.push_back({arg.node.name, parser::format_type_expr(arg.node.arg_type)});
  return out;
}

OutlineItem class_item(const s::ClassDef& cls, ModuleOutline& out) {
  OutlineItem item{.kind = OutlineKind::Class};
  for (const parser::LocatedStmt& member : cls.body) {
    const auto* method = std::get_if<s::Method>(&member.node);
    // Members that are not methods leave nothing in the outline.
    if (method == nullptr) continue;
    // The position is taken before the push below: with three routines already listed, this method
    // is recorded as 3, its own place.
    item.methods.push_back(out.routines.size());
    out.routines.push_back({.name = method->name,
                            .kind = std::string(parser::function_kind_name(parser::FunctionKind::Local)),
                            .class_name = cls.name,
                            .accepts = declared(method->args),
                            .returns = declared(method->returns)});
  }
  return item;
}

OutlineItem state_item(const s::StateDef& state, ModuleOutline& out) {
  DeclaredState block{.kind = static_cast<std::uint8_t>(state.qualifier), .fields = {}};
  for (const parser::LocatedStmt& member : state.body) {
    if (const auto* field = std::get_if<s::StateVarDef>(&member.node)) {
      block.fields.push_back({field->name, parser::format_type_expr(field->var_type)});
    }
  }
  out.states.push_back(std::move(block));
  // Here the block is already in the list, hence the minus one: the first state of the module gets
  // index 0.
  return {.kind = OutlineKind::State, .index = out.states.size() - 1};
}

OutlineItem function_item(const s::FunctionDef& function, ModuleOutline& out) {
  out.routines.push_back({.name = function.name,
                          .kind = std::string(parser::function_kind_name(function.qualifier)),
                          .class_name = "",
                          .accepts = declared(function.args),
                          .returns = declared(function.returns)});
  return {.kind = OutlineKind::Function, .index = out.routines.size() - 1};
}

}  // namespace

ModuleOutline read_outline(const std::vector<parser::ParsedFile>& files) {
  ModuleOutline out;
  out.files.reserve(files.size());
  for (const parser::ParsedFile& file : files) {
    std::vector<OutlineItem> items;
    for (const parser::LocatedStmt& statement : file.body) {
      if (const auto* cls = std::get_if<s::ClassDef>(&statement.node)) {
        items.push_back(class_item(*cls, out));
      } else if (const auto* state = std::get_if<s::StateDef>(&statement.node)) {
        items.push_back(state_item(*state, out));
      } else if (const auto* function = std::get_if<s::FunctionDef>(&statement.node)) {
        items.push_back(function_item(*function, out));
      } else if (!std::holds_alternative<s::ConstantDef>(statement.node)) {
        // A constant definition is dropped without an item, so item positions need not match
        // statement positions. Any other kind is kept, with its location as text.
        items.push_back({.kind = OutlineKind::Other, .at = diagnostics::debug::debug_text(statement.location)});
      }
    }
    // Pushed even when empty, which keeps the outline's files in step with the input files.
    out.files.push_back(std::move(items));
  }
  return out;
}

}  // namespace codegen::compiler
