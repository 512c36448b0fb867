# The program that the 9x import check must refuse (tests/win9x/test_check_imports.py).
add_executable(nt_only ${CMAKE_CURRENT_LIST_DIR}/nt_only.cpp)
target_link_options(nt_only PRIVATE ${BQ_WIN_LINK_FLAGS})
set_target_properties(nt_only PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/win9x)
