# Cross-compiling the client for 32-bit Windows with mingw-w64 (posix thread model).
# The result is compiled and linked only: 32-bit programs cannot run on the build machines.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VEL_MINGW_HOST i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
# Without SSE2 the video conversion library has no SIMD paths at all on 32-bit.
set(CMAKE_C_FLAGS_INIT "-msse2")
set(CMAKE_CXX_FLAGS_INIT "-msse2")
