# Install-time script: writes the desktop entry QARN_ENTRY into QARN_ENTRY_FOLDER of the prefix
# with its Exec line naming the installed program QARN_PROGRAM by its full path, so the entry
# works whether or not the prefix's bin folder is on the desktop's PATH.

# A relative --prefix names a folder below the one the install runs in.
get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
if(IS_ABSOLUTE "${QARN_PROGRAM}")
  set(program "${QARN_PROGRAM}")
else()
  set(program "${prefix}/${QARN_PROGRAM}")
endif()
# A path of other characters than these is quoted, " ` $ \ inside the quotes escaped and % doubled;
# the entry's own escaping then doubles every backslash. The program writes its own entry by the
# same rule (platform/SystemIntegration.cpp), so both entries are the same bytes.
if(program MATCHES "[^A-Za-z0-9_./+-]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" quoted "${program}")
  string(REPLACE "%" "%%" quoted "${quoted}")
  set(program "\"${quoted}\"")
endif()
string(REPLACE "\\" "\\\\" program "${program}")

file(STRINGS "${QARN_ENTRY}" lines)
set(text "")
foreach(line IN LISTS lines)
  if(line MATCHES "^Exec=[^ ]+(.*)$")
    set(line "Exec=${program}${CMAKE_MATCH_1}")
  endif()
  string(APPEND text "${line}\n")
endforeach()

get_filename_component(name "${QARN_ENTRY}" NAME)
set(target "${prefix}/${QARN_ENTRY_FOLDER}/${name}")
message(STATUS "Installing: $ENV{DESTDIR}${target}")
file(WRITE "$ENV{DESTDIR}${target}" "${text}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")
