qarn_add_bench(exchange SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/exchange_bench.cpp
  LIBS questral_exchange questral_archives qarn_http_test_server qarn_fixtures Qt6::Core)
# Our downloads are timed as curl's are: a program of their own, started for each round.
add_executable(bench_exchange_fetch ${CMAKE_CURRENT_SOURCE_DIR}/exchange_fetch.cpp)
qarn_target_defaults(bench_exchange_fetch)
target_link_libraries(bench_exchange_fetch PRIVATE questral_exchange platform_qtnet Qt6::Core)
qarn_loads(bench_exchange_fetch QT Core CURL CRYPTO)
# "-pack" with a web address is timed as admins run it: the program itself, in a child.
add_dependencies(bench_exchange questral bench_exchange_fetch)
target_compile_definitions(bench_exchange PRIVATE QUESTRAL_PROGRAM="$<TARGET_FILE:questral>"
  BENCH_EXCHANGE_FETCH="$<TARGET_FILE:bench_exchange_fetch>")
