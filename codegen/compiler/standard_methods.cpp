/*
 * Holds the methods that values of the builtin types have, as a table from receiver type to a list
 * of signatures with the code that CallM takes. The table is built once, on first use, and lookups
 * hand out pointers into it. A type without an entry, such as Bool or an array, has no methods
 * here.
 */
#include "codegen/compiler/standard_methods.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

namespace codegen::compiler {
namespace {

using Params = std::vector<std::pair<std::string, CodegenType>>;

CodegenType t(TypeKind kind) { return CodegenType(kind); }

// The empty string is the special name; leaving it empty is what makes codegen_standard_call
// compile these as method calls.
MethodSignature method(std::uint8_t code, std::string name, Params args, std::vector<CodegenType> returns) {
  return MethodSignature{std::move(name), "", std::move(args), std::move(returns), code};
}

// Abs, ToBytes, then the conversions to the three other integer types.
std::vector<MethodSignature> integer_methods(TypeKind self, TypeKind to18, TypeKind to19, TypeKind to20) {
  // The three targets are given in code order, and the names follow from them. For I256 they are
  // U64, I64, U256, so ToU256 has code 20, while on an I64 it has code 19.
  auto to = [](TypeKind kind) { return "To" + std::string(type_kind_name(kind)); };
  return {
      method(16, "Abs", {}, {t(self)}),
      method(17, "ToBytes", {}, {t(TypeKind::Bytes)}),
      method(18, to(to18), {}, {t(to18)}),
      method(19, to(to19), {}, {t(to19)}),
      method(20, to(to20), {}, {t(to20)}),
  };
}

// Codes are written out because the VM selects the method by them; the place in the list has no
// effect. They are unique only within one type: 16 is Get on a String and Abs on a U64. A changed
// code would call another method without any error at compile time.
StandardMethodTable make_table() {
  using enum TypeKind;
  const CodegenType u64 = t(U64);
  const CodegenType string = t(String);
  const CodegenType bytes = t(Bytes);
  const CodegenType boolean = t(Bool);
  StandardMethodTable table;
  table[string] = {
      method(16, "Get", {{"idx", u64}}, {string}),
      // Set answers the updated copy; the receiver stays as it was.
      method(17, "Set", {{"idx", u64}, {"char", string}}, {string}),
      method(18, "IsAlpha", {}, {boolean}),
      method(19, "IsNumeric", {}, {boolean}),
      method(20, "IsLower", {}, {boolean}),
      method(21, "IsUpper", {}, {boolean}),
      method(22, "HasPrefix", {{"prefix", string}}, {boolean}),
      method(23, "HasSuffix", {{"suffix", string}}, {boolean}),
      method(24, "Contains", {{"sub", string}}, {boolean}),
      method(25, "Split", {{"delim", string}}, {CodegenType::array(std::nullopt, string)}),
      method(26, "Slice", {{"x", u64}, {"y", u64}}, {string}),
      method(27, "ToLower", {}, {string}),
      method(28, "ToUpper", {}, {string}),
      method(29, "ToBytes", {}, {bytes}),
      method(30, "ToU64", {}, {u64}),
      method(31, "ToI64", {}, {t(I64)}),
      method(32, "ToU256", {}, {t(U256)}),
      method(33, "ToI256", {}, {t(I256)}),
  };
  // The names shared with String have their own codes here: HasPrefix is 18 on Bytes and 22 on
  // String, so a code must not be carried over from one list to the other.
  table[bytes] = {
      method(16, "Get", {{"idx", u64}}, {bytes}),
      method(17, "Set", {{"idx", u64}, {"elem", bytes}}, {bytes}),
      method(18, "HasPrefix", {{"prefix", bytes}}, {boolean}),
      method(19, "HasSuffix", {{"suffix", bytes}}, {boolean}),
      method(20, "Contains", {{"sub", bytes}}, {boolean}),
      method(21, "Split", {{"delim", bytes}}, {CodegenType::array(std::nullopt, bytes)}),
      method(22, "Slice", {{"x", u64}, {"y", u64}}, {bytes}),
      method(23, "ToU64", {}, {u64}),
      method(24, "ToI64", {}, {t(I64)}),
      method(25, "ToU256", {}, {t(U256)}),
      // The VM files it at 32, not after ToU256.
      method(32, "ToI256", {}, {t(I256)}),
  };
  table[t(Address)] = {
      method(16, "ToBytes", {}, {bytes}),
      method(17, "ToU256", {}, {t(U256)}),
  };
  // The first argument is the receiver's own type, used as the result of Abs; the others must be
  // the remaining three integer types in the order of codes 18 to 20.
  table[u64] = integer_methods(U64, I64, U256, I256);
  table[t(I64)] = integer_methods(I64, U64, U256, I256);
  table[t(U256)] = integer_methods(U256, U64, I64, I256);
  table[t(I256)] = integer_methods(I256, U64, I64, U256);
  table[t(Environment)] = {
      method(16, "Timestamp", {}, {t(I64)}),
      method(17, "ClusterID", {}, {string}),
  };
  table[t(Interaction)] = {
      method(16, "Kind", {}, {string}),
      method(17, "FuelLimit", {}, {u64}),
      method(18, "FuelPrice", {}, {t(U256)}),
  };
  return table;
}

// The table is const and lives until the program ends, which is what keeps the pointers from
// find_standard_method valid.
const StandardMethodTable& shared_table() {
  static const StandardMethodTable table = make_table();
  return table;
}

}  // namespace

// Returns a copy of the whole table, so a single lookup is better made through
// find_standard_method.
StandardMethodTable standard_methods() { return shared_table(); }

// The receiver's full type is the key and the name must match exactly. Null covers both a type
// without methods and an unknown name; callers turn it into their own error.
const MethodSignature* find_standard_method(const CodegenType& receiver, std::string_view name) {
  const auto& table = shared_table();
  const auto entry = table.find(receiver);
  if (entry == table.end()) return nullptr;
  const auto found = std::ranges::find(entry->second, name, &MethodSignature::name);
  if (found == entry->second.end()) return nullptr;
  return &*found;
}

bool is_standard_method(const CodegenType& receiver, std::string_view name) {
  return find_standard_method(receiver, name) != nullptr;
}

}  // namespace codegen::compiler
