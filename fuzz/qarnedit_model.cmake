qarn_add_fuzzer(qarnedit_model SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/qarnedit_model_fuzz.cpp LIBS qarnedit_mission)
