# find_package(QMB_USB_Driver) gives the target QMB::USB_Driver.
if(NOT WIN32 OR NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(QMB_USB_Driver_FOUND FALSE)
    set(QMB_USB_Driver_NOT_FOUND_MESSAGE "QMB_USB_Driver is a 32-bit Windows library.")
elseif(NOT TARGET QMB::USB_Driver)
    get_filename_component(qmb_root "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
    add_library(QMB::USB_Driver SHARED IMPORTED)
    set_target_properties(QMB::USB_Driver PROPERTIES
        IMPORTED_LOCATION "${qmb_root}/bin/QMB_USB_Driver.dll"
        IMPORTED_IMPLIB "${qmb_root}/lib/${CMAKE_IMPORT_LIBRARY_PREFIX}QMB_USB_Driver${CMAKE_IMPORT_LIBRARY_SUFFIX}"
        INTERFACE_INCLUDE_DIRECTORIES "${qmb_root}/include")
    unset(qmb_root)
endif()
