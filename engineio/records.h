#pragma once
// The records that cross the engine interface, with their stored forms.
//
// ZUNA: each record is a pack of its fields in declaration order; the kinds
// are the words of their names. JSON: each record is an object keyed by its
// field names ("Ptr", "Kind", "Deps", "Data") in declaration order; byte
// strings are standard Base64 with padding, an absent list or byte string is
// null. Maps are JSON objects with keys in ascending order of their text;
// maps keyed by element pointer (and the ContextStateMatrix, keyed by the
// kind's number) use the decimal digits of the key. Readers match keys
// ignoring case (the exact key first), ignore unknown keys, and leave the
// target unchanged on failure.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engineio/json.h"
#include "engineio/kinds.h"
#include "support/error.h"
#include "support/hostvalue.h"
#include "zuna/record.h"

namespace engineio {

// One named entry point of a logic.
struct Callsite {
  std::uint64_t ptr = 0;  // pointer of the routine element
  CallsiteKind kind;

  static constexpr auto ZunaRecord() {
    return zuna::Record("Callsite", zuna::Field("Ptr", &Callsite::ptr), zuna::Field("Kind", &Callsite::kind));
  }
  Json ToJSON() const;
  support::Status FromJSON(const Json& j);
  friend bool operator==(const Callsite&, const Callsite&) = default;
};

// A class of a logic.
struct Classdef {
  std::uint64_t ptr = 0;  // pointer of the class element

  static constexpr auto ZunaRecord() { return zuna::Record("Classdef", zuna::Field("Ptr", &Classdef::ptr)); }
  Json ToJSON() const;
  support::Status FromJSON(const Json& j);
  friend bool operator==(const Classdef&, const Classdef&) = default;
};

// One compiled element of a logic.
struct LogicElement {
  ElementKind kind;
  // The pointers of the elements it depends on directly.
  std::optional<std::vector<std::uint64_t>> deps;
  // The compiled element in the engine's own ZUNA form.
  std::optional<support::Bytes> data;

  static constexpr auto ZunaRecord() {
    return zuna::Record("LogicElement", zuna::Field("Kind", &LogicElement::kind),
                        zuna::Field("Deps", &LogicElement::deps), zuna::Field("Data", &LogicElement::data));
  }
  Json ToJSON() const;
  support::Status FromJSON(const Json& j);
  friend bool operator==(const LogicElement&, const LogicElement&) = default;
};

// Compiled elements by pointer.
using LogicElementTable = std::map<std::uint64_t, LogicElement>;
// Routine callsites by name.
using CallsiteTable = std::map<std::string, Callsite>;
// Classes by name.
using ClassdefTable = std::map<std::string, Classdef>;

// The state elements of a logic by state kind.
class ContextStateMatrix {
 public:
  using Map = std::map<ContextStateKind, std::uint64_t>;

  ContextStateMatrix() = default;
  explicit ContextStateMatrix(Map entries) : entries_(std::move(entries)) {}

  // Whether a state of that kind is present (the pointer is not looked at).
  bool Persistent() const { return entries_.contains(PersistentState); }
  bool Ephemeral() const { return entries_.contains(EphemeralState); }
  std::optional<std::uint64_t> Get(ContextStateKind kind) const;
  void Set(ContextStateKind kind, std::uint64_t ptr) { entries_.insert_or_assign(kind, ptr); }
  const Map& Entries() const { return entries_; }

  // ZUNA: a pack of kind word, pointer, ... in ascending kind order; null
  // reads as empty.
  support::Status Zunarize(zuna::Zunarizer& z) const;
  support::Status Dezunarize(zuna::Dezunarizer& d);
  // JSON: {"0": ptr, "1": ptr}, keyed by the kind's number.
  Json ToJSON() const;
  support::Status FromJSON(const Json& j);

  friend bool operator==(const ContextStateMatrix&, const ContextStateMatrix&) = default;

 private:
  Map entries_;
};

// The JSON forms of the tables.
Json TableToJSON(const LogicElementTable& t);
Json TableToJSON(const CallsiteTable& t);
Json TableToJSON(const ClassdefTable& t);
support::Status TableFromJSON(const Json& j, LogicElementTable& t);
support::Status TableFromJSON(const Json& j, CallsiteTable& t);
support::Status TableFromJSON(const Json& j, ClassdefTable& t);

}  // namespace engineio
