# Language, warnings and code generation, the same for every target of a build.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_C_STANDARD 11)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")

find_program(QMB_CCACHE ccache)
if(QMB_CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${QMB_CCACHE})
endif()

if(WIN32)
    # x87 arithmetic carries extra precision that changes what a truncation gives, and a host built by
    # Microsoft's compiler aligns its stack to four bytes only.
    add_compile_options(-msse2 -mfpmath=sse -mincoming-stack-boundary=2)
    add_compile_definitions(_WIN32_WINNT=0x0601 WIN32_LEAN_AND_MEAN)
    add_link_options(-static)
endif()

set(QMB_SANITIZERS "" CACHE STRING "Sanitizers to build with, separated by commas")
if(QMB_SANITIZERS)
    add_compile_options(-O1 -g1 -fno-omit-frame-pointer -fsanitize=${QMB_SANITIZERS} -fno-sanitize-recover=all)
    add_compile_definitions(_GLIBCXX_ASSERTIONS)
    add_link_options(-fsanitize=${QMB_SANITIZERS})
endif()
if(QMB_SANITIZERS MATCHES thread)
    # ThreadSanitizer cannot model the fences around Asio's handlers. The locks that it does see order them anyway.
    add_compile_definitions(BOOST_ASIO_DISABLE_FENCED_BLOCK)
endif()

add_library(qmb_warnings INTERFACE)
target_compile_options(qmb_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wno-missing-field-initializers -Werror)

# qmb_sources(<variable> <folder>...) collects the C++ sources in and below the folders.
function(qmb_sources variable)
    list(TRANSFORM ARGN APPEND /*.cpp)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARGN})
    set(${variable} ${sources} PARENT_SCOPE)
endfunction()
