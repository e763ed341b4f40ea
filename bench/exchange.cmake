qarn_add_bench(exchange SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/exchange_bench.cpp
  LIBS questral_exchange platform_qt qarn_http_test_server Qt6::Core)
