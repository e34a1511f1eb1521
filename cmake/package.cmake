# The archive for a host's developer.
find_program(QMB_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
set(exports ${PROJECT_SOURCE_DIR}/src/driver/exports.def)
add_custom_command(
    OUTPUT QMB_USB_Driver.lib
    COMMAND ${QMB_LLVM_DLLTOOL} -m i386 -d ${exports} -l QMB_USB_Driver.lib
    DEPENDS ${exports})
add_custom_target(microsoft_import_library ALL DEPENDS QMB_USB_Driver.lib)

include(CMakePackageConfigHelpers)
# Any target may ask: the config itself says which one the library is for, more clearly than a version file can.
write_basic_package_version_file(QMB_USB_DriverConfigVersion.cmake COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)

install(TARGETS QMB_USB_Driver RUNTIME DESTINATION bin ARCHIVE DESTINATION lib)
install(FILES ${PROJECT_BINARY_DIR}/QMB_USB_Driver.lib DESTINATION lib)
install(FILES cmake/QMB_USB_DriverConfig.cmake ${PROJECT_BINARY_DIR}/QMB_USB_DriverConfigVersion.cmake
    DESTINATION lib/cmake/QMB_USB_Driver)
install(DIRECTORY include examples docs DESTINATION .)
install(FILES cmake/package/README.md CHANGELOG.md DESTINATION .)
install(FILES cmake/package/mingw-i686.cmake DESTINATION toolchain)
# Apart from bin/, so that copying that folder cannot replace a real stop window with one that cannot stop anything.
install(FILES $<TARGET_FILE:stand_in_halt> DESTINATION stand-in)

set(QMB_PACKAGE_NAME QMB_USB_Driver-${PROJECT_VERSION})
add_custom_target(archive
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${QMB_PACKAGE_NAME}
    COMMAND ${CMAKE_COMMAND} --install . --prefix ${QMB_PACKAGE_NAME}
    COMMAND ${CMAKE_COMMAND} -E tar cf ${QMB_PACKAGE_NAME}.zip --format=zip ${QMB_PACKAGE_NAME})
add_dependencies(archive QMB_USB_Driver microsoft_import_library stand_in_halt)
