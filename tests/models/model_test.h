// A selected tester, and a request and a header for its family's set-ups.
#pragma once

#include <string>

#include "tester/dispatch.h"
#include "tests/support/driver_test.h"

namespace qmb::test {

// The version is part of the identity: F100 and F101 below share the product 0xFE6C and differ
// only in it.
struct Model {
    uint16_t product;
    uint16_t version;
};

// GoogleTest finds this by the argument's namespace. Without it a failure would show the raw bytes
// of the struct. F101 prints as its product, high byte first, and version 7.
inline void PrintTo(const Model& model, std::ostream* out)
{
    *out << testing::PrintToString(sim::Hex({uint8_t(model.product >> 8), uint8_t(model.product)})) << " version "
         << model.version;
}

inline constexpr Model F45{0xFE6A, 1}, F46{0xFE6B, 1}, F48{0xFE6D, 7}, F50{0xFE67, 2}, F51{0xFE69, 3}, F60{0xFE68, 3},
    F70{0xFE66, 1}, F80{0xFE65, 6}, F90{0xFE64, 3}, F100{0xFE6C, 0}, F101{0xFE6C, 7}, F102{0xFE6E, 7}, F103{0xFE73, 7},
    F110{0xFE02, 1}, F120{0xFE01, 1}, F133{0xFE03, 1};

class Model_Test : public Driver_Test {
protected:
    /// Starts afresh with this tester selected, both switches of the request on and the log empty.
    sim::Tester& Use(Model model)
    {
        Start_Afresh();
        sim::Tester& tester = Plug_Tester(model.product, model.version);
        Select();
        request = {.Drive_Switch = 1, .Return_Switch = 1, .Task_Code = 130};
        // Emptied so that no word of the tester before can pass for one of this tester.
        header = {};
        return tester;
    }

    Header_Setup Set_Up(int32_t level, int32_t period, int32_t points = 1000)
    {
        // Written on each call, because a set-up may change the level in the request, and the next
        // run must not inherit that.
        request.Amplification_Level = level;
        return Setup_Task_Header(request, {.points = points, .period = period}, header);
    }
    /// The sequencer constant.
    int32_t Set_Up_Run(int32_t level, int32_t period, int32_t points = 1000)
    {
        return Set_Up(level, period, points).sequencer_constant;
    }

    [[nodiscard]] uint32_t Range_Word() const { return Word(header.range_word); }
    [[nodiscard]] uint32_t Option_Word() const { return Word(header.option_word); }

    Tester_Request_Block request{};
    Task_Header header;

private:
    // The low byte comes first: B2 00 80 is 0x8000B2.
    static uint32_t Word(const Task_Header::Word_24& bytes) { return bytes[0] | bytes[1] << 8 | bytes[2] << 16; }
};

} // namespace qmb::test
