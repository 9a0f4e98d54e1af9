# add_golden_test(<name> DIR <folder> INPUT <ext> EXPECTED <ext>
#                 PROGRAM <target> [WRAPPER <script>] [ARGS args...])
#   One CTest (label "golden") that runs the program on every <ext> input of
#   the folder, with the input's path after ARGS, and compares its standard
#   output with the expected file beside the input (same name, EXPECTED
#   extension), printing a diff on mismatch. With WRAPPER the command is
#   `bash <script> <program's path> ARGS <input>`, for a program that needs
#   more than a path to read. scripts/update-golden.sh rewrites the expected
#   files from the current outputs.
add_custom_target(golden_programs)
function(add_golden_test name)
  cmake_parse_arguments(G "" "DIR;INPUT;EXPECTED;PROGRAM;WRAPPER" "ARGS" ${ARGN})
  set(command "$<TARGET_FILE:${G_PROGRAM}>")
  if(G_WRAPPER)
    set(command bash "${G_WRAPPER}" "${command}")
  endif()
  add_test(NAME ${name}
           COMMAND bash "${CMAKE_SOURCE_DIR}/scripts/golden.sh" "${G_DIR}" "${G_INPUT}" "${G_EXPECTED}" ${command}
                   ${G_ARGS})
  set_tests_properties(${name} PROPERTIES LABELS golden)
  add_dependencies(golden_programs ${G_PROGRAM})
endfunction()

if(BUILD_TESTS)
  add_test(NAME golden.runner COMMAND bash "${CMAKE_SOURCE_DIR}/scripts/tests/golden_test.sh")
endif()
