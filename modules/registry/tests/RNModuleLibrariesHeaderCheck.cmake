# Compiles the registration of the built-in module libraries with the include folders of
# its build, then once without the folder of each library's header: a library whose header
# is missing must fail the build, never be left out of the registration without a word.
#   COMPILER  the C++ compiler of the build
#   SOURCE    RNModuleLibraries.cpp
#   SETTINGS  a file of the registration's include folders (lines "I<folder>") and
#             definitions (lines "D<definition>")
#   HEADERS   the seven libraries' headers
# Its folders are UTF-8: without the encoding, file(STRINGS) cuts a line at every byte outside ASCII.
file(STRINGS "${SETTINGS}" settings ENCODING UTF-8)
set(folders "")
set(definitions "")
foreach(line IN LISTS settings)
  string(SUBSTRING "${line}" 0 1 kind)
  string(SUBSTRING "${line}" 1 -1 value)
  if(kind STREQUAL "I")
    list(APPEND folders "${value}")
  elseif(kind STREQUAL "D")
    list(APPEND definitions "-D${value}")
  endif()
endforeach()

# The compiler's exit code and messages with the given include folders.
function(compile dirs)
  set(flags "")
  foreach(d IN LISTS dirs)
    list(APPEND flags "-I${d}")
  endforeach()
  execute_process(COMMAND ${COMPILER} -std=c++17 -fsyntax-only ${definitions} ${flags} ${SOURCE}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(compile_rc "${rc}" PARENT_SCOPE)
  set(compile_out "${out}${err}" PARENT_SCOPE)
endfunction()

compile("${folders}")
if(NOT compile_rc EQUAL 0)
  message(FATAL_ERROR "the registration does not compile with all its include folders:\n${compile_out}")
endif()

foreach(header IN LISTS HEADERS)
  set(kept "")
  set(dropped "")
  foreach(d IN LISTS folders)
    if(EXISTS "${d}/${header}")
      list(APPEND dropped "${d}")
    else()
      list(APPEND kept "${d}")
    endif()
  endforeach()
  if(NOT dropped)
    message(FATAL_ERROR "${header} is in none of the registration's include folders")
  endif()
  compile("${kept}")
  if(compile_rc EQUAL 0)
    message(FATAL_ERROR "the registration compiles without ${header}: its library would be left out")
  endif()
  string(FIND "${compile_out}" "${header}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "without ${header} the registration fails for another reason:\n${compile_out}")
  endif()
endforeach()
