# cmake -DCASE=DIR -DWORK=DIR -P apply_diff_case.cmake: one case of the table
# in apply_diff/ for the diff applier of the native build
# (cmake/apply_diff.cmake). A case is a lesson's files (lesson/), a diff
# (change.diff), and either the files it makes of them (expected/) or what
# the applier says of it (error.txt); web/tests/apply-diff.test.mjs holds the
# site's applier to the same table.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/apply_diff.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${CASE}/lesson/ DESTINATION ${WORK})
lessons_apply_diff(${CASE}/change.diff ${WORK} LABEL change.diff ERROR_VARIABLE said)

if(EXISTS ${CASE}/error.txt)
  file(READ ${CASE}/error.txt expected)
  string(REGEX REPLACE "\n$" "" expected "${expected}")
  if(NOT said STREQUAL expected)
    message(FATAL_ERROR "The applier says\n  ${said}\nnot\n  ${expected}")
  endif()
  return()
endif()
if(NOT said STREQUAL "")
  message(FATAL_ERROR "The applier refuses the diff: ${said}")
endif()
file(GLOB made RELATIVE ${WORK} ${WORK}/*)
file(GLOB wanted RELATIVE ${CASE}/expected ${CASE}/expected/*)
list(SORT made)
list(SORT wanted)
if(NOT made STREQUAL wanted)
  message(FATAL_ERROR "The applier makes the files ${made}, not ${wanted}")
endif()
foreach(name IN LISTS wanted)
  file(READ ${WORK}/${name} text)
  file(READ ${CASE}/expected/${name} wanted_text)
  if(NOT text STREQUAL wanted_text)
    message(FATAL_ERROR "The applier makes ${name}\n${text}\nnot\n${wanted_text}")
  endif()
endforeach()
