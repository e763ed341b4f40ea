qarn_add_fuzzer(map_exchange SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/map_exchange_fuzz.cpp
  LIBS questral_exchange)
