# Writes the binary define file again with the Windows RNDefineGen under the emulator and
# compares it byte for byte with the one the build shipped (written by the build machine's
# tool).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${EMULATOR} ${TOOL} --root ${DATA} --list rnres201.dat --save ${WORK}/Kelvrex0.dat
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the Windows RNDefineGen failed (${rc}):\n${out}${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/Kelvrex0.dat ${SHIPPED} RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  file(SIZE ${WORK}/Kelvrex0.dat windows_size)
  file(SIZE ${SHIPPED} shipped_size)
  message(FATAL_ERROR "the Windows tool wrote other bytes (${windows_size} bytes) than the shipped "
                      "Kelvrex0.dat (${shipped_size} bytes)")
endif()
