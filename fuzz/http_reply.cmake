qarn_add_fuzzer(http_reply SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/http_reply_fuzz.cpp LIBS platform)
