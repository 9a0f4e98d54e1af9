# add_module(<name> [SOURCES files...] [DEPS targets...])
#   One library per folder. Sources default to every .cpp beside the
#   CMakeLists.txt; a folder with only headers becomes an INTERFACE library.
#   Tests in tests/*.cpp form one GoogleTest binary, <name>_tests, registered
#   with CTest.
#   The tests of a module with dependencies reuse the precompiled headers of
#   pch.cmake: the dependencies bring the macros of fmt, spdlog and Boost that
#   those were made with (a module without any, like unicode, has none).
function(add_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;TEST_DEPS" ${ARGN})
  if(NOT M_SOURCES)
    file(GLOB M_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  endif()
  if(M_SOURCES)
    add_library(${name} STATIC ${M_SOURCES})
    target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${M_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE ${M_DEPS})
  endif()

  if(BUILD_TESTS)
    file(GLOB test_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
    if(test_sources)
      add_executable(${name}_tests ${test_sources})
      target_link_libraries(${name}_tests PRIVATE ${name} ${M_TEST_DEPS} GTest::gtest_main GTest::gmock)
      # Test code is compiled without optimisation (the code under test keeps
      # the build's level): it halves the build, which CI pays on two cores.
      target_compile_options(${name}_tests PRIVATE -O0)
      if(M_DEPS AND NOT BUILD_FUZZ)
        pch_reuse_later(${name}_tests)
      endif()
      target_compile_definitions(${name}_tests PRIVATE
        TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
      gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST
        WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
  endif()
endfunction()
