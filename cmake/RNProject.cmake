# Build conventions shared by every folder: platform file selection, warnings,
# sanitizers, what ships, one test executable per test source, and the Wine prefix fixture.

# Our own code builds with warnings as errors; third-party code (GoogleTest) does not.
set(RN_WARNINGS -Wall -Wextra -Werror -Wno-unused-parameter)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  # clang takes the catch fence's const char* clause for one its char* clause already
  # catches, which is not so: a char* handler does not catch a thrown const char*.
  list(APPEND RN_WARNINGS -Wno-exceptions)
endif()

# Code generation options of the toolchain file, for every target.
if(RN_TARGET_OPTIONS)
  add_compile_options(${RN_TARGET_OPTIONS})
endif()

if(RN_SANITIZE)
  add_compile_options(-fsanitize=${RN_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${RN_SANITIZE})
endif()

# How long the tests wait for what must come (RN_TEST_EVENT_TIMEOUT, in milliseconds; the
# waits of foundation/testsupport/RNTestWait.h and of the python helpers) and how long CTest
# lets a test run: generous, for a machine busy with other work, and longer by the factor
# RN_TEST_TIME_SCALE under the sanitizers, which slow the code down several times. A wait
# ends when its event comes, so the bounds cost nothing then.
if(RN_SANITIZE MATCHES "thread")
  set(rn_time_scale 4)
elseif(RN_SANITIZE)
  set(rn_time_scale 2)
else()
  set(rn_time_scale 1)
endif()
set(RN_TEST_TIME_SCALE ${rn_time_scale} CACHE STRING "Factor of the tests' waits and time-outs")
math(EXPR RN_TEST_EVENT_TIMEOUT "30000 * ${RN_TEST_TIME_SCALE}")

# CTest's limit, in seconds, of a test that runs about as long as the given seconds on a
# quiet machine: a limit that only a hang reaches, three times that on a busy machine, times
# the factor.
function(rn_test_timeout out seconds)
  math(EXPR limit "${seconds} * 3 * ${RN_TEST_TIME_SCALE}")
  set(${out} ${limit} PARENT_SCOPE)
endfunction()

# Test code itself is built unoptimised: it compiles in half the time, and the code under
# test keeps the optimisation of its library.
set(RN_TEST_COMPILE_OPTIONS ${RN_WARNINGS} $<$<CONFIG:RelWithDebInfo,Release>:-O0>)

# Under Wine every GoogleTest program runs through this runner, which also fails a run that
# printed no summary of passed tests: a Wine loader that cannot start a program may exit 0.
set(RN_WINE_TEST_RUNNER sh ${CMAKE_CURRENT_LIST_DIR}/wine-test.sh)

# The targets given ship: they are written to bin/ (RN_SHIP_DIR), with a link to each in the
# tests' folder where that is another, and are named in the build's list of what ships.
function(rn_ship)
  if(NOT DEFINED RN_SHIP_DIR)
    return()
  endif()
  foreach(t ${ARGN})
    set_target_properties(${t} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${RN_SHIP_DIR} LIBRARY_OUTPUT_DIRECTORY ${RN_SHIP_DIR})
    set_property(GLOBAL APPEND PROPERTY RN_SHIPPED "$<TARGET_FILE_NAME:${t}>")
    if(NOT RN_TEST_BIN_DIR STREQUAL RN_SHIP_DIR)
      add_custom_command(TARGET ${t} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory ${RN_TEST_BIN_DIR}
        COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:${t}> ${RN_TEST_BIN_DIR}/$<TARGET_FILE_NAME:${t}>
        VERBATIM)
    endif()
  endforeach()
endfunction()

# The files given, by name, are written to bin/ by a custom command and ship like rn_ship's.
function(rn_ship_files)
  if(NOT DEFINED RN_SHIP_DIR)
    return()
  endif()
  foreach(f ${ARGN})
    set_property(GLOBAL APPEND PROPERTY RN_SHIPPED ${f})
    if(NOT RN_TEST_BIN_DIR STREQUAL RN_SHIP_DIR)
      file(MAKE_DIRECTORY ${RN_TEST_BIN_DIR})
      file(CREATE_LINK ${RN_SHIP_DIR}/${f} ${RN_TEST_BIN_DIR}/${f} SYMBOLIC)
    endif()
  endforeach()
endfunction()

# shipped.txt of the build folder: the names of what ships, one a line, which tools/test-all
# holds bin/ against.
function(rn_write_ship_list)
  # A build folder of the time when tests lay in bin/ too gets an empty bin/ once, which the
  # build fills anew.
  if(NOT RN_TEST_BIN_DIR STREQUAL RN_SHIP_DIR AND NOT EXISTS ${CMAKE_BINARY_DIR}/shipped.txt)
    file(REMOVE_RECURSE ${RN_SHIP_DIR})
  endif()
  get_property(shipped GLOBAL PROPERTY RN_SHIPPED)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/shipped.txt CONTENT "$<JOIN:${shipped},\n>\n")
endfunction()

# Picks the sources of a folder: *Win32.cpp only on Windows, *Posix.cpp only elsewhere.
function(rn_collect_sources out dir)
  file(GLOB all CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  set(kept "")
  foreach(f ${all})
    get_filename_component(n ${f} NAME_WE)
    if(n MATCHES "Win32$" AND NOT WIN32)
      continue()
    endif()
    if(n MATCHES "Posix$" AND WIN32)
      continue()
    endif()
    list(APPEND kept ${f})
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# A static library from the .cpp files of the calling folder, or of its subfolders DIRS
# (each of which is then on the library's public include path, so that bare-name
# includes find a header in any of them).
function(rn_add_library name)
  cmake_parse_arguments(A "" "" "LIBS;EXCLUDE;DIRS" ${ARGN})
  set(dirs "")
  foreach(d ${A_DIRS})
    list(APPEND dirs ${CMAKE_CURRENT_SOURCE_DIR}/${d})
  endforeach()
  if(NOT dirs)
    set(dirs ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(srcs "")
  foreach(d ${dirs})
    rn_collect_sources(dsrcs ${d})
    list(APPEND srcs ${dsrcs})
  endforeach()
  foreach(x ${A_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "/${x}$")
  endforeach()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${dirs})
  target_compile_options(${name} PRIVATE ${RN_WARNINGS})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
endfunction()

# Test helpers that every folder's tests may use: one fake stream, one catcher of the
# system's exceptions, temporary folders, and the runner of the simulators of sim/ (the
# library rntestsupport, which foundation/CMakeLists.txt builds and every test links).
set(RN_TEST_SUPPORT_DIR ${CMAKE_SOURCE_DIR}/foundation/testsupport)

function(rn_setup_gtest)
  # The tests labelled threaded, which the ThreadSanitizer build builds and runs.
  add_custom_target(rn_threaded_tests)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endfunction()

# The precompiled header of the test programs: GoogleTest and the standard headers most
# tests include, parsed once per build instead of once per test (most of a small test's
# compile). It is made with the tests' own options, in a second form for tests whose
# libraries define UNICODE, which the Windows headers beneath it test. A test whose options
# would make it unusable fails to build (-Winvalid-pch under -Werror) instead of going slow.
# Sets OUT to the target whose header the test targets of the libraries LIBS reuse.
function(rn_test_pch out)
  set(unicode FALSE)
  set(seen "")
  set(todo ${ARGN})
  while(todo)
    list(POP_FRONT todo lib)
    if(lib IN_LIST seen OR NOT TARGET ${lib})
      continue()
    endif()
    list(APPEND seen ${lib})
    get_target_property(defs ${lib} INTERFACE_COMPILE_DEFINITIONS)
    if(defs AND "UNICODE" IN_LIST defs)
      set(unicode TRUE)
      break()
    endif()
    get_target_property(libs ${lib} INTERFACE_LINK_LIBRARIES)
    if(libs)
      list(APPEND todo ${libs})
    endif()
  endwhile()
  set(name rn_test_pch)
  if(unicode)
    set(name rn_test_pch_unicode)
  endif()
  if(NOT TARGET ${name})
    file(WRITE ${CMAKE_BINARY_DIR}/${name}.cpp "")
    add_library(${name} STATIC ${CMAKE_BINARY_DIR}/${name}.cpp)
    target_compile_options(${name} PRIVATE ${RN_TEST_COMPILE_OPTIONS})
    target_link_libraries(${name} PRIVATE GTest::gtest)
    if(unicode)
      target_compile_definitions(${name} PRIVATE UNICODE _UNICODE)
    endif()
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <algorithm> <atomic> <chrono> <cstring>
                              <fstream> <functional> <map> <memory> <string> <thread> <vector>)
  endif()
  set(${out} ${name} PARENT_SCOPE)
endfunction()

# What a test program and its helpers are compiled with: the tests' options and precompiled
# header PCH, their folder TDIR and the test support on the include path, the libraries LIBS.
function(rn_test_target_setup target tdir pch)
  target_compile_options(${target} PRIVATE ${RN_TEST_COMPILE_OPTIONS})
  target_precompile_headers(${target} REUSE_FROM ${pch})
  target_include_directories(${target} PRIVATE ${tdir} ${RN_TEST_SUPPORT_DIR})
  # The test's own folder, for the data files beside it (__FILE__ may be relative).
  target_compile_definitions(${target} PRIVATE RN_TEST_SOURCE_DIR="${tdir}")
  target_link_libraries(${target} PRIVATE ${ARGN} rntestsupport GTest::gtest_main GTest::gmock)
endfunction()

# Every tests/*Test.cpp of the calling folder (or of each of its subfolders DIRS) becomes
# its own executable and CTest test, with its own tests/ folder and the shared test
# support (foundation/testsupport) on its include path and linked. A test file may carry lines such as
#   // ctest-labels: threaded network
#   // ctest-timeout: 180
# to label it or give it a longer time-out than 120 s (both scaled by rn_test_timeout).
function(rn_add_tests)
  cmake_parse_arguments(A "" "" "LIBS;HELPERS;DIRS" ${ARGN})
  if(NOT RN_BUILD_TESTS)
    return()
  endif()
  set(tests "")
  if(A_DIRS)
    foreach(d ${A_DIRS})
      file(GLOB dtests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/tests/*Test.cpp)
      list(APPEND tests ${dtests})
    endforeach()
  else()
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*Test.cpp)
  endif()
  rn_test_pch(pch ${A_LIBS} rntestsupport)
  foreach(t ${tests})
    get_filename_component(tdir ${t} DIRECTORY)
    get_filename_component(n ${t} NAME_WE)
    if(n MATCHES "Win32Test$" AND NOT WIN32)
      continue()
    endif()
    if(n MATCHES "PosixTest$" AND WIN32)
      continue()
    endif()
    # The helpers are compiled once for the tests of a folder, with what the folder's first
    # test is compiled with (include folders and definitions its folder adds to its tests).
    set(helpers "")
    if(A_HELPERS)
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${tdir})
      string(MAKE_C_IDENTIFIER "rn_helpers_${rel}" helpers)
      if(NOT TARGET ${helpers})
        add_library(${helpers} OBJECT ${A_HELPERS})
        rn_test_target_setup(${helpers} ${tdir} ${pch} ${A_LIBS})
        target_include_directories(${helpers} PRIVATE $<TARGET_PROPERTY:${n},INCLUDE_DIRECTORIES>)
        target_compile_definitions(${helpers} PRIVATE $<TARGET_PROPERTY:${n},COMPILE_DEFINITIONS>)
      endif()
      set(helpers $<TARGET_OBJECTS:${helpers}>)
    endif()
    add_executable(${n} ${t} ${helpers})
    rn_test_target_setup(${n} ${tdir} ${pch} ${A_LIBS})
    if(CMAKE_CROSSCOMPILING_EMULATOR)
      add_test(NAME ${n} COMMAND ${RN_WINE_TEST_RUNNER} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${n}>
               WORKING_DIRECTORY ${RN_TEST_BIN_DIR})
    else()
      add_test(NAME ${n} COMMAND ${n} WORKING_DIRECTORY ${RN_TEST_BIN_DIR})
    endif()
    file(STRINGS ${t} labels REGEX "^// ctest-labels:")
    file(STRINGS ${t} timeout REGEX "^// ctest-timeout:")
    if(labels)
      string(REGEX REPLACE "^// ctest-labels:[ ]*" "" labels "${labels}")
      string(REPLACE " " ";" labels "${labels}")
      set_tests_properties(${n} PROPERTIES LABELS "${labels}")
      if("threaded" IN_LIST labels)
        add_dependencies(rn_threaded_tests ${n})
      endif()
    endif()
    if(timeout)
      string(REGEX REPLACE "^// ctest-timeout:[ ]*" "" timeout "${timeout}")
    else()
      set(timeout 120)
    endif()
    rn_test_timeout(timeout ${timeout})
    set_tests_properties(${n} PROPERTIES TIMEOUT ${timeout})
    rn_wine_test(${n})
  endforeach()
endfunction()

# Under Wine every test needs the build folder's prefix, made once by a fixture.
function(rn_setup_wine_fixture)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    return()
  endif()
  set(RN_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE INTERNAL "")
  add_test(NAME wine_prefix_setup COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/wine-prefix.sh start ${RN_WINEPREFIX})
  add_test(NAME wine_prefix_cleanup COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/wine-prefix.sh stop ${RN_WINEPREFIX})
  set_tests_properties(wine_prefix_setup PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
  set_tests_properties(wine_prefix_cleanup PROPERTIES FIXTURES_CLEANUP wine)
  # A prefix made before Wine's 32-bit loader was installed is remade, and a 32-bit test
  # program that cannot start in it fails the runner.
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    add_test(NAME wine_prefix_old COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/tests/wine-prefix-old.sh
             ${CMAKE_BINARY_DIR}/wineprefix-old ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:RNByteOrderTest>)
    set_tests_properties(wine_prefix_old PROPERTIES TIMEOUT 300)
  endif()
endfunction()

function(rn_wine_test name)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine
      ENVIRONMENT "WINEPREFIX=${RN_WINEPREFIX};WINEDEBUG=-all")
  endif()
endfunction()
