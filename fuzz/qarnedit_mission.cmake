qarn_add_fuzzer(qarnedit_mission SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/qarnedit_mission_fuzz.cpp LIBS qarnedit_mission)
