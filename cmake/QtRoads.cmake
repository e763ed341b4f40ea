# What the checks of the build (BuildChecks.cmake) know of every library and program we build:
# where its file is, what it says it may load of Qt, libcurl and libcrypto (qarn_loads), and, for what may not
# load all of Qt, every road by which CMake would link a Qt library into it anyway. The targets are
# found by walking the build's folders, so a new library is checked without anyone listing it.

# The names a link item may hide behind generator expressions: "$<LINK_ONLY:Qt6::Core>" and
# "$<$<CONFIG:Debug>:Qt6::Core>" both name Qt6::Core; "-Wl,-lQt6Core" names -lQt6Core. Taking every
# name, the condition's words among them, errs on the side of looking at too much.
function(_qarn_link_names item out)
  string(REGEX REPLACE "\\$<|>|," ";" parts "${item}")
  set(names "")
  foreach(part IN LISTS parts)
    # "LINK_ONLY:Qt6::Core" and ":Qt6::Core": what follows the expression's single colon.
    string(REGEX REPLACE "^[A-Za-z_]*:([^:]|$)" "\\1" part "${part}")
    # "::@(directory)" marks where a link was added from, and names nothing.
    if(part STREQUAL "" OR part MATCHES "^::@")
      continue()
    endif()
    list(APPEND names "${part}")
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# The Qt module a link item or a library file names, "" when it names none: Qt6::Core,
# Qt::Core, Qt6Core (the plain library name), -lQt6Core and libQt6Core.so.6 (by file, anywhere)
# all name "Core"; Qt6Keychain::Qt6Keychain and libqt6keychain.so.1 name "Keychain".
function(qarn_qt_module name out)
  set(module "")
  get_filename_component(base "${name}" NAME)
  if(name MATCHES "^Qt[0-9]*::(.+)$")
    set(module "${CMAKE_MATCH_1}")
  elseif(base MATCHES "^(-l)?(lib)?[Qq][Tt][0-9]*([A-Za-z][A-Za-z0-9]*)")
    set(module "${CMAKE_MATCH_3}")
  endif()
  string(TOLOWER "${module}" module)
  set(${out} "${module}" PARENT_SCOPE)
endfunction()

# The names a target links, and for an imported one the files it stands for. What it hands on to
# the targets that link it (its INTERFACE_ links) counts for those, and for itself only when it
# is not the target being checked (`own`): a library may have its programs link what it does not.
function(_qarn_linked_names target own out)
  set(names "")
  set(properties LINK_LIBRARIES LINK_OPTIONS IMPORTED_LOCATION)
  if(NOT own)
    list(APPEND properties INTERFACE_LINK_LIBRARIES INTERFACE_LINK_OPTIONS)
  endif()
  get_target_property(configurations ${target} IMPORTED_CONFIGURATIONS)
  if(configurations)
    foreach(configuration IN LISTS configurations)
      list(APPEND properties IMPORTED_LOCATION_${configuration})
    endforeach()
  endif()
  foreach(property IN LISTS properties)
    get_target_property(items ${target} ${property})
    if(NOT items)
      continue()
    endif()
    foreach(item IN LISTS items)
      _qarn_link_names("${item}" found)
      list(APPEND names ${found})
    endforeach()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# Every road by which a Qt library that `target` may not load reaches it: its link libraries and
# link options, and theirs in turn, whether linked publicly, privately or only under a condition,
# down to a Qt target, name or file; one "a -> b -> Qt6::Core" for each (the shortest). A private
# link counts too: a shared library that links Qt privately still loads it into every program
# that loads the library.
function(_qarn_qt_roads target allowed out)
  set(roads "")
  set(queue ${target})
  set(seen ${target})
  set(road_${target} ${target})
  while(queue)
    list(POP_FRONT queue current)
    if(current STREQUAL target)
      _qarn_linked_names(${current} TRUE names)
    else()
      _qarn_linked_names(${current} FALSE names)
    endif()
    foreach(name IN LISTS names)
      if(name IN_LIST seen)
        continue()
      endif()
      list(APPEND seen "${name}")
      set(road "${road_${current}} -> ${name}")
      qarn_qt_module("${name}" module)
      if(module)
        if(NOT module IN_LIST allowed)
          list(APPEND roads "${road}")
        endif()
      elseif(TARGET ${name})
        set(road_${name} "${road}")
        list(APPEND queue "${name}")
      endif()
    endforeach()
  endwhile()
  set(${out} "${roads}" PARENT_SCOPE)
endfunction()

function(_qarn_targets_below dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    _qarn_targets_below("${subdir}" below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} "${targets}" PARENT_SCOPE)
endfunction()

# Writes the build's inventory for the checks' scripts (tests/NoQtCheck.cmake,
# tests/OneDefinitionCheck.cmake): `qarn_targets`, every library and program of ours; for each
# `<name>_type`, `<name>_file`, `<name>_qt` ("*", the modules it may load, or nothing),
# `<name>_curl`, `<name>_crypto`, `<name>_addin` (it stands for a user's add-in) and `<name>_qt_roads`; and
# `qt_headers`, the folder of Qt's headers.
function(qarn_write_build_inventory file)
  _qarn_targets_below("${PROJECT_SOURCE_DIR}" all)
  set(script "set(qt_headers \"${QT6_INSTALL_PREFIX}/${QT6_INSTALL_HEADERS}\")\n")
  set(names "")
  foreach(target IN LISTS all)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)$")
      continue()
    endif()
    list(APPEND names ${target})
    get_target_property(qt ${target} QARN_LOADS_QT)
    get_target_property(curl ${target} QARN_LOADS_CURL)
    get_target_property(crypto ${target} QARN_LOADS_CRYPTO)
    get_target_property(addin ${target} QARN_ADDIN)
    foreach(value qt curl crypto addin)
      if(NOT ${value})
        set(${value} "")
      endif()
    endforeach()
    set(roads "")
    if(NOT qt STREQUAL "*")
      string(TOLOWER "${qt}" allowed)
      _qarn_qt_roads(${target} "${allowed}" roads)
    endif()
    string(REPLACE "\"" "\\\"" roads "${roads}")
    string(APPEND script "set(\"${target}_type\" ${type})\n"
                         "set(\"${target}_file\" \"$<TARGET_FILE:${target}>\")\n"
                         "set(\"${target}_qt\" \"${qt}\")\n"
                         "set(\"${target}_curl\" \"${curl}\")\n"
                         "set(\"${target}_crypto\" \"${crypto}\")\n"
                         "set(\"${target}_addin\" \"${addin}\")\n"
                         "set(\"${target}_qt_roads\" \"${roads}\")\n")
  endforeach()
  string(APPEND script "set(qarn_targets \"${names}\")\n")
  file(GENERATE OUTPUT "${file}" CONTENT "${script}")
endfunction()

# For the checks' scripts: `target`'s built file in `file`, or "" with a line added to `found`
# when it is not there.
macro(qarn_built_file target file)
  set(${file} "${${target}_file}")
  if(NOT EXISTS "${${file}}")
    string(APPEND found "  ${target} is not built (${${file}}): build before testing\n")
    set(${file} "")
  endif()
endmacro()
