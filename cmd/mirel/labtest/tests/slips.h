#pragma once
// Why an expectation fails that reads in two ways only because of how a
// name in it is written: no blank after its colon, or another white space
// than the lab's one blank before it.
#include <string>

namespace mirel::labtest {

inline std::string unblanked(const std::string& name, const std::string& value) {
  return "the expectation reads in more than one way: " + name + value + " lacks the blank the lab prints after " +
         name + " (write " + name + " " + value + ")";
}

inline std::string after_blank(const std::string& name, const std::string& space) {
  return "the expectation reads in more than one way: " + name + " follows " + space +
         " where the lab prints one blank";
}

}  // namespace mirel::labtest
