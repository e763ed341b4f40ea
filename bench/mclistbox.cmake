qarn_add_bench(mclistbox SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mclistbox_bench.cpp LIBS questral_ui)
