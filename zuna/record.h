#pragma once
// How a C++ record lists its serialised fields, and the type names that
// decoding errors print.
//
// A record declares its fields, in declaration order, with a static member
// function ZunaRecord():
//
//   struct Element {
//     std::uint64_t ptr = 0;
//     std::string kind;
//     std::optional<std::vector<std::uint64_t>> deps;
//     static constexpr auto ZunaRecord() {
//       return zuna::Record("Element", zuna::Field("ptr", &Element::ptr),
//                           zuna::Field("kind", &Element::kind),
//                           zuna::Field("deps", &Element::deps));
//     }
//   };
//
// Encoding writes the listed fields as a pack in that order; decoding reads
// them from a pack in order, or from a document by key (the field's name, or
// the key given as Field's third argument). Fields left out of the list are
// neither written nor read.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "support/hostvalue.h"
#include "zuna/values.h"

namespace zuna {

class Document;

template <class C, class M>
struct FieldDesc {
  using Class = C;
  using Member = M;
  std::string_view name;
  M C::*member;
  std::string_view key;  // document key when it differs from the name

  constexpr std::string_view DocKey() const { return key.empty() ? name : key; }
};

template <class C, class M>
constexpr FieldDesc<C, M> Field(std::string_view name, M C::*member, std::string_view key = {}) {
  return {name, member, key};
}

template <class... F>
struct RecordDesc {
  std::string_view name;
  std::tuple<F...> fields;
};

template <class... F>
constexpr RecordDesc<F...> Record(std::string_view name, F... fields) {
  return {name, std::tuple<F...>(fields...)};
}

template <class T>
concept IsRecord = requires { T::ZunaRecord(); };

namespace detail {

template <class T> struct IsStdVector : std::false_type {};
template <class E, class A> struct IsStdVector<std::vector<E, A>> : std::true_type {};
template <class T> struct IsStdArray : std::false_type {};
template <class E, std::size_t N> struct IsStdArray<std::array<E, N>> : std::true_type {};
template <class T> struct IsByteArray : std::false_type {};
template <std::size_t N> struct IsByteArray<std::array<std::uint8_t, N>> : std::true_type {};
template <class T> struct IsStdMap : std::false_type {};
template <class K, class V, class C, class A> struct IsStdMap<std::map<K, V, C, A>> : std::true_type {};
template <class T> struct IsOptional : std::false_type {};
template <class E> struct IsOptional<std::optional<E>> : std::true_type {};
template <class T> struct IsUniquePtr : std::false_type {};
template <class E> struct IsUniquePtr<std::unique_ptr<E>> : std::true_type {};
template <class T> struct IsSharedPtr : std::false_type {};
template <class E> struct IsSharedPtr<std::shared_ptr<E>> : std::true_type {};

// What an optional or a smart pointer refers to.
template <class T> struct Pointee {};
template <class E> struct Pointee<std::optional<E>> { using type = E; };
template <class E> struct Pointee<std::unique_ptr<E>> { using type = E; };
template <class E> struct Pointee<std::shared_ptr<E>> { using type = E; };

// Integers that carry numbers (not characters and not bool).
template <class T>
concept Integer = std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
                  !std::is_same_v<T, wchar_t> && !std::is_same_v<T, char8_t> &&
                  !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t>;

std::string demangledName(const std::type_info& t);

}  // namespace detail

// The name of a host type as errors print it: short spellings for the
// built-in kinds ("uint64", "[]uint8", "map[string]int64", "*bool"), the
// declared name for records.
template <class T>
std::string TypeName() {
  using namespace detail;
  if constexpr (IsRecord<T>) {
    return std::string(T::ZunaRecord().name);
  } else if constexpr (std::is_same_v<T, bool>) {
    return "bool";
  } else if constexpr (Integer<T>) {
    return (std::is_signed_v<T> ? "int" : "uint") + std::to_string(sizeof(T) * 8);
  } else if constexpr (std::is_same_v<T, float>) {
    return "float32";
  } else if constexpr (std::is_same_v<T, double>) {
    return "float64";
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "string";
  } else if constexpr (std::is_same_v<T, support::BigInt>) {
    return "BigInt";
  } else if constexpr (std::is_same_v<T, Any>) {
    return "zuna.Any";
  } else if constexpr (std::is_same_v<T, Raw>) {
    return "zuna.Raw";
  } else if constexpr (std::is_same_v<T, Document>) {
    return "zuna.Document";
  } else if constexpr (IsStdVector<T>::value) {
    return "[]" + TypeName<typename T::value_type>();
  } else if constexpr (IsStdArray<T>::value) {
    return "[" + std::to_string(std::tuple_size_v<T>) + "]" + TypeName<typename T::value_type>();
  } else if constexpr (IsStdMap<T>::value) {
    return "map[" + TypeName<typename T::key_type>() + "]" + TypeName<typename T::mapped_type>();
  } else if constexpr (IsOptional<T>::value || IsUniquePtr<T>::value || IsSharedPtr<T>::value) {
    return "*" + TypeName<typename Pointee<T>::type>();
  } else {
    return demangledName(typeid(T));
  }
}

}  // namespace zuna
