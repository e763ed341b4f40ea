qarn_add_bench(mission SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mission_bench.cpp LIBS qarnedit_mission qarn_fixtures)
