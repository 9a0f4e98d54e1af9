#include "volm/values/method.h"
#include "volm/values/string.h"

namespace volm::values {

// No builtin methods yet: the table's entries are added here.
const MethodTable& StringMethods() { return EmptyMethodTable(); }

}  // namespace volm::values
