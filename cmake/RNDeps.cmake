# Outside libraries: zlib and minizip (unzip), installed, never part of the sources.
find_package(ZLIB REQUIRED)
find_path(RN_MINIZIP_INCLUDE minizip/unzip.h REQUIRED)
find_library(RN_MINIZIP_LIBRARY NAMES minizip REQUIRED)
add_library(rn_minizip INTERFACE)
target_include_directories(rn_minizip INTERFACE ${RN_MINIZIP_INCLUDE})
target_link_libraries(rn_minizip INTERFACE ${RN_MINIZIP_LIBRARY} ZLIB::ZLIB)
