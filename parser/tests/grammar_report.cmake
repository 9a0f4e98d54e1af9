# Runs Bison over the grammar and reads its report: the automaton must have no
# conflict and exactly EXPECTED_STATES states (the LALR(1) states plus Bison's
# end state). Called by CTest with BISON, GRAMMAR, WORK_DIR, EXPECTED_STATES.
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(
  COMMAND "${BISON}" --report=state "--report-file=${WORK_DIR}/grammar.output"
          -o "${WORK_DIR}/grammar.cpp" "${GRAMMAR}"
  RESULT_VARIABLE status
  ERROR_VARIABLE diagnostics)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "bison failed (${status}):\n${diagnostics}")
endif()
if(diagnostics MATCHES "conflict")
  message(FATAL_ERROR "bison reports conflicts:\n${diagnostics}")
endif()

# Read as one text: the report's brackets would upset a CMake list of lines.
file(READ "${WORK_DIR}/grammar.output" report)
if(report MATCHES "conflict")
  message(FATAL_ERROR "the report mentions a conflict")
endif()
string(REGEX MATCHALL "\nState [0-9]+\n" headers "${report}")
list(LENGTH headers states)
if(NOT states EQUAL EXPECTED_STATES)
  message(FATAL_ERROR "expected ${EXPECTED_STATES} states, the report has ${states}")
endif()
message(STATUS "grammar: ${states} states, no conflict")
