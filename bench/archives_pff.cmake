find_package(ZLIB REQUIRED)
qarn_add_bench(archives_pff SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/archives_pff_bench.cpp
  LIBS questral_archives ZLIB::ZLIB)
