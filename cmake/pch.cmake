# Precompiled headers for the tests. Boost.Multiprecision (through
# support/hostvalue.h), fmt and GoogleTest reach nearly every test file, and
# at -O0 parsing them again for each file was most of its compile time. They
# are compiled once per build instead, and every test binary reuses them.
# GCC takes a precompiled header only if it was made with the same options
# and macros as the file that uses it: one donor is made for the tests that
# compile with -pthread (RE2 asks for it), one for the others. The libraries
# keep plain includes: at -O2, g++ 12 reports false array-bounds hits inside
# libstdc++ when the headers come precompiled. Not in fuzz builds.
set(PCH_HEADERS
  <algorithm> <array> <cstddef> <cstdint> <expected> <functional> <map> <memory>
  <optional> <span> <string> <string_view> <utility> <variant> <vector>
  <boost/multiprecision/cpp_int.hpp> <fmt/format.h> <gtest/gtest.h>)

# Whether <target> or anything it links compiles with -pthread.
function(pch_uses_pthread target out)
  set(queue ${target})
  set(seen)
  while(queue)
    list(POP_FRONT queue t)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" t "${t}")
    if(NOT TARGET "${t}" OR "${t}" IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${t}")
    get_target_property(aliased "${t}" ALIASED_TARGET)
    if(aliased)
      list(APPEND queue "${aliased}")
      continue()
    endif()
    set(props INTERFACE_COMPILE_OPTIONS INTERFACE_LINK_LIBRARIES)
    if(t STREQUAL target)
      list(APPEND props COMPILE_OPTIONS LINK_LIBRARIES)
    endif()
    foreach(prop IN LISTS props)
      get_target_property(values "${t}" ${prop})
      if(NOT values)
        continue()
      endif()
      if(prop MATCHES "COMPILE_OPTIONS$" AND values MATCHES "-pthread")
        set(${out} TRUE PARENT_SCOPE)
        return()
      endif()
      if(prop MATCHES "LINK_LIBRARIES$")
        list(APPEND queue ${values})
      endif()
    endforeach()
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# pch_reuse(<test target>): the target reuses the matching donor's
# precompiled headers; the donor is made on first use.
function(pch_reuse target)
  pch_uses_pthread(${target} pthread)
  set(donor pch_tests)
  if(pthread)
    set(donor pch_tests_pthread)
  endif()
  if(NOT TARGET ${donor})
    file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/pch_donor.cpp" CONTENT "// donor of the precompiled headers\n")
    add_library(${donor} OBJECT "${CMAKE_BINARY_DIR}/pch_donor.cpp")
    target_link_libraries(${donor} PRIVATE fmt::fmt spdlog::spdlog_header_only Boost::headers GTest::gtest)
    target_compile_options(${donor} PRIVATE -O0)
    if(pthread)
      target_compile_options(${donor} PRIVATE -pthread)
    endif()
    target_precompile_headers(${donor} PRIVATE ${PCH_HEADERS})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${donor})
endfunction()

# pch_reuse_later(<test target>): pch_reuse once the whole tree is read, when
# everything the target links exists.
function(pch_reuse_later target)
  # A deferred call reads variables when it runs: pass the value now.
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL pch_reuse [[${target}]])")
endfunction()
