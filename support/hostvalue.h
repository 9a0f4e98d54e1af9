#pragma once
// HostValue: the plain host form of a value, shared by the whole lab. Token
// values, call inputs and outputs, and Norm() of every VM value take this
// form. A Reference names a session value and may stand anywhere inside call
// arguments.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <boost/multiprecision/cpp_int.hpp>

namespace support {

using BigInt = boost::multiprecision::cpp_int;
using Bytes = std::vector<std::uint8_t>;
using Bytes32 = std::array<std::uint8_t, 32>;

// The name of a session value; prints as ref<name>.
struct Reference {
  std::string name;
  std::string String() const { return "ref<" + name + ">"; }
  friend bool operator==(const Reference&, const Reference&) = default;
};

class HostValue;
using HostList = std::vector<HostValue>;
// A map from values to values, kept in insertion order (writers sort keys).
using HostMap = std::vector<std::pair<HostValue, HostValue>>;
// A map from text to values, ordered by key.
using HostObject = std::map<std::string, HostValue, std::less<>>;

class HostValue {
 public:
  enum class Kind { Nothing, Bool, Uint, Int, Big, Bytes, Text, Bytes32, List, Map, Object, Ref };
  // Alternatives in the order of Kind.
  using Variant = std::variant<std::monostate, bool, std::uint64_t, std::int64_t, BigInt, Bytes,
                               std::string, Bytes32, HostList, HostMap, HostObject, Reference>;

  HostValue() = default;
  HostValue(bool v) : v_(v) {}
  HostValue(std::uint64_t v) : v_(v) {}
  HostValue(std::int64_t v) : v_(v) {}
  HostValue(BigInt v) : v_(std::move(v)) {}
  HostValue(Bytes v) : v_(std::move(v)) {}
  HostValue(std::string v) : v_(std::move(v)) {}
  HostValue(const char* v) : v_(std::string(v)) {}
  HostValue(Bytes32 v) : v_(v) {}
  HostValue(HostList v) : v_(std::move(v)) {}
  HostValue(HostMap v) : v_(std::move(v)) {}
  HostValue(HostObject v) : v_(std::move(v)) {}
  HostValue(Reference v) : v_(std::move(v)) {}

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool IsNothing() const { return kind() == Kind::Nothing; }

  template <class T>
  bool Holds() const { return std::holds_alternative<T>(v_); }
  template <class T>
  const T& Get() const { return std::get<T>(v_); }
  template <class T>
  T& Get() { return std::get<T>(v_); }
  template <class T>
  const T* If() const { return std::get_if<T>(&v_); }

  const Variant& variant() const { return v_; }
  Variant& variant() { return v_; }

  friend bool operator==(const HostValue& a, const HostValue& b);

 private:
  Variant v_;
};

// The plain text of a value: <nil> for nothing; true, false; integers and
// big integers in decimal (42, -5); texts as they are, without quotes; byte
// strings, 32-byte arrays and lists as their items between brackets,
// separated by blanks, bytes in decimal ([1 2 3]); maps and objects as
// map[key:value ...], entries in HostLess order of their keys; ref<x> for
// references. Items nest the same way: map[a:[1 2] b:<nil>].
std::string FormatV(const HostValue& v);

// Orders values as map keys are ordered for printing: by kind, then value.
bool HostLess(const HostValue& a, const HostValue& b);

}  // namespace support
