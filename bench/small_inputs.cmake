# Many small real .gz files through our Deflate decoder against libdeflate, and CRC-32 of short
# pieces against libdeflate's, taking turns in each round.
find_library(QARN_LIBDEFLATE_SMALL deflate REQUIRED)
qarn_add_bench(small_inputs SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/small_inputs_bench.cpp
  LIBS questral_archives ${QARN_LIBDEFLATE_SMALL})
