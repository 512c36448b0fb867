# Whole-process figures under Wine: start-up and memory against the minimal tray program,
# and the cost of a 31-entry menu rebuild against asking the shell for the same icons.
set(BQ_BENCH_DIR ${CMAKE_CURRENT_LIST_DIR})
foreach(tool startbench iconbench)
  add_executable(${tool} ${BQ_BENCH_DIR}/${tool}.cpp)
  set_target_properties(${tool} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_options(${tool} PRIVATE -municode ${BQ_WIN_LINK_FLAGS})
  target_link_libraries(${tool} PRIVATE shell32 psapi user32)
endforeach()
add_executable(menubench ${BQ_BENCH_DIR}/menubench.cpp)
set_target_properties(menubench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
target_link_options(menubench PRIVATE -municode -mwindows ${BQ_WIN_LINK_FLAGS})
target_link_libraries(menubench PRIVATE bq_win32 bq_core)
