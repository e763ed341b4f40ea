# Finds every road by which Qt reaches a library: its link libraries and link options, and theirs
# in turn, whether linked publicly, privately or only under a condition, down to a Qt target or a
# Qt library file. A private link counts too: a shared library that links Qt privately still
# loads it into every program that loads the library.

# The names a link item may hide behind generator expressions: "$<LINK_ONLY:Qt6::Core>" and
# "$<$<CONFIG:Debug>:Qt6::Core>" both name Qt6::Core. Taking every name, the condition's words
# among them, errs on the side of looking at too much.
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

# True when the name is a Qt target (Qt6::Core, Qt::Widgets, Qt6Keychain::Qt6Keychain) or a Qt
# library given by file or by -l.
function(_qarn_is_qt name out)
  get_filename_component(base "${name}" NAME)
  if(name MATCHES "^Qt[0-9]*[A-Za-z]*::" OR name MATCHES "^-l[Qq]t[0-9]" OR base MATCHES
                                                                            "^lib[Qq]t[0-9]")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The names a target links, and for an imported one the files it stands for.
function(_qarn_linked_names target out)
  set(names "")
  set(properties LINK_LIBRARIES INTERFACE_LINK_LIBRARIES LINK_OPTIONS INTERFACE_LINK_OPTIONS
                 IMPORTED_LOCATION)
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

# Writes a script for tests/NoQtCheck.cmake: `qt_roads`, one "a -> b -> Qt6::Core" for each Qt
# library that reaches one of the targets (the shortest road); `missing_libraries`, the targets
# named that no longer exist, so that a renamed library does not drop out of the check unseen;
# and for each target the include folders its sources are compiled with, as CMake itself works
# them out (usage requirements and generator expressions included), beside Qt's own.
function(qarn_write_qt_roads file)
  set(roads "")
  set(missing "")
  set(script "")
  foreach(target IN LISTS ARGN)
    if(NOT TARGET ${target})
      list(APPEND missing ${target})
      continue()
    endif()
    set(queue ${target})
    set(seen ${target})
    set(road_${target} ${target})
    while(queue)
      list(POP_FRONT queue current)
      _qarn_linked_names(${current} names)
      foreach(name IN LISTS names)
        if(name IN_LIST seen)
          continue()
        endif()
        list(APPEND seen "${name}")
        set(road "${road_${current}} -> ${name}")
        _qarn_is_qt("${name}" qt)
        if(qt)
          list(APPEND roads "${road}")
        elseif(TARGET ${name})
          set(road_${name} "${road}")
          list(APPEND queue "${name}")
        endif()
      endforeach()
    endwhile()
    string(APPEND script
           "set(\"includes_${target}\" \"$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>\")\n")
  endforeach()
  string(REPLACE "\"" "\\\"" roads "${roads}")
  file(GENERATE OUTPUT "${file}"
       CONTENT "set(qt_roads \"${roads}\")\nset(missing_libraries \"${missing}\")\nset(qt_headers \"${QT6_INSTALL_PREFIX}/${QT6_INSTALL_HEADERS}\")\nset(logic_libraries \"${ARGN}\")\n${script}")
endfunction()
