# 32-bit Windows build: the launcher and the test tools that run under Wine.
set(BQ_WIN_LINK_FLAGS -static -static-libgcc -static-libstdc++ -s)
add_compile_options(-ffunction-sections -fdata-sections)
add_link_options(-Wl,--gc-sections)
# The same sources give the same bytes wherever and whenever they are built: no time
# stamp in the PE header, and no folder of this machine in what the compiler keeps.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=src/ -ffile-prefix-map=${CMAKE_BINARY_DIR}/=build/)
add_link_options(-Wl,--no-insert-timestamp)
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0501)

file(GLOB BQ_WIN32_SOURCES CONFIGURE_DEPENDS src/platform/win32/*.cpp)
add_library(bq_win32 STATIC ${BQ_WIN32_SOURCES})
target_link_libraries(bq_win32 PUBLIC bq_core shell32 ole32 oleaut32 uuid comctl32 gdi32 user32)
# The C++ runtime's wide kernel32 calls, routed to the ANSI forms: objects, not an archive,
# so that the program's link takes them before kernel32's import library.
add_library(bq_win32_routes OBJECT src/platform/win32/routes/RuntimeRoutes.cpp)

include(src/app/app.cmake OPTIONAL)
include(tests/e2e/tools.cmake OPTIONAL)
include(bench/wine/bench.cmake OPTIONAL)
include(tests/win9x/win9x.cmake OPTIONAL)
