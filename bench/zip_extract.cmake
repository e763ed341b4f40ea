# Extraction of a zip of many small files: ours and `questral -pack ... /z` against unzip.
qarn_add_bench(zip_extract SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zip_extract_bench.cpp
  LIBS questral_archives)
target_compile_definitions(bench_zip_extract PRIVATE QUESTRAL_PROGRAM="$<TARGET_FILE:questral>")
add_dependencies(bench_zip_extract questral)
