# The test libraries and the probe program of the dynamic-library tests, and the
# Kelvrex library that the regular-expression tests load from the program folder.
if(NOT RN_BUILD_TESTS)
  return()
endif()
foreach(lib RNTestLibraryA RNTestLibraryB)
  add_library(${lib} SHARED ${CMAKE_CURRENT_LIST_DIR}/RNTestLibrary.cpp)
  target_compile_options(${lib} PRIVATE ${RN_WARNINGS})
  set_target_properties(${lib} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden)
endforeach()
target_compile_definitions(RNTestLibraryA PRIVATE RN_TEST_COUNTER_START=0 RN_TEST_WITH_REGEXMATCH)
target_compile_definitions(RNTestLibraryB PRIVATE RN_TEST_COUNTER_START=1000)
add_executable(RNRegexProbe ${CMAKE_CURRENT_LIST_DIR}/RNRegexProbe.cpp)
target_compile_options(RNRegexProbe PRIVATE ${RN_WARNINGS})
target_link_libraries(RNRegexProbe PRIVATE rnfoundation)

foreach(test RNDynamicLibraryTest RNBoostWrapperTest)
  add_dependencies(${test} RNTestLibraryA RNTestLibraryB RNRegexProbe Kelvrex)
  target_compile_definitions(${test} PRIVATE
    RN_TEST_LIBRARY_A="$<TARGET_FILE_NAME:RNTestLibraryA>"
    RN_TEST_LIBRARY_B="$<TARGET_FILE_NAME:RNTestLibraryB>"
    RN_KELVREX_FILE="$<TARGET_FILE_NAME:Kelvrex>"
    RN_REGEX_PROBE="$<TARGET_FILE_NAME:RNRegexProbe>")
endforeach()
