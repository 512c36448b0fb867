# Smoke program of the Win32 backend (not part of the launcher): run it under Wine or
# Windows and read smoke.log beside it.
add_executable(bq_win32_smoke WIN32
  ${CMAKE_CURRENT_LIST_DIR}/smoke_main.cpp ${CMAKE_CURRENT_LIST_DIR}/smoke.rc)
target_link_libraries(bq_win32_smoke PRIVATE bq_win32 bq_core
  shell32 ole32 oleaut32 uuid comctl32 gdi32 user32)
target_link_options(bq_win32_smoke PRIVATE -mwindows ${BQ_WIN_LINK_FLAGS})
