#include "vibrometer_io/command/status_code.h"

#include <algorithm>
#include <string_view>

namespace Vibrometer::IO {
namespace {

struct StatusText {
    int32_t code;
    std::string_view text;
};

constexpr StatusText StatusTexts[] = {
    {0, "Success."},
    {1, "Firmware error: Unknown device error: The device firmware encountered an unknown error."},
    {2, "Firmware error: Wrong command type: The device firmware received a wrong command type."},
    {3, "Firmware error: Wrong device type: The device firmware received a command that can't be handled by the device "
        "type."},
    {4, "Firmware error: Wrong device number: The device firmware received a command to a device number which is not "
        "installed."},
    {5, "Firmware error: Wrong attribute: The device firmware received a wrong device command."},
    {6, "Firmware error: Wrong payload type: The device firmware received a set-command with a wrong payload type."},
    {7, "Firmware error: Wrong payload data: The device firmware received a command with wrong payload data, i.e. with "
        "a value which is out of range."},
    {8, "Firmware error: Scan array buffer underrun"},
    {9, "Firmware error: Scan array buffer overrun"},
    {10, "Firmware error: Wrong extra tag: The device firmware received a command with a wrong miscellaneous tag."},
    {11,
     "Firmware error: Not installed: The device firmware received a command to a device type which is not installed."},
    {12, "Firmware error: Wrong operation mode"},
    {13, "Firmware error: Memory overrun"},
    {14, "Firmware error: Device not ready"},
    {15, "Firmware error: Device not responding"},
    {16, "Firmware error: Wrong I2C answer"},
    {17, "Firmware error: Wrong CRC result attribute"},
    {18, "Firmware error: Laser disabled"},
    {19, "Firmware error: Flash device mismatch"},
    {20, "Firmware error: Flash write failed"},
    {21, "Firmware error: Sensor limit reached"},
    {22, "Firmware error: Not enough memory"},
    {23, "Firmware error: Content mismatch"},
    {24, "Firmware error: Execution failed"},
    {25, "Write-Lock failed. A write lock is needed to perform set-commands on this device."},
    {26, "No permission."},
    {27, "Invalid configuration."},
    {2000, "Unknown software error: An unknown error occurred in the interface software."},
    {2001, "Logic error."},
    {2002, "Invalid argument: A function was called with an invalid argument."},
    {2003, "Range error."},
    {2004, "System error."},
    {2005, "Bad cast."},
    {2006, "Bad alloc: Failed to allocate memory storage."},
    {2007, "Buffer overflow."},
    {2008, "Timeout: The device is not responding within the timeout. A command was sent to the device but it is not "
           "responding."},
    {2009, "Invalid response format: The device sent a response with an invalid format."},
    {2010, "Received wrong payload type: The received payload type from a Get/GetDevInfo/GetValueList-command does not "
           "match the expected payload type."},
    {2011, "Runtime error."},
};

} // namespace

std::string StatusMessage(StatusCode code)
{
    const auto number = static_cast<int32_t>(code);
    const auto* row = std::ranges::find(StatusTexts, number, &StatusText::code);
    return row != std::end(StatusTexts) ? std::string(row->text) : "Status code: " + std::to_string(number);
}

} // namespace Vibrometer::IO
