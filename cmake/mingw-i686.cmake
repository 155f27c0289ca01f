# 32-bit Windows build, the shipped form; its tests run under Wine's 32-bit loader (WoW64).
set(RN_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
# Floating point in SSE2 registers, as the 64-bit build does: x87 arithmetic keeps excess
# precision (a float result that was never rounded to float) and answers differently. The
# stack is realigned where SSE needs it, since Windows calls back with 4-byte alignment.
# (RNProject.cmake adds these options to every target.)
set(RN_TARGET_OPTIONS -msse2 -mfpmath=sse -mstackrealign)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine)
