# End-to-end tests: each tests/e2e/test_*.py drives the Windows build (named by
# BQ_WINDOWS_BUILD_DIR) under Wine. They share one prefix, one wineserver and one
# desktop, so they never run at the same time (RESOURCE_LOCK).
find_package(Python3 REQUIRED COMPONENTS Interpreter)

file(GLOB BQ_E2E_TEST_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/test_*.py)
foreach(test_file ${BQ_E2E_TEST_FILES})
  get_filename_component(test_name ${test_file} NAME_WE)
  file(RELATIVE_PATH test_path ${CMAKE_SOURCE_DIR} ${test_file})
  add_test(NAME e2e.${test_name}
           COMMAND ${Python3_EXECUTABLE} -m unittest -v ${test_path}
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  # The first test of a fresh machine also creates the Wine prefix (about half a minute).
  set_tests_properties(e2e.${test_name} PROPERTIES
    ENVIRONMENT "BQ_WINDOWS_BUILD_DIR=${BQ_WINDOWS_BUILD_DIR};PYTHONDONTWRITEBYTECODE=1"
    TIMEOUT 900
    RESOURCE_LOCK bq_wine_desktop
    LABELS e2e)
endforeach()
