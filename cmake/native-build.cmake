# cmake -D SOURCE_DIR=... -D BINARY_DIR=... -P native-build.cmake: the native
# build of the default preset, configured first if it never was, then brought
# up to date. The web build runs it, for the browser tests' comparisons.
if(NOT EXISTS "${BINARY_DIR}/CMakeCache.txt")
  execute_process(
    COMMAND ${CMAKE_COMMAND} --preset default
    WORKING_DIRECTORY "${SOURCE_DIR}"
    COMMAND_ERROR_IS_FATAL ANY
  )
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} --build "${BINARY_DIR}"
  COMMAND_ERROR_IS_FATAL ANY
)
