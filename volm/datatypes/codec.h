#pragma once
// The ZUNA form in which compiled elements store datatypes: a pack of the
// kind and the kind's content, nested datatypes as embedded packs. Builtin
// datatypes have no stored form.
#include <cstdint>
#include <span>

#include "support/error.h"
#include "support/hostvalue.h"
#include "volm/datatypes/datatype.h"

namespace volm::datatypes {

// The ZUNA bytes of a datatype. Fails with "cannot encode nil datatype" or,
// for a builtin (directly or inside), "cannot encode Datatype of unknown
// kind: builtin".
support::Result<support::Bytes> Encode(const DatatypePtr& type);

// The datatype of ZUNA bytes; a single null byte is the primitive null.
// Fails with "invalid primitive type value: -1", "cannot decode Datatype of
// unknown kind: builtin", the ZUNA decoder's errors, or ErrTooDeep.
support::Result<DatatypePtr> Decode(std::span<const std::uint8_t> data);

}  // namespace volm::datatypes
