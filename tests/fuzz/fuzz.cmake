# libFuzzer targets (clang only), in a build folder of their own: see tests/fuzz/README.md.
# Each target runs as a test for BQ_FUZZ_SECONDS, starting from its seed corpus in the
# tree; what it learns goes to the build folder, never into the tree.
set(BQ_FUZZ_SECONDS 15 CACHE STRING "Seconds each fuzz target runs as a test")
set(BQ_FUZZ_TARGETS resident_read settings_window drop_shortcut menu_entry)

enable_testing()
foreach(target IN LISTS BQ_FUZZ_TARGETS)
  add_executable(fuzz_${target} tests/fuzz/fuzz_${target}.cpp)
  target_link_libraries(fuzz_${target} PRIVATE bq_headless)
  target_include_directories(fuzz_${target} PRIVATE tests/fuzz)
  target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
  add_test(NAME fuzz.${target}
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/fuzz/run.sh $<TARGET_FILE:fuzz_${target}> ${BQ_FUZZ_SECONDS}
            ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${target} ${CMAKE_BINARY_DIR}/fuzz-work/${target})
  math(EXPR limit "${BQ_FUZZ_SECONDS} + 120")
  set_tests_properties(fuzz.${target} PROPERTIES TIMEOUT ${limit} LABELS fuzz)
endforeach()
