#include "volm/values/bytes.h"
#include "volm/values/method.h"

namespace volm::values {

// No builtin methods yet: the table's entries are added here.
const MethodTable& BytesMethods() { return EmptyMethodTable(); }

}  // namespace volm::values
