# Shared settings of the two mingw-w64 cross builds; the including file sets RN_TRIPLE.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${RN_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RN_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${RN_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${RN_TRIPLE} ${CMAKE_CURRENT_LIST_DIR}/../build/deps/${RN_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static C and C++ runtime (and winpthread), so the programs need no runtime DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
