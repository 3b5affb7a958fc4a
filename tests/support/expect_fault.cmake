# Runs one faulty program of tests/faults and holds it to what a console
# shows for it: with REPORT, it must fail (a non-zero exit status) and its
# output must match REPORT (the sanitizer's report, or std::terminate's);
# with OUTPUT, it must succeed and print OUTPUT; with CLEAN, it must succeed
# and write nothing to standard error (where a sanitizer reports). The faults
# are held with the C++ library's checked mode on (tests/CMakeLists.txt), as a
# careful console build has it.
#
#   cmake -DPROGRAM=path (-DREPORT=regex | -DOUTPUT=text | -DCLEAN=1) -P expect_fault.cmake
execute_process(
  COMMAND "${PROGRAM}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  INPUT_FILE /dev/null
  TIMEOUT 60
)
if(CLEAN)
  if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "expected exit 0 and nothing on standard error, got ${status}:\n${errors}")
  endif()
  return()
endif()
if(DEFINED OUTPUT)
  string(STRIP "${output}" output)
  if(NOT status EQUAL 0 OR NOT output STREQUAL OUTPUT)
    message(FATAL_ERROR "expected exit 0 and \"${OUTPUT}\", got ${status} and \"${output}\"\n${errors}")
  endif()
  return()
endif()
if(status EQUAL 0)
  message(FATAL_ERROR "the program succeeded, and a fault was expected: ${REPORT}\n${output}${errors}")
endif()
# The report, or how it ended ("exit: 134", or CMake's "exit: Subprocess
# aborted" for a signal).
string(REGEX MATCH "${REPORT}" found "${output}${errors}\nexit: ${status}")
if(found STREQUAL "")
  message(FATAL_ERROR "exit ${status}, and no \"${REPORT}\" in what it wrote:\n${output}${errors}")
endif()
