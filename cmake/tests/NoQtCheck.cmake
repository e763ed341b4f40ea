# Fails when a source of a library meant to build without Qt includes a Qt header: those
# libraries are what the fuzzers, mission_tool and the benchmarks link, and the layering
# keeps every message and widget above them.
# cmake -DROOT=<source dir> -P NoQtCheck.cmake
set(qt_free_modules platform platform/fakes questral/archives questral/core qarnedit/engine qarnedit/mission
    qarnedit/view qarnedit/commands)
set(found "")
foreach(module ${qt_free_modules})
  # Only the folder itself: platform/qt holds the Qt implementations, and tests use Qt freely.
  file(GLOB sources "${ROOT}/${module}/*.h" "${ROOT}/${module}/*.cpp")
  foreach(source ${sources})
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z]*|qt[a-z]*)[/>\".]")
    foreach(line ${includes})
      file(RELATIVE_PATH rel "${ROOT}" "${source}")
      string(APPEND found "  ${rel}: ${line}\n")
    endforeach()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "Qt in a library that must build without it:\n${found}")
endif()
