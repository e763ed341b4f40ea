qarn_add_bench(model SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/model_bench.cpp LIBS qarnedit_mission qarn_fixtures)
