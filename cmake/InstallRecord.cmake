# Install-time script, the install step's last: writes the list of every file the install put into
# the prefix, itself included, to QARN_RECORD (below the prefix), where scripts/uninstall.sh finds
# it. A staged install (DESTDIR) lists the files where they will be, without the stage.

set(record "${CMAKE_INSTALL_PREFIX}/${QARN_RECORD}")
set(text "")
foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES ITEMS "${record}")
  string(LENGTH "$ENV{DESTDIR}" stage)
  if(stage GREATER 0)
    string(FIND "${file}" "$ENV{DESTDIR}" at)
    if(at EQUAL 0)
      string(SUBSTRING "${file}" ${stage} -1 file)
    endif()
  endif()
  string(APPEND text "${file}\n")
endforeach()
message(STATUS "Installing: $ENV{DESTDIR}${record}")
file(WRITE "$ENV{DESTDIR}${record}" "${text}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "$ENV{DESTDIR}${record}")
