# Boost and GSL are headers only. A cross build must not see the rest of the system's include folder,
# so every build reaches the two through links in a folder of its own.
find_package(Threads REQUIRED)
find_path(QMB_BOOST_HEADERS boost/asio.hpp PATHS /usr/include REQUIRED)
find_path(QMB_GSL_HEADERS gsl/gsl PATHS /usr/include REQUIRED)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/third_party)
file(CREATE_LINK ${QMB_BOOST_HEADERS}/boost ${PROJECT_BINARY_DIR}/third_party/boost SYMBOLIC)
file(CREATE_LINK ${QMB_GSL_HEADERS}/gsl ${PROJECT_BINARY_DIR}/third_party/gsl SYMBOLIC)

add_library(qmb_third_party INTERFACE)
target_include_directories(qmb_third_party SYSTEM INTERFACE ${PROJECT_BINARY_DIR}/third_party)
target_link_libraries(qmb_third_party INTERFACE Threads::Threads $<$<BOOL:${WIN32}>:ws2_32 mswsock>)

set(QMB_GOOGLETEST_SOURCES /usr/src/googletest CACHE PATH "GoogleTest's sources, built with each target's compiler")
set(INSTALL_GTEST OFF)
add_subdirectory(${QMB_GOOGLETEST_SOURCES} googletest EXCLUDE_FROM_ALL SYSTEM)
