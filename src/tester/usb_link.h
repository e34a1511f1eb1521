// The testers on USB: the device table, and transfers that each open and close their device.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "common/bytes.h"
#include "common/load_state.h"
#include "common/tester_state.h"
#include "platform/usb.h"

namespace qmb {

using platform::Vendor_Request;

/// A place in the device table, usable or not. The host counts list positions instead, which skip the unusable.
using Device_Index = size_t;

/// The index of no device: the selected tester once a listing has found it gone, until the host selects again.
inline constexpr Device_Index No_Tester = std::numeric_limits<Device_Index>::max();

/// The selected tester. Written by the selection and the listing in driver/, and by a Tester_Turn for its length.
inline Device_Index Current_Tester_Index = 0;
/// Packet size of the selected tester's bulk pipe; 0 when it is read back by control transfers.
inline uint32_t Bulk_Packet_Size = 0;
inline const Load_State Selected_Link_State{Current_Tester_Index, Bulk_Packet_Size};
inline const Tester_State Selected_Link{Bulk_Packet_Size};

// ---- The device table. A device outside it is unusable, and its product ID and version are 0.

/// How many tester interfaces are present now. The table stays as it is, so an index goes on meaning the same tester.
size_t Count_Tester_Devices();
/// The result of the last count.
size_t Tester_Device_Count();
/// Starts a new table of the devices present, every one unusable, and returns its size.
size_t Rebuild_Tester_Device_Table();
/// Follows devices that have left the bus and come back under another path.
void Follow_Renumerated_Testers();
/// Reads every device's descriptor, then checks every configuration. False at the first that fails.
bool Read_Tester_Descriptors();

/// Where the device is plugged in: it keeps it while it stays there, however the table is rebuilt. Empty outside it.
std::string Tester_Device_Path(Device_Index device);
/// The index of the device plugged in at `path`, in the table as it is now.
std::optional<Device_Index> Find_Tester_Device(const std::string& path);

uint16_t Tester_Product_ID(Device_Index device);
uint16_t Tester_Device_Version(Device_Index device);
/// Its firmware has been loaded.
bool Tester_Usable(Device_Index device);
void Set_Tester_Usable(Device_Index device, bool usable);
/// It is usable and answers now, and the last count found any tester at all.
bool Tester_Present(Device_Index device);

// ---- Transfers

/// How often a transfer is tried, and the pause after each try that fails.
inline constexpr int Tester_Transfer_Attempts = 4;
inline constexpr std::chrono::milliseconds Tester_Retry_Pause{5};

/// Null when there is no such device or it cannot be opened.
std::unique_ptr<platform::Usb_Device> Open_Tester_Device(Device_Index device = Current_Tester_Index);

/// Vendor IN request of at most 16384 bytes, tried up to four times. True only when all of `data` arrived.
bool Tester_Vendor_Read(Vendor_Request request, Bytes data, Device_Index device = Current_Tester_Index);
/// The same, tried once: for a read that moves the device on, whose retry has to begin where the first try began.
bool Tester_Vendor_Read_Once(Vendor_Request request, Bytes data);
/// Vendor OUT request of at most 4096 bytes, tried up to four times.
bool Tester_Vendor_Write(Vendor_Request request, Const_Bytes data = {}, Device_Index device = Current_Tester_Index);
/// Vendor IN request of one byte to the selected tester.
std::optional<uint8_t> Tester_Vendor_Read_Byte(Vendor_Request request);

/// Sets Bulk_Packet_Size from the selected tester's first pipe.
void Query_Bulk_Packet_Size();
/// One bulk read of at most 1024 bytes from the sensor tester. False on any other tester, and unless it is complete.
bool Read_Sensor_Bulk(uint8_t pipe, Bytes data);

} // namespace qmb
