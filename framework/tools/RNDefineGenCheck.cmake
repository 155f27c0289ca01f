# Runs RNDefineGen on the define-file list fixture, then on the binary file it saved, and
# checks what it writes: the embedded bytes against the saved file, the module lines, the
# library list, and the refusals of a bad command line and of damaged data.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/libs.mak.in "LIBS = $(RNCMAPI_LIBLIST)\r\n\r\n")

function(generate expected_rc)
  execute_process(COMMAND ${EMULATOR} ${TOOL} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL expected_rc)
    message(FATAL_ERROR "RNDefineGen ${ARGN}: exit ${rc}, expected ${expected_rc}\n${out}${err}")
  endif()
  set(last_error "${err}" PARENT_SCOPE)
endfunction()

# file(READ) gives CR LF as LF, so the needles are compared without their CR.
function(expect_in text needle what)
  string(REPLACE "\r" "" needle "${needle}")
  string(FIND "${text}" "${needle}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${what} lacks: ${needle}")
  endif()
endfunction()

generate(0 --root ${DATA}/list --default-folder default --language ja-JP --list list.dat
         --save ${WORK}/define.dat --source ${WORK}/Define.cpp
         --template ${WORK}/libs.mak.in --library-list ${WORK}/libs.mak)

# The embedded array holds exactly the bytes of the saved binary define file.
file(READ ${WORK}/define.dat image HEX)
file(READ ${WORK}/Define.cpp source)
string(REGEX MATCHALL "0x[0-9a-f][0-9a-f]" bytes "${source}")
string(REPLACE "0x" "" bytes "${bytes}")
string(REPLACE ";" "" bytes "${bytes}")
if(NOT bytes STREQUAL image OR image STREQUAL "")
  message(FATAL_ERROR "the embedded bytes differ from the saved define file")
endif()
file(READ ${WORK}/Define.cpp source_hex HEX)
string(REGEX MATCH "7d0d0a$" crlf "${source_hex}")
if(NOT crlf)
  message(FATAL_ERROR "Define.cpp does not end in CR LF")
endif()
string(SUBSTRING "${image}" 0 8 magic)
if(NOT magic STREQUAL "524e434d")
  message(FATAL_ERROR "the saved define file does not start with RNCM: ${magic}")
endif()
foreach(line "RN_TEXT(\"Define.cpp\")" "#include <RNMDSock.h>\r\n#include <RNMDRNPC.h>\r\n#include <RNMDSock.h>\r\n"
             "RN_BYTE g_RNCMDEF[] = {\r\n"
             "\tRN_ADD_MODULE_STATIC_LIBRARY(api, \"RNMDRNPC\", CRNMDRNPC);\r\n")
  expect_in("${source}" "${line}" Define.cpp)
endforeach()
file(READ ${WORK}/libs.mak libs)
expect_in("${libs}" "LIBS = \t\"$(RNCMAPI_INLIBDIR)\\RNCMApiLib.lib\" \\\r\n\t\"$(RNCMAPI_INLIBDIR)\\RNMDSockLib.lib\" \\\r\n"
          libs.mak)

# The binary file it saved makes the same source.
generate(0 --binary ${WORK}/define.dat --source ${WORK}/Again.cpp)
file(READ ${WORK}/Again.cpp again)
string(REPLACE "Again.cpp" "Define.cpp" again "${again}")
if(NOT again STREQUAL source)
  message(FATAL_ERROR "the source of the saved binary file differs from that of the list")
endif()

# A bad command line and damaged data are refused with a message.
generate(1 --list)
generate(1 --binary ${WORK}/define.dat --list list.dat)
generate(1 --unknown x)
file(WRITE ${WORK}/damaged.dat "RNCM")
generate(2 --binary ${WORK}/damaged.dat --source ${WORK}/Damaged.cpp)
expect_in("${last_error}" "ERNUnsupportedException" "the message for damaged data")
