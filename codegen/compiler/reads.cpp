/*
 * Answers questions about an expression by walking its tree, without compiling it, and stops at
 * the first hit. The name scan has a walk of its own, because a subscript holds its variable as a
 * bare name and not as a sub-expression. The scans for calls and for changes share one generic
 * walk and differ only in the test they pass to it. The change scan also looks up methods and
 * functions in the module, and where a callee cannot be resolved it answers that a change is
 * possible.
 */
#include "codegen/compiler/reads.h"

#include <algorithm>
#include <type_traits>
#include <variant>
#include <vector>

#include "codegen/binding.h"
#include "codegen/builtins.h"
#include "codegen/compiler/intrinsics.h"
#include "codegen/compiler/library_calls.h"
#include "codegen/compiler/node_kinds.h"
#include "codegen/compiler/standard_conversions.h"
#include "codegen/lookup.h"
#include "codegen/module_functions.h"

namespace codegen::compiler {
namespace {

namespace e = parser::expr;

// An empty list reads nothing, so a call without arguments gives false.
bool any_reads(const std::vector<parser::LocatedExpr>& list, std::string_view name) {
  return std::ranges::any_of(list, [&](const parser::LocatedExpr& x) { return expr_reads_name(x, name); });
}

bool args_read(const std::vector<parser::CallArg>& args, std::string_view name) {
  return std::ranges::any_of(args, [&](const parser::CallArg& arg) { return expr_reads_name(arg.second, name); });
}

}  // namespace

bool expr_reads_name(const parser::LocatedExpr& expression, std::string_view name) {
  return std::visit(
      [&]<class Node>(const Node& node) -> bool {
        if constexpr (std::is_same_v<Node, e::Name>) {
          return node.id == name;
        } else if constexpr (std::is_same_v<Node, e::Subscript>) {
          // The subscripted variable is compared directly, then the keys are scanned: `xs[i]`
          // reads both xs and i.
          return node.map == name || any_reads(node.index, name);
        } else if constexpr (std::is_same_v<Node, e::Attribute>) {
          // A field's name is no variable; a method call's arguments are read.
          const auto* call = std::get_if<e::Call>(&node.attr->node);
          // With `p.f(x)` both p and x count; with `p.x` the attribute is no call, so only p does.
          return expr_reads_name(*node.value, name) || (call != nullptr && args_read(call->args, name));
        } else if constexpr (std::is_same_v<Node, e::Call>) {
          // The callee and the output names name no variable to read.
          return args_read(node.args, name);
        } else if constexpr (is_one_of<Node, e::BoolOp>) {
          return any_reads(node.values, name);
        } else if constexpr (is_one_of<Node, e::BinOp, e::Compare>) {
          return expr_reads_name(*node.left, name) || expr_reads_name(*node.right, name);
        } else if constexpr (std::is_same_v<Node, e::UnaryOp>) {
          return expr_reads_name(*node.operand, name);
        } else if constexpr (std::is_same_v<Node, e::Array>) {
          return any_reads(node.elts, name);
        } else if constexpr (std::is_same_v<Node, e::Map>) {
          return std::ranges::any_of(node.elts, [&](const parser::MapEntry& entry) {
            return expr_reads_name(entry.first, name) || expr_reads_name(entry.second, name);
          });
        } else if constexpr (std::is_same_v<Node, e::Slice>) {
          // Either bound may be absent, so each is tested before it is dereferenced; a missing
          // bound reads nothing.
          return (node.lower && expr_reads_name(**node.lower, name)) ||
                 (node.upper && expr_reads_name(**node.upper, name));
        } else if constexpr (is_one_of<Node, e::Make, e::Build>) {
          return any_reads(node.arguments, name);
        } else if constexpr (std::is_same_v<Node, e::Dezunarize>) {
          return expr_reads_name(*node.argument, name);
        } else if constexpr (std::is_same_v<Node, e::Struct>) {
          return std::ranges::any_of(
              node.fields, [&](const parser::NamedValue& field) { return expr_reads_name(field.value, name); });
        } else if constexpr (std::is_same_v<Node, e::Haskey>) {
          return expr_reads_name(*node.value, name);
        } else if constexpr (std::is_same_v<Node, e::Fstr>) {
          return any_reads(node.chunks, name);
        } else {
          // A node kind added to the variant without a branch above stops the build here, instead
          // of silently counting as reading nothing.
          static_assert(is_one_of<Node, e::Constant, e::SelfObj>, "every expression kind has its case");
          return false;
        }
      },
      expression.node);
}

}  // namespace codegen::compiler

namespace codegen::compiler {
namespace {

// A method call: the object's method, not a function of that name.
const e::Call* method_call(const parser::LocatedExpr& expression) {
  // Null for a plain field such as `p.x` as well as for anything that is no attribute. The pointer
  // leads into the expression's own tree and lives only as long as that does.
  const auto* attribute = std::get_if<e::Attribute>(&expression.node);
  return attribute == nullptr ? nullptr : std::get_if<e::Call>(&attribute->attr->node);
}

// Whether `test` holds for the expression or for one it evaluates: a
// call's and a method's arguments (not the callee's name nor the output
// names), a method's object, a subscript's keys, every operand and part.
template <class Test>
bool any_part(const parser::LocatedExpr& expression, const Test& test) {
  // The node itself is tested before its parts, so a test that fails on the outer node still gets
  // to see the inner ones.
  if (test(expression)) return true;
  const auto any = [&](const std::vector<parser::LocatedExpr>& list) {
    return std::ranges::any_of(list, [&](const parser::LocatedExpr& x) { return any_part(x, test); });
  };
  const auto any_argument = [&](const std::vector<parser::CallArg>& args) {
    return std::ranges::any_of(args, [&](const parser::CallArg& arg) { return any_part(arg.second, test); });
  };
  return std::visit(
      [&]<class Node>(const Node& node) -> bool {
        if constexpr (std::is_same_v<Node, e::Call>) {
          return any_argument(node.args);
        } else if constexpr (std::is_same_v<Node, e::Attribute>) {
          const auto* call = std::get_if<e::Call>(&node.attr->node);
          // The call inside the attribute is never handed to the test; only the object and the
          // arguments are. A test that looks for calls must therefore recognise a method call on
          // the attribute node, through method_call.
          return any_part(*node.value, test) || (call != nullptr && any_argument(call->args));
        } else if constexpr (std::is_same_v<Node, e::Subscript>) {
          // Only the keys are visited, since the subscripted variable is a name and no expression
          // the test could take.
          return any(node.index);
        } else if constexpr (std::is_same_v<Node, e::BoolOp>) {
          return any(node.values);
        } else if constexpr (is_one_of<Node, e::BinOp, e::Compare>) {
          return any_part(*node.left, test) || any_part(*node.right, test);
        } else if constexpr (std::is_same_v<Node, e::UnaryOp>) {
          return any_part(*node.operand, test);
        } else if constexpr (std::is_same_v<Node, e::Array>) {
          return any(node.elts);
        } else if constexpr (std::is_same_v<Node, e::Map>) {
          return std::ranges::any_of(node.elts, [&](const parser::MapEntry& entry) {
            return any_part(entry.first, test) || any_part(entry.second, test);
          });
        } else if constexpr (std::is_same_v<Node, e::Slice>) {
          return (node.lower && any_part(**node.lower, test)) || (node.upper && any_part(**node.upper, test));
        } else if constexpr (is_one_of<Node, e::Make, e::Build>) {
          return any(node.arguments);
        } else if constexpr (std::is_same_v<Node, e::Dezunarize>) {
          return any_part(*node.argument, test);
        } else if constexpr (std::is_same_v<Node, e::Struct>) {
          return std::ranges::any_of(node.fields,
                                     [&](const parser::NamedValue& field) { return any_part(field.value, test); });
        } else if constexpr (std::is_same_v<Node, e::Haskey>) {
          return any_part(*node.value, test);
        } else if constexpr (std::is_same_v<Node, e::Fstr>) {
          return any(node.chunks);
        } else {
          static_assert(is_one_of<Node, e::Name, e::Constant, e::SelfObj>, "every expression kind has its case");
          return false;
        }
      },
      expression.node);
}

// Functions outside any class carry the module's class text and are left out. The match is by name
// alone, whichever class declares the method, because the object's type is not looked at here.
bool declares_method(const CodegenModule& module, std::string_view name) {
  return std::ranges::any_of(
      module.functions, [&](const ModuleFunction& f) { return f.class_name != kModuleClassText && f.name == name; });
}

// A builtin's name runs a class's special method on an object of that
// class; a method of a class changes its object.
bool method_may_change(const CodegenModule& module, std::string_view name) {
  // Null for a name that is no builtin, so the second half of the condition applies to builtins
  // only.
  const MethodSignature* builtin = find_builtin_function(name);
  return declares_method(module, name) || (builtin != nullptr && declares_method(module, builtin->special_name));
}

// A function given a class, array or map shares it with the caller; a
// conversion, a library call or an intrinsic makes new values only.
bool function_may_change(const CodegenModule& module, const e::Call& call) {
  const auto* name = std::get_if<e::Name>(&call.func->node);
  // A callee that is not a plain name cannot be looked up, so it is taken as one that may change
  // something.
  if (name == nullptr) return true;
  const std::string& id = name->id;
  // Builtins are settled first and never reach the function lookup below; their answer depends on
  // the methods the module's classes declare.
  if (find_builtin_function(id) != nullptr) return method_may_change(module, id);
  if (is_crypto_builtin(id) || is_conversion_function(id) || is_intrinsic(id)) return false;
  const auto callee = find_function(module, id, kModuleClassText);
  // An unknown function gets the cautious answer, as nothing is known of its parameters.
  if (!callee) return true;
  const FunctionSignature signature = function_signature(module, *callee);
  // The declared parameter types decide, not the arguments passed: one parameter of a type changed
  // in place is enough, and a function without parameters gives false.
  return std::ranges::any_of(signature.args, [](const auto& arg) { return changes_in_place(arg.second); });
}

}  // namespace

bool expr_calls(const parser::LocatedExpr& expression) {
  return any_part(expression, [](const parser::LocatedExpr& part) {
    // For `a + f(x)` the sum and a fail the test, then f(x) is a call and ends the walk. `p.f()`
    // is caught by the second half, as its outer node is an attribute.
    return std::holds_alternative<e::Call>(part.node) || method_call(part) != nullptr;
  });
}

bool expr_may_change_shared(const CodegenModule& module, const parser::LocatedExpr& expression) {
  return any_part(expression, [&](const parser::LocatedExpr& part) {
    if (const e::Call* method = method_call(part)) {
      const auto* name = std::get_if<e::Name>(&method->func->node);
      // A false here does not end the scan: in `p.f(g(xs))` the walk goes on to p and to g(xs),
      // which is judged as a call of its own.
      return name == nullptr || method_may_change(module, name->id);
    }
    const auto* call = std::get_if<e::Call>(&part.node);
    // Nodes that are no call change nothing by themselves; their parts are still visited.
    return call != nullptr && function_may_change(module, *call);
  });
}

}  // namespace codegen::compiler
