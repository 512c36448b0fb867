# The launcher itself: a GUI-subsystem PE32 that imports only system DLLs.
add_executable(bramblequill WIN32 ${CMAKE_CURRENT_LIST_DIR}/bramblequill_main.cpp ${CMAKE_CURRENT_LIST_DIR}/bramblequill.rc)
set_target_properties(bramblequill PROPERTIES OUTPUT_NAME bramblequill SUFFIX .exe)
target_link_libraries(bramblequill PRIVATE bq_win32_routes bq_win32 bq_core)
target_link_options(bramblequill PRIVATE -mwindows ${BQ_WIN_LINK_FLAGS})
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/bramblequill.rc PROPERTIES
  OBJECT_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/bramblequill.manifest;${CMAKE_SOURCE_DIR}/res/bramblequill.ico;${CMAKE_SOURCE_DIR}/res/placeholder.bmp;${CMAKE_SOURCE_DIR}/src/common/Version.h")

# The console tool: the settings window's rules on headless controls over real files.
add_executable(bqctl ${CMAKE_CURRENT_LIST_DIR}/Bqctl.cpp ${CMAKE_CURRENT_LIST_DIR}/bqctl_win32.cpp ${CMAKE_CURRENT_LIST_DIR}/bqctl.rc)
set_target_properties(bqctl PROPERTIES OUTPUT_NAME bqctl SUFFIX .exe)
target_link_libraries(bqctl PRIVATE bq_headless bq_win32 bq_core)
target_link_options(bqctl PRIVATE -municode ${BQ_WIN_LINK_FLAGS})
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/bqctl.rc PROPERTIES
  OBJECT_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/bramblequill.manifest")
