#pragma once
// Call argument values to ZUNA. Users write plain values (numbers, texts,
// booleans, byte strings, lists, objects) and names of session values;
// EncodeValues turns one such value into ZUNA bytes, resolving the names
// through a ReferenceProvider. Maps with non-text keys are written in the
// canonical key order, so equal maps give equal bytes.
#include <cstddef>
#include <vector>

#include "engineio/interfaces.h"
#include "support/error.h"
#include "support/hostvalue.h"

namespace engineio {

// The ZUNA bytes of value:
// - a list: its items, each encoded by these rules, as one pack (the single
//   byte 00 when empty);
// - a map from text: a ZUNA document of the encoded values;
// - another map: a pack of key, value, ... in the order of MapSorter (00
//   when empty);
// - a reference: the encoding of the value the provider knows by its name
//   ("encountered reference value without a ref provider" when references
//   is null, "unable to resolve reference 'ref<x>'" when it has none, and
//   "cyclic reference 'ref<x>'" when resolving it comes back to itself);
// - anything else: the ZUNA encoder's form of the value.
// The first failure ends the encoding and is returned unchanged.
support::Result<support::Bytes> EncodeValues(const support::HostValue& value, const ReferenceProvider* references);

// The three-way comparison of map keys inside array keys: -1, 0 or 1.
// Signed and unsigned integers compare with their own kind, big integers
// with theirs by value, texts byte-wise, byte strings byte-wise with a
// proper prefix first (a 32-byte array among them as its bytes), arrays
// (32-byte arrays, or a list against one of equal length) element by
// element; anything else fails with "unsupported key compare", arrays of
// different lengths with "array length must equal".
support::Result<int> MapCompare(const support::HostValue& a, const support::HostValue& b);

// The order in which map keys are written: the indices of keys, sorted.
// Booleans sort false first; other kinds as MapCompare orders them, with the
// same failures.
support::Result<std::vector<std::size_t>> MapSorter(const std::vector<support::HostValue>& keys);

}  // namespace engineio
