# Programs for the end-to-end tests, built with the Windows tree and run under Wine:
#   bqdrive.exe   drives other programs' windows from outside and prints JSON lines
#   bqprobe.dll   loaded by bqdrive into another process to read what only it can (menus, tips)
#   marker.exe    records how it was started, for launch tests
#   mintray.exe   a minimal tray program: a baseline (bare, or first looking up icons) and
#                 the harness's own test subject
#   msgbox.exe    shows one message box
#   form.exe      a window with a list, an edit field and buttons
#   menus.exe     a popup menu with every kind of item (bitmaps, submenu, states)
#   dragsource.exe  starts an OLE drag of files from a window of its own
#   scalecheck.exe  paints a picture at one half on the launcher's own picture boxes
#   planted.dll   a library planted beside a program under a system library's name; marks its loads
#   oldsystem.exe   runs the launcher's own code page and picture boxes where the system
#                   refuses what older systems refuse
#   twosizes.exe  marker.exe with an icon whose 16 and 32 pixel images differ in colour
# They land together in <build>/tools, where tests/e2e/harness.py looks for them.
set(BQ_E2E_TOOLS_DIR ${CMAKE_BINARY_DIR}/tools)
set(BQ_E2E_TOOLS_SRC ${CMAKE_CURRENT_LIST_DIR}/tools)

function(bq_e2e_tool name subsystem)
  add_executable(${name} ${ARGN})
  target_compile_options(${name} PRIVATE -municode)
  target_link_options(${name} PRIVATE -municode -m${subsystem} ${BQ_WIN_LINK_FLAGS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${BQ_E2E_TOOLS_DIR})
endfunction()

bq_e2e_tool(bqdrive console ${BQ_E2E_TOOLS_SRC}/bqdrive.cpp)
bq_e2e_tool(marker windows ${BQ_E2E_TOOLS_SRC}/marker.cpp)
bq_e2e_tool(mintray windows ${BQ_E2E_TOOLS_SRC}/mintray.cpp)
bq_e2e_tool(msgbox windows ${BQ_E2E_TOOLS_SRC}/msgbox.cpp)
bq_e2e_tool(form windows ${BQ_E2E_TOOLS_SRC}/form.cpp)
bq_e2e_tool(menus windows ${BQ_E2E_TOOLS_SRC}/menus.cpp)
target_link_libraries(bqdrive PRIVATE shell32 bq_win32)
target_link_libraries(mintray PRIVATE shell32)
target_link_libraries(msgbox PRIVATE shell32)
bq_e2e_tool(dragsource windows ${BQ_E2E_TOOLS_SRC}/dragsource.cpp)
target_link_libraries(dragsource PRIVATE ole32 shell32 uuid)
bq_e2e_tool(scalecheck windows ${BQ_E2E_TOOLS_SRC}/scalecheck.cpp)
target_link_libraries(scalecheck PRIVATE bq_win32)
bq_e2e_tool(oldsystem console ${BQ_E2E_TOOLS_SRC}/oldsystem.cpp)
target_link_libraries(oldsystem PRIVATE bq_win32)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/twosizes.ico
  COMMAND Python3::Interpreter ${BQ_E2E_TOOLS_SRC}/twosizes_ico.py ${CMAKE_CURRENT_BINARY_DIR}/twosizes.ico
  DEPENDS ${BQ_E2E_TOOLS_SRC}/twosizes_ico.py)
bq_e2e_tool(twosizes windows ${BQ_E2E_TOOLS_SRC}/marker.cpp ${BQ_E2E_TOOLS_SRC}/twosizes.rc)
set_source_files_properties(${BQ_E2E_TOOLS_SRC}/twosizes.rc PROPERTIES
  OBJECT_DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/twosizes.ico)
target_include_directories(twosizes PRIVATE ${CMAKE_CURRENT_BINARY_DIR})

add_library(bqprobe SHARED ${BQ_E2E_TOOLS_SRC}/bqprobe.cpp)
set_target_properties(bqprobe PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${BQ_E2E_TOOLS_DIR})
# --kill-at: bqdrive looks the export up by its plain name, without the @4.
target_link_options(bqprobe PRIVATE -Wl,--kill-at ${BQ_WIN_LINK_FLAGS})
add_dependencies(bqdrive bqprobe)

add_library(planted SHARED ${BQ_E2E_TOOLS_SRC}/planted.cpp)
set_target_properties(planted PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${BQ_E2E_TOOLS_DIR})
target_link_options(planted PRIVATE ${BQ_WIN_LINK_FLAGS})

add_custom_target(e2e_tools DEPENDS bqdrive bqprobe marker mintray msgbox form menus dragsource scalecheck oldsystem planted
                  twosizes)
