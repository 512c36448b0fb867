# End-to-end tests: each tests/e2e/test_*.py drives a Windows build under Wine. They run
# once for every build this machine can run (BQ_WINE_BUILDS, worked out by
# tests/e2e/builds.py): e2e32.* against the 32-bit build, e2e64.* against the 64-bit one.
# Each test takes one of the tree's Wine homes for its time (harness.WINE_HOMES, two: a
# home holds a prefix, a wineserver and an Xvfb), so two run at once and a third waits
# for a home to come free. Every build that was built gets its static checks
# (e2e32.static, e2e64.static), whether Wine can run it here or not.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(BQ_WINE_BUILDS "" CACHE STRING "The Windows builds to run under Wine: 32, 64 or 32;64")
file(GLOB BQ_E2E_TEST_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/test_*.py)

foreach(bits 32 64)
  if(bits STREQUAL 32)
    set(build_dir "${BQ_WINDOWS_BUILD_DIR}")
  else()
    set(build_dir "${BQ_WINDOWS64_BUILD_DIR}")
  endif()
  if(NOT build_dir)
    continue()
  endif()
  add_test(NAME e2e${bits}.static
           COMMAND ${Python3_EXECUTABLE} tests/e2e/static_check.py ${build_dir} ${bits}
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(e2e${bits}.static PROPERTIES LABELS "e2e;static")
  if(NOT bits IN_LIST BQ_WINE_BUILDS)
    continue()
  endif()
  foreach(test_file ${BQ_E2E_TEST_FILES})
    get_filename_component(test_name ${test_file} NAME_WE)
    file(RELATIVE_PATH test_path ${CMAKE_SOURCE_DIR} ${test_file})
    if(test_name STREQUAL "test_release")
      # It checks an unpacked release (BQ_E2E_PROGRAM_DIR), which only the release check
      # (scripts/check-package.sh) makes and runs it on: here it would have nothing to check.
      continue()
    endif()
    add_test(NAME e2e${bits}.${test_name}
             COMMAND ${Python3_EXECUTABLE} tests/e2e/run_tests.py ${test_path}
             WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
    # The first test of a fresh machine also creates the Wine prefix (about half a minute).
    set_tests_properties(e2e${bits}.${test_name} PROPERTIES
      ENVIRONMENT "BQ_WINDOWS_BUILD_DIR=${build_dir};BQ_SHARED_DIR=${CMAKE_SOURCE_DIR}/../shared;PYTHONDONTWRITEBYTECODE=1"
      TIMEOUT 900
      LABELS e2e)
  endforeach()
endforeach()
