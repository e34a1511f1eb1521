// Both multiplexers report their failures under the same codes.
#pragma once

#include "accessories/usb_instruments/accessory_link.h"

namespace qmb {

constexpr Accessory_Kind Multiplexer_Kind(std::string_view interface_guid)
{
    return {.interface_guid = interface_guid,
            .not_found = Error::Mux_Not_Found,
            .open_failed = Error::Mux_Open_Failed,
            .read_failed = Error::Mux_Read_Failed,
            .write_failed = Error::Mux_Write_Failed};
}

} // namespace qmb
