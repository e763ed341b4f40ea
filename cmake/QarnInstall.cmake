# The install step: `cmake --install <build folder> --prefix <prefix>` puts every program of ours
# into <prefix>/bin with its desktop entry, its icon and the MIME package of the file types it
# opens, in the places the desktop looks for them under <prefix>/share.

include(GNUInstallDirs)

# qarn_install_program(target [DESKTOP entry.desktop] [ICON icon.svg] [MIME package.xml]
#                      [MAN page.1])
# One line in a program's own CMakeLists. The icon is installed under the program's name, the
# desktop entry, the MIME package and the manual page (its @VERSION@ filled in) under their own
# file names.
function(qarn_install_program target)
  cmake_parse_arguments(ARG "" "DESKTOP;ICON;MIME;MAN" "" ${ARGN})
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  if(ARG_MAN)
    get_filename_component(page "${ARG_MAN}" NAME)
    set(VERSION "${PROJECT_VERSION}")
    configure_file("${ARG_MAN}" "${CMAKE_CURRENT_BINARY_DIR}/${page}" @ONLY)
    install(FILES "${CMAKE_CURRENT_BINARY_DIR}/${page}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  endif()
  if(ARG_ICON)
    get_filename_component(extension "${ARG_ICON}" LAST_EXT)
    install(FILES "${ARG_ICON}" RENAME "${target}${extension}"
      DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
  endif()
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
