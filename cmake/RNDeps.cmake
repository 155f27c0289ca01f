# Outside libraries: zlib and minizip (unzip), installed, never part of the sources. The
# Windows programs link zlib statically, like the C runtime: no zlib1.dll ships with them
# (a build folder that found the import library before is mended, too).
if(WIN32)
  set(ZLIB_USE_STATIC_LIBS ON)
  if(ZLIB_LIBRARY_RELEASE MATCHES "\\.dll\\.a$")
    unset(ZLIB_LIBRARY_RELEASE CACHE)
  endif()
endif()
find_package(ZLIB REQUIRED)
find_path(RN_MINIZIP_INCLUDE minizip/unzip.h REQUIRED)
find_library(RN_MINIZIP_LIBRARY NAMES minizip REQUIRED)
add_library(rn_minizip INTERFACE)
target_include_directories(rn_minizip INTERFACE ${RN_MINIZIP_INCLUDE})
target_link_libraries(rn_minizip INTERFACE ${RN_MINIZIP_LIBRARY} ZLIB::ZLIB)
