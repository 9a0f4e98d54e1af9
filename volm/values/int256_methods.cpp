#include "volm/values/method.h"
#include "volm/values/int256.h"

namespace volm::values {

// No builtin methods yet: the table's entries are added here.
const MethodTable& U256Methods() { return EmptyMethodTable(); }

// No builtin methods yet: the table's entries are added here.
const MethodTable& I256Methods() { return EmptyMethodTable(); }

}  // namespace volm::values
