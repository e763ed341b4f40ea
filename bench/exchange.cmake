qarn_add_bench(exchange SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/exchange_bench.cpp
  LIBS questral_exchange platform_qt platform_qtnet qarn_http_test_server qarn_fixtures Qt6::Core)
# "-pack" with a web address is timed as admins run it: the program itself, in a child.
add_dependencies(bench_exchange questral)
target_compile_definitions(bench_exchange PRIVATE QUESTRAL_PROGRAM="$<TARGET_FILE:questral>")
