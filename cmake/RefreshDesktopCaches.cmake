# Install-time script: brings the desktop's caches of the prefix's MIME types, desktop entries
# and icons up to date with what was just installed, with the tools that are there. A staged
# install (DESTDIR) leaves that to whoever puts the files in their final place.

if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
set(share "${CMAKE_INSTALL_PREFIX}/${QARN_DATA_FOLDER}")
foreach(step "update-mime-database|${share}/mime"
             "update-desktop-database|${share}/applications"
             "gtk-update-icon-cache|-q;-t;${share}/icons/hicolor")
  string(REPLACE "|" ";" step "${step}")
  list(POP_FRONT step tool)
  list(GET step -1 folder)
  find_program(found_${tool} ${tool})
  if(found_${tool} AND EXISTS "${folder}")
    execute_process(COMMAND ${found_${tool}} ${step}
      RESULT_VARIABLE failed OUTPUT_VARIABLE said ERROR_VARIABLE said)
    if(failed)
      message(WARNING "${tool} failed for ${folder}: the desktop may not see the new files yet\n${said}")
    endif()
  endif()
endforeach()
