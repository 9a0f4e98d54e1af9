#pragma once
// Error data as the lab's VM writes it for a failed call: a pack of class,
// error, trace (null when absent) and the revert flag.
#include <optional>
#include <string_view>
#include <vector>

#include "support/hostvalue.h"
#include "zuna/encoder.h"

namespace mirel::labtest {

// builtin.CallError "boom" without a trace, as the lab prints it.
inline constexpr std::string_view kCallErrorHex = "0e7f069602d002d1026275696c74696e2e43616c6c4572726f72626f6f6d";

inline support::Bytes error_data(std::string_view cls, std::string_view error,
                                 const std::optional<std::vector<std::string_view>>& trace, bool revert = false) {
  zuna::Zunarizer fields;
  fields.ZunarizeString(cls);
  fields.ZunarizeString(error);
  if (trace) {
    zuna::Zunarizer t;
    for (std::string_view entry : *trace) t.ZunarizeString(entry);
    fields.ZunarizePacked(t);
  } else {
    fields.ZunarizeNull();
  }
  fields.ZunarizeBool(revert);
  zuna::Zunarizer top;
  top.ZunarizePacked(fields);
  return top.Bytes();
}

}  // namespace mirel::labtest
