# Copies the define data to another folder and renames one function or packet list in the
# copy: every name="FROM" of the XML define files becomes name="TO". Tests use such a copy to
# show that a command runs from the data (a renamed function is a missing one).
#   cmake -DSOURCE=<folder> -DDEST=<folder> -DFILES=<list file and the files it names>
#         -DFROM=<name> -DTO=<name> -P RenameCopy.cmake
foreach(var SOURCE DEST FILES FROM TO)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "RenameCopy.cmake: ${var} is not given")
  endif()
endforeach()
file(MAKE_DIRECTORY ${DEST})
set(renamed 0)
foreach(f ${FILES})
  file(READ ${SOURCE}/${f} text)
  if(f MATCHES "\\.xml$")
    string(REPLACE "name=\"${FROM}\"" "name=\"${TO}\"" changed "${text}")
    if(NOT changed STREQUAL text)
      math(EXPR renamed "${renamed} + 1")
    endif()
    set(text "${changed}")
  endif()
  file(WRITE ${DEST}/${f}.tmp "${text}")
  file(COPY_FILE ${DEST}/${f}.tmp ${DEST}/${f} ONLY_IF_DIFFERENT)
  file(REMOVE ${DEST}/${f}.tmp)
endforeach()
if(renamed EQUAL 0)
  message(FATAL_ERROR "RenameCopy.cmake: no define file names ${FROM}")
endif()
