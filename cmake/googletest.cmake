# GoogleTest for the tests, from the first place that has it:
#   1. the system's installed package (Debian: libgtest-dev, Homebrew, vcpkg);
#   2. a GoogleTest source tree on this machine (LESSONS_GOOGLETEST_SOURCE_DIR,
#      by default Debian's /usr/src/googletest from the googletest package);
#   3. the pinned release below, downloaded once and checked against its hash.
# When none of them works (an offline machine), the programs still build and
# LESSONS_HAVE_GOOGLETEST is OFF: the tests are off, and a message says how
# to get GoogleTest.

set(LESSONS_GOOGLETEST_VERSION 1.14.0)
set(LESSONS_GOOGLETEST_URL
  "https://github.com/google/googletest/archive/refs/tags/v${LESSONS_GOOGLETEST_VERSION}.tar.gz"
  CACHE STRING "Where the pinned GoogleTest release is downloaded from")
set(LESSONS_GOOGLETEST_SHA256
  8ad598c73ad796e0d8280b082cebd82a630d73e73cd3c70057938a6501bba5d7)

set(default_source_dir "")
if(EXISTS /usr/src/googletest/CMakeLists.txt)
  set(default_source_dir /usr/src/googletest)
endif()
set(LESSONS_GOOGLETEST_SOURCE_DIR "${default_source_dir}"
  CACHE PATH "A GoogleTest source tree to build the tests with (empty: none)")

set(LESSONS_HAVE_GOOGLETEST OFF)

# 1. Installed.
find_package(GTest QUIET)
if(GTest_FOUND)
  set(LESSONS_HAVE_GOOGLETEST ON)
  message(STATUS "GoogleTest: the system's (${GTest_DIR})")
  return()
endif()

include(FetchContent)

# Built as part of this project: with the shared runtime on MSVC, as our
# programs use, and not installed with them.
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)

# 2. A source tree on this machine.
if(LESSONS_GOOGLETEST_SOURCE_DIR AND EXISTS "${LESSONS_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
  FetchContent_Declare(googletest
    SOURCE_DIR "${LESSONS_GOOGLETEST_SOURCE_DIR}"
  )
  FetchContent_MakeAvailable(googletest)
  set(LESSONS_HAVE_GOOGLETEST ON)
  message(STATUS "GoogleTest: built from ${LESSONS_GOOGLETEST_SOURCE_DIR}")
  return()
endif()

# 3. The pinned release. A failed download is not an error: the tests are
# then off, and the programs build all the same.
set(archive "${CMAKE_BINARY_DIR}/_deps/googletest-${LESSONS_GOOGLETEST_VERSION}.tar.gz")
set(archive_ok OFF)
if(EXISTS "${archive}")
  file(SHA256 "${archive}" archive_hash)
  if(archive_hash STREQUAL LESSONS_GOOGLETEST_SHA256)
    set(archive_ok ON)
  endif()
endif()
if(NOT archive_ok)
  message(STATUS "GoogleTest: downloading ${LESSONS_GOOGLETEST_URL}")
  file(DOWNLOAD "${LESSONS_GOOGLETEST_URL}" "${archive}.part"
    TIMEOUT 60
    STATUS download_status
  )
  list(GET download_status 0 download_code)
  if(download_code EQUAL 0)
    file(SHA256 "${archive}.part" archive_hash)
    if(archive_hash STREQUAL LESSONS_GOOGLETEST_SHA256)
      file(RENAME "${archive}.part" "${archive}")
      set(archive_ok ON)
    else()
      message(WARNING "GoogleTest: the download's SHA-256 is ${archive_hash}, "
        "not ${LESSONS_GOOGLETEST_SHA256}; it is not used.")
    endif()
  else()
    list(GET download_status 1 download_error)
    message(STATUS "GoogleTest: download failed (${download_error})")
  endif()
  file(REMOVE "${archive}.part")
endif()

if(archive_ok)
  FetchContent_Declare(googletest
    URL "${archive}"
    URL_HASH SHA256=${LESSONS_GOOGLETEST_SHA256}
  )
  FetchContent_MakeAvailable(googletest)
  set(LESSONS_HAVE_GOOGLETEST ON)
  message(STATUS "GoogleTest: release ${LESSONS_GOOGLETEST_VERSION}, downloaded")
  return()
endif()

set(LESSONS_GOOGLETEST_MISSING
  "The tests are off: GoogleTest was neither found nor downloaded. The nineteen programs build and run without it. To run the tests, install GoogleTest and configure again: Debian or Ubuntu: sudo apt-get install libgtest-dev; macOS: brew install googletest; Windows: vcpkg install gtest, then pass -DCMAKE_TOOLCHAIN_FILE=<vcpkg>/scripts/buildsystems/vcpkg.cmake. Or connect to the network and configure again, and GoogleTest ${LESSONS_GOOGLETEST_VERSION} is downloaded.")
message(WARNING "${LESSONS_GOOGLETEST_MISSING}")
