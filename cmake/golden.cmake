# add_golden_test(<name> DIR <folder> INPUT <ext> EXPECTED <ext>
#                 PROGRAM <target> [ARGS args...])
#   One CTest (label "golden") that runs the program on every <ext> input of
#   the folder, with the input's path after ARGS, and compares its standard
#   output with the expected file beside the input (same name, EXPECTED
#   extension), printing a diff on mismatch. scripts/update-golden.sh
#   rewrites the expected files from the current outputs.
add_custom_target(golden_programs)
function(add_golden_test name)
  cmake_parse_arguments(G "" "DIR;INPUT;EXPECTED;PROGRAM" "ARGS" ${ARGN})
  add_test(NAME ${name}
           COMMAND bash "${CMAKE_SOURCE_DIR}/scripts/golden.sh" "${G_DIR}" "${G_INPUT}" "${G_EXPECTED}"
                   "$<TARGET_FILE:${G_PROGRAM}>" ${G_ARGS})
  set_tests_properties(${name} PROPERTIES LABELS golden)
  add_dependencies(golden_programs ${G_PROGRAM})
endfunction()

if(BUILD_TESTS)
  add_test(NAME golden.runner COMMAND bash "${CMAKE_SOURCE_DIR}/scripts/tests/golden_test.sh")
endif()
