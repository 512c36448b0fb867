# The launcher itself: a GUI-subsystem PE32 that imports only system DLLs.
set(BQ_APP_MAIN ${CMAKE_CURRENT_LIST_DIR}/bramblequill_main.cpp)
if(NOT EXISTS ${BQ_APP_MAIN})
  # Until the program's own entry point is in the tree, a stand-in that only runs the backend.
  set(BQ_APP_MAIN ${CMAKE_CURRENT_LIST_DIR}/placeholder_main.cpp)
endif()

add_executable(bramblequill WIN32 ${BQ_APP_MAIN} ${CMAKE_CURRENT_LIST_DIR}/bramblequill.rc)
set_target_properties(bramblequill PROPERTIES OUTPUT_NAME bramblequill SUFFIX .exe)
target_link_libraries(bramblequill PRIVATE bq_win32 bq_core
  shell32 ole32 oleaut32 uuid comctl32 gdi32 user32)
target_link_options(bramblequill PRIVATE -mwindows ${BQ_WIN_LINK_FLAGS})
