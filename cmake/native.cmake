# Native (Linux) build: unit tests against the headless backend.
if(BQ_FUZZ)
  include(tests/fuzz/fuzz.cmake)
  return()
endif()

enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)

file(GLOB BQ_UNIT_TESTS CONFIGURE_DEPENDS tests/unit/*.cpp)
add_executable(bq_unit_tests ${BQ_UNIT_TESTS})
target_link_libraries(bq_unit_tests PRIVATE bq_headless GTest::gtest GTest::gtest_main)
# bqctl's commands, run on the headless file systems.
target_sources(bq_unit_tests PRIVATE src/app/Bqctl.cpp)
# The fuzz targets' checks, without their libFuzzer entry, replay the corpus.
file(GLOB BQ_FUZZ_CHECKS CONFIGURE_DEPENDS tests/fuzz/fuzz_*.cpp)
target_sources(bq_unit_tests PRIVATE ${BQ_FUZZ_CHECKS})
target_include_directories(bq_unit_tests PRIVATE tests/fuzz)
target_compile_definitions(bq_unit_tests PRIVATE BQ_FUZZ_NO_ENTRY)
target_compile_definitions(bq_unit_tests PRIVATE
  BQ_SOURCE_DIR="${CMAKE_SOURCE_DIR}" BQ_SHARED_DIR="${CMAKE_SOURCE_DIR}/../shared")
# Saves the settings file in a loop until killed, for the kill test.
add_executable(bq_save_loop tests/helpers/save_loop.cpp)
target_link_libraries(bq_save_loop PRIVATE bq_headless)
target_include_directories(bq_save_loop PRIVATE tests/helpers)
target_include_directories(bq_unit_tests PRIVATE tests/helpers)
target_compile_definitions(bq_unit_tests PRIVATE BQ_SAVE_LOOP="$<TARGET_FILE:bq_save_loop>")
add_dependencies(bq_unit_tests bq_save_loop)

gtest_discover_tests(bq_unit_tests DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)

# End-to-end tests drive the Windows builds under Wine; they are registered when the
# Windows build folders are named (the test script does this).
set(BQ_WINDOWS_BUILD_DIR "" CACHE PATH "Folder of the 32-bit Windows build, for the end-to-end tests")
set(BQ_WINDOWS64_BUILD_DIR "" CACHE PATH "Folder of the 64-bit Windows build, for the end-to-end tests")
if(BQ_WINDOWS_BUILD_DIR OR BQ_WINDOWS64_BUILD_DIR)
  include(tests/e2e/e2e.cmake OPTIONAL)
endif()
if(BQ_WINDOWS_BUILD_DIR)
  # Whether the 32-bit build can load on Windows 98, read from its import table.
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME win9x.imports
           COMMAND ${Python3_EXECUTABLE} tests/e2e/run_tests.py tests/win9x/test_check_imports.py
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(win9x.imports PROPERTIES
    ENVIRONMENT "BQ_WINDOWS_BUILD_DIR=${BQ_WINDOWS_BUILD_DIR};PYTHONDONTWRITEBYTECODE=1" TIMEOUT 120)
endif()

# The console tool, on the host's real files.
add_executable(bqctl src/app/Bqctl.cpp src/app/bqctl_native.cpp)
target_link_libraries(bqctl PRIVATE bq_headless)
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME bqctl.commands
    COMMAND ${Python3_EXECUTABLE} tests/e2e/run_tests.py tests/ctl/test_bqctl.py
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(bqctl.commands PROPERTIES
    ENVIRONMENT "BQCTL=$<TARGET_FILE:bqctl>;BQ_SHARED_DIR=${CMAKE_SOURCE_DIR}/../shared" TIMEOUT 300)
endif()

# The core's cost to read the settings file and plan the menu (see BENCHMARKS.md).
find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(bq_bench bench/MenuBench.cpp)
  target_link_libraries(bq_bench PRIVATE bq_headless benchmark::benchmark)
endif()
