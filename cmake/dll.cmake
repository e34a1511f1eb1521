# The DLL that ships. Its .def file alone decides what is exported, and the compiler's runtime is linked in.
enable_language(RC)

add_custom_command(
    OUTPUT libhalt.a
    COMMAND ${CMAKE_DLLTOOL} --input-def ${CMAKE_CURRENT_SOURCE_DIR}/platform/windows/halt.def --output-lib libhalt.a
    DEPENDS platform/windows/halt.def)
configure_file(driver/version.rc.in version.rc)

qmb_sources(sources platform/windows)
add_library(QMB_USB_Driver SHARED ${sources} driver/dll_main.cpp driver/exports.def
    ${CMAKE_CURRENT_BINARY_DIR}/version.rc ${CMAKE_CURRENT_BINARY_DIR}/libhalt.a)
target_include_directories(QMB_USB_Driver INTERFACE ${PROJECT_SOURCE_DIR}/include)
target_link_libraries(QMB_USB_Driver PRIVATE qmb_driver ${CMAKE_CURRENT_BINARY_DIR}/libhalt.a winusb setupapi)
target_link_options(QMB_USB_Driver PRIVATE -s -Wl,--no-insert-timestamp)
set_target_properties(QMB_USB_Driver PROPERTIES
    PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR} ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
