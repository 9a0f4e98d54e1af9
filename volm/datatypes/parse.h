#pragma once
// Type expressions as manifests write them: u64, [4]string, []bytes,
// map[address]Ledger. Class names are resolved through a ClassProvider.
#include <string_view>

#include "support/error.h"
#include "volm/datatypes/datatype.h"
#include "volm/datatypes/named.h"

namespace volm::datatypes {

// Deepest nesting of arrays, varrays and mappings in a type text or in an
// encoded datatype; deeper input fails with ErrTooDeep.
inline constexpr int kMaxTypeDepth = 64;
inline constexpr support::Sentinel ErrTooDeep{"datatype nested more than 64 levels deep"};

// Parses a type expression. `provider` (may be null: no classes) is asked
// only for class names. Failures of nested parts are wrapped by the outer
// part ("invalid type data for array: invalid element type: not a datatype").
support::Result<DatatypePtr> Parse(std::string_view text, const ClassProvider* provider);

}  // namespace volm::datatypes
