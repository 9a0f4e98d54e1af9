/*
 * Turns type expressions and literal constants into text by visiting their variants, so an
 * alternative added to either variant needs a matching overload here to compile. Types nest, so
 * their text is built by recursion into a single string. Constants are flat, and each gives its
 * text directly. Context object names come from one table, shared by debug output and constant
 * names.
 */
#include "parser/ast_types.h"

#include <array>

#include "support/invariant.h"

namespace parser {
namespace debug = diagnostics::debug;

namespace {

// Primitive type names, which the text form of a type writes in lower case.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kPrimitiveTypes{{
    {"I64", "i64"},
    {"U64", "u64"},
    {"Ptr", "ptr"},
    {"I256", "i256"},
    {"U256", "u256"},
    {"Null", "null"},
    {"Bool", "bool"},
    {"Bytes", "bytes"},
    {"String", "string"},
    {"Address", "address"},
}};

// Indexed by the enumerator's numeric value, so the order must match the declaration of
// Superglobal.
constexpr std::array<std::string_view, 4> kSuperglobalNames{"Sender", "Receiver", "Ixn", "Env"};

// Appends without clearing `out`, so nested calls continue the same text: a Map from Address to
// Array(4, Bool) grows as "map[", "address", "]", "[4]", "bool".
void append_type(std::string& out, const TypeExpr& type) {
  struct Visitor {
    std::string& out;
    void operator()(const type::Atomic& a) const {
      for (const auto& [name, text] : kPrimitiveTypes) {
        // The match is exact and case-sensitive; a class or typedef name such as "Ticket" falls
        // through the loop unchanged.
        if (a.name == name) {
          out.append(text);
          return;
        }
      }
      out.append(a.name);
    }
    void operator()(const type::SelfObj&) const { out.append("self"); }
    void operator()(const type::None&) const { out.append("none"); }
    void operator()(const type::Map& m) const {
      out.append("map[");
      append_type(out, *m.index_type);
      out.push_back(']');
      append_type(out, *m.value_type);
    }
    void operator()(const type::Array& a) const {
      out.push_back('[');
      // Tests presence, not value: a size of 0 gives "[0]", no size gives "[]".
      if (a.size) out.append(std::to_string(*a.size));
      out.push_back(']');
      append_type(out, *a.element);
    }
  };
  std::visit(Visitor{out}, type);
}

}  // namespace

std::string format_type_expr(const TypeExpr& type) {
  std::string out;
  append_type(out, type);
  return out;
}

std::string_view superglobal_name(Superglobal s) {
  const auto i = static_cast<std::size_t>(s);
  support::Check(i < kSuperglobalNames.size(), "superglobal value out of range");
  return kSuperglobalNames[i];
}

void debug_fmt(debug::Writer& w, Superglobal s) { w.text(superglobal_name(s)); }

std::string constant_name(const ConstantValue& value) {
  struct Visitor {
    std::string operator()(const constant::None&) const { return "none"; }
    std::string operator()(const constant::Bool& b) const { return b.value ? "bool_true" : "bool_false"; }
    std::string operator()(const constant::Str& s) const { return "string_" + s.value; }
    // Only the length enters the name, so different literals of three bytes share "bytes_3".
    std::string operator()(const constant::Bytes& b) const { return "bytes_" + std::to_string(b.value.size()); }
    // Equal values spelled differently keep distinct names: "number_10" and "number_0x0A".
    std::string operator()(const constant::Number& n) const { return "number_" + n.text; }
    std::string operator()(const constant::Superglobal& s) const { return std::string(superglobal_name(s.value)); }
  };
  return std::visit(Visitor{}, value);
}

ConstantValue string_constant(std::string text) { return constant::Str{std::move(text)}; }

ConstantValue bool_constant(bool flag) { return constant::Bool{flag}; }

}  // namespace parser
