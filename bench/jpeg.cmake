find_package(JPEG REQUIRED)  # libjpeg-turbo is the reference, here only
qarn_add_bench(jpeg SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/jpeg_bench.cpp LIBS qarnedit_engine JPEG::JPEG)
