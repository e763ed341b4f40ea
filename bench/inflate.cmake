# Our Deflate and Deflate64 decoder against zlib and libdeflate on the same mixed corpus.
find_package(ZLIB REQUIRED)
find_library(QARN_LIBDEFLATE deflate REQUIRED)
qarn_add_bench(inflate SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/inflate_bench.cpp
  LIBS questral_archives ZLIB::ZLIB ${QARN_LIBDEFLATE})
