# Whole-process figures under Wine: start-up and memory against the minimal tray program
# (bare, and first looking up the same icons), a menu rebuild against asking the shell for
# the same icons and against itself after one change, a change in the settings window
# against the same change with no icon to look up, and the time a right click takes to
# show the menu.
set(BQ_BENCH_DIR ${CMAKE_CURRENT_LIST_DIR})
foreach(tool startbench iconbench popupbench)
  add_executable(${tool} ${BQ_BENCH_DIR}/${tool}.cpp)
  set_target_properties(${tool} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_options(${tool} PRIVATE -municode ${BQ_WIN_LINK_FLAGS})
  target_link_libraries(${tool} PRIVATE shell32 psapi user32)
endforeach()
foreach(tool menubench changebench)
  add_executable(${tool} ${BQ_BENCH_DIR}/${tool}.cpp)
  set_target_properties(${tool} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_link_options(${tool} PRIVATE -municode -mwindows ${BQ_WIN_LINK_FLAGS})
  target_link_libraries(${tool} PRIVATE bq_win32 bq_core)
endforeach()
