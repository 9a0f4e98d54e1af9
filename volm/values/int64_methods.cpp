#include "volm/values/method.h"

namespace volm::values {

// No builtin methods yet: the table's entries are added here.
const MethodTable& U64Methods() { return EmptyMethodTable(); }

// No builtin methods yet: the table's entries are added here.
const MethodTable& I64Methods() { return EmptyMethodTable(); }

}  // namespace volm::values
