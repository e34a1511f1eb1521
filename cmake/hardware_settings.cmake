# What only the maker of the hardware knows. These are defaults: confirm each against the real instruments,
# and change it here or with -D<name>=<value>.

# Device interface classes, as the instruments' INF files register them.
set(QMB_TESTER_INTERFACE_GUID "7C1B5A60-3E2D-4F8A-9B41-51D0C6E80001" CACHE STRING "Interface class of the testers")
set(QMB_6643_MUX_INTERFACE_GUID "7C1B5A60-3E2D-4F8A-9B41-51D0C6E80002" CACHE STRING "... of the 6643 multiplexer")
set(QMB_Q9315X_MUX_INTERFACE_GUID "7C1B5A60-3E2D-4F8A-9B41-51D0C6E80003" CACHE STRING "... of the Q9315X multiplexer")
set(QMB_7786_TF_INTERFACE_GUID "7C1B5A60-3E2D-4F8A-9B41-51D0C6E80004" CACHE STRING "... of the dual e31 fixture")
set(QMB_THERMEX_77TX_INTERFACE_GUID "7C1B5A60-3E2D-4F8A-9B41-51D0C6E80005" CACHE STRING "... of the temperature chamber")
set(QMB_ZELK_II_INTERFACE_GUID "7C1B5A60-3E2D-4F8A-9B41-51D0C6E80006" CACHE STRING "... of the ZELK II")
set(QMB_THERMAL_ACCESSORY_INTERFACE_GUID "7C1B5A60-3E2D-4F8A-9B41-51D0C6E80007" CACHE STRING "... of the thermal accessory")

string(REPEAT "[0-9A-Fa-f]" 4 hex4)
get_cmake_property(guid_settings CACHE_VARIABLES)
list(FILTER guid_settings INCLUDE REGEX "^QMB_.*_GUID$")
foreach(setting ${guid_settings})
    if(NOT ${setting} MATCHES "^${hex4}${hex4}-${hex4}-${hex4}-${hex4}-${hex4}${hex4}${hex4}$")
        message(FATAL_ERROR "${setting} must have the form 01234567-89AB-CDEF-0123-456789ABCDEF")
    endif()
endforeach()

set(QMB_HARDWARE_ID_GUARD 0x514D4249 CACHE STRING "What a host passes to read or write a tester's hardware ID")

# Write protection of the internal amplifier's memory.
set(QMB_AMP_WRITE_PROTECTION_OFFSET 0x0000 CACHE STRING "Where the amplifier's controller takes the two values below")
set(QMB_AMP_MEMORY_OPEN 0x55AA CACHE STRING "Opens its memory for writing; sent low byte first")
set(QMB_AMP_MEMORY_CLOSED 0x0000 CACHE STRING "Closes it again")

# Write protection of the I2C instruments' memories.
set(QMB_I2C_INSTRUMENT_WRITE_ENABLE 0xA5 CACHE STRING "Unlocks the calibration of the LCR meter and the signal generator")

configure_file(${CMAKE_CURRENT_LIST_DIR}/hardware_settings.h.in generated/hardware_settings.h)
