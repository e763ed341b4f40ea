# The install step: `cmake --install <build folder> --prefix <prefix>` puts every program of ours
# into <prefix>/bin with its desktop entry, its icon and the MIME package of the file types it
# opens, in the places the desktop looks for them under <prefix>/share.

include(GNUInstallDirs)

# Desktops that draw no SVG, or want a crisp small icon, look for these sizes in hicolor.
set(QARN_ICON_SIZES 16 22 24 32 48 64 128 256)
find_program(QARN_RSVG_CONVERT rsvg-convert)
if(NOT QARN_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert is needed to draw the icons: install librsvg2-bin "
                      "(scripts/deps.sh installs everything the build needs)")
endif()

# qarn_install_icon(icon.svg name context)
# Installs the SVG as <name>.svg into hicolor's scalable/<context> folder and, drawn at build
# time, a PNG of every fixed size beside it (<size>x<size>/<context>/<name>.png).
function(qarn_install_icon svg name context)
  get_filename_component(svg "${svg}" ABSOLUTE)
  install(FILES "${svg}" RENAME "${name}.svg"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/${context}")
  set(pngs "")
  foreach(size IN LISTS QARN_ICON_SIZES)
    set(png "${CMAKE_CURRENT_BINARY_DIR}/icons/${size}/${name}.png")
    add_custom_command(OUTPUT "${png}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_CURRENT_BINARY_DIR}/icons/${size}"
      COMMAND "${QARN_RSVG_CONVERT}" -w ${size} -h ${size} -o "${png}" "${svg}"
      DEPENDS "${svg}" VERBATIM)
    list(APPEND pngs "${png}")
    install(FILES "${png}"
      DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/${context}")
  endforeach()
  add_custom_target(icons_${name} ALL DEPENDS ${pngs})
endfunction()

# qarn_install_program(target [DESKTOP entry.desktop] [ICON icon.svg] [MIME package.xml]
#                      [MIME_ICONS <mime-type-icon>.svg...] [MAN page.1])
# One line in a program's own CMakeLists. The icon is installed under the program's name, the
# icons of the package's file types under their own file names (the MIME type with "/" as "-"),
# the desktop entry, the MIME package and the manual page (its @VERSION@ filled in) under their
# own file names.
function(qarn_install_program target)
  cmake_parse_arguments(ARG "" "DESKTOP;ICON;MIME;MAN" "MIME_ICONS" ${ARGN})
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(ARG_MAN)
    get_filename_component(page "${ARG_MAN}" NAME)
    set(VERSION "${PROJECT_VERSION}")
    configure_file("${ARG_MAN}" "${CMAKE_CURRENT_BINARY_DIR}/${page}" @ONLY)
    install(FILES "${CMAKE_CURRENT_BINARY_DIR}/${page}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  endif()
  if(ARG_ICON)
    qarn_install_icon("${ARG_ICON}" ${target} apps)
  endif()
  foreach(icon IN LISTS ARG_MIME_ICONS)
    get_filename_component(name "${icon}" NAME_WE)
    qarn_install_icon("${icon}" ${name} mimetypes)
  endforeach()
  if(ARG_MIME)
    install(FILES "${ARG_MIME}" DESTINATION "${CMAKE_INSTALL_DATADIR}/mime/packages")
  endif()
  if(ARG_DESKTOP)
    get_filename_component(entry "${ARG_DESKTOP}" ABSOLUTE)
    # The entry is written at install time: its Exec line names the program where --prefix put it.
    install(CODE "
      set(QARN_ENTRY \"${entry}\")
      set(QARN_PROGRAM \"${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>\")
      set(QARN_ENTRY_FOLDER \"${CMAKE_INSTALL_DATADIR}/applications\")
      include(\"${CMAKE_CURRENT_FUNCTION_LIST_DIR}/InstallDesktopEntry.cmake\")")
  endif()
  if(ARG_MIME OR ARG_DESKTOP OR ARG_ICON)
    install(CODE "
      set(QARN_DATA_FOLDER \"${CMAKE_INSTALL_DATADIR}\")
      include(\"${CMAKE_CURRENT_FUNCTION_LIST_DIR}/RefreshDesktopCaches.cmake\")")
  endif()
endfunction()
