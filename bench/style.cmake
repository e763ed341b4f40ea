qarn_add_bench(style SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/style_bench.cpp
  LIBS questral_style)
add_dependencies(bench_style demo_styles)
target_compile_definitions(bench_style PRIVATE QARN_STYLES_DIR="${PROJECT_BINARY_DIR}/styles")
