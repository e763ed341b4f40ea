qarn_add_fuzzer(maplist SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/maplist_fuzz.cpp LIBS questral_hosting)
