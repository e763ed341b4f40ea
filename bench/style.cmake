# The plain QJSEngine the style host's JScript is measured against.
find_package(Qt6 6.4 REQUIRED COMPONENTS Qml)
qarn_add_bench(style SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/style_bench.cpp
  LIBS questral_style Qt6::Qml)
add_dependencies(bench_style demo_styles)
target_compile_definitions(bench_style PRIVATE QARN_STYLES_DIR="${PROJECT_BINARY_DIR}/styles")
