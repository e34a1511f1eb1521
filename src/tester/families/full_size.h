// What families 48 and 100 to 103 have in common besides their range word.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "common/error.h"
#include "tester/families/range_word.h"

namespace qmb {

/// A table's row for a level, or its last row for any level beyond it.
template <typename Row, size_t Size>
constexpr const Row& Row_Of_Level(const std::array<Row, Size>& table, int32_t level)
{
    return table[std::clamp<int32_t>(level, 0, Size - 1)];
}

int32_t Full_Size_Timebase(const Tester_Capability_Record& tester, int32_t period, bool fast_clock);
bool Fits_Full_Size_Timebase(const Tester_Capability_Record& tester, int32_t period);

/// Lifts any minimum that an earlier run imposed, and raises the request's level to the model's lowest.
void Apply_Model_Minimum_Level(Tester_Request_Block& request);

/// The bits of the option word, which moved with the third version of the relay board.
struct Relay_Board {
    uint32_t always;
    uint32_t own_drive; ///< Also set for an internal amplifier that switches the signal path itself.
    uint32_t internal_amplifier;
    uint32_t drive_off;
    uint32_t return_off;
    Reference_Relays references;

    [[nodiscard]] uint32_t Drive_Source(bool amplified) const;
};

inline constexpr Relay_Board Early_Relay_Board{
    .always = 0,
    .own_drive = 0,
    .internal_amplifier = 0x100,
    .drive_off = 0x10000,
    .return_off = 0x20000,
    .references = {0xA00, 0x1200, 0x6200, 0xA200},
};

inline constexpr Relay_Board Current_Relay_Board{
    .always = 0x30,
    .own_drive = 0x80,
    .internal_amplifier = 0x30000,
    .drive_off = 0,
    .return_off = 0x8000,
    .references = {0xA00, 0x1200, 0x2200, 0x4200},
};

inline constexpr uint32_t Return_To_TIA = 1;
/// The option bit that leads the return into the path of TIA_Mode and Fast_Waveform_Mode; none when it is off.
uint32_t Return_Path(const Tester_Request_Block& request);
/// The current board's option bits for an output, without the drive source and the built-in samples.
uint32_t Output_Relays(bool pass_flag);

/// Sets the drive's current limit and ramp.
using Range_Packet = std::array<uint8_t, 7>;

/// The packets by the level whose ramp offset goes with them.
enum Packet_Selector : uint8_t { Selector_2 = 2, Selector_3, Selector_4, Selector_5, Selector_6, Selector_7 };

inline constexpr Range_Packet Early_Lowest_Packet{0x0D, 0x00, 0x04, 0x90, 0x02, 0x40, 0x02};
/// Selectors 3 to 7 mean the same on every board; selector 2 gives the packet of 3.
const Range_Packet& Standard_Packet(Packet_Selector selector);
/// Error::Download_Failed when the tester did not get it.
Error::Code Send_Range_Packet(const Range_Packet& packet);

/// One of the low-resistance ranges, whose gain is numerator / divisor.
struct Low_Resistance_Range {
    int32_t numerator;
    int32_t divisor;
    uint32_t word;
};

/// Everything of a low-resistance set-up but its range packet.
void Set_Low_Resistance_Range(Tester_Request_Block& request, Task_Header& header, uint32_t option_word,
                              const std::array<Low_Resistance_Range, 8>& ranges);

/// Ends the header set-up of families 100 to 103. The path that is not in use is left on its largest element;
/// `largest_element_bits` are those of the normal path's.
void Apply_Range(Tester_Request_Block& request, Task_Header& header, Range range, uint32_t largest_element_bits);

Error::Code Decode_Full_Size_Status(uint8_t status);

} // namespace qmb
