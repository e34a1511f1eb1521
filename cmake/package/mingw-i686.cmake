# Cross build for 32-bit Windows with MinGW-w64, from Linux:
#
#     cmake -S . -B build --toolchain <this file> -DCMAKE_PREFIX_PATH=<the unpacked QMB_USB_Driver>
#
# Debian and Ubuntu name the compilers with posix threads after the thread model; other systems do not.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
find_program(CMAKE_C_COMPILER NAMES i686-w64-mingw32-gcc-posix i686-w64-mingw32-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES i686-w64-mingw32-g++-posix i686-w64-mingw32-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES i686-w64-mingw32-windres REQUIRED)
