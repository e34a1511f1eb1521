# Cross build for 32-bit Windows with MinGW-w64, as a host's developer makes one. Its programs run through
# tools/run-win32.
include(${CMAKE_CURRENT_LIST_DIR}/package/mingw-i686.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../tools/run-win32")
