# The yardstick draws the same view with QPainter.
qarn_add_bench(renderer SOURCES renderer_bench.cpp LIBS qarnedit_view qarn_fixtures Qt6::Gui)
# The engine has a member named slots.
target_compile_definitions(bench_renderer PRIVATE QT_NO_KEYWORDS)
