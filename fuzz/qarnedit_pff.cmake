# The editor's engine code is where the parsing happens, so in fuzz builds it is instrumented
# too (coverage and sanitizers), not only the entry file.
if(QARN_FUZZ)
  foreach(lib platform qarnedit_engine qarnedit_mission)
    target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
  endforeach()
endif()
qarn_add_fuzzer(qarnedit_pff SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/qarnedit_pff_fuzz.cpp LIBS qarnedit_engine)
