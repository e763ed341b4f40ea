qarn_add_bench(renderer SOURCES renderer_bench.cpp LIBS qarnedit_view qarn_fixtures)
