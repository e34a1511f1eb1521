// The fixture of the instruments with a USB link of their own.
#pragma once

#include <climits>
#include <functional>
#include <string>
#include <utility>

#include "simulator/instruments/usb_stages.h"
#include "tests/support/driver_test.h"

namespace qmb::test {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

class Usb_Instrument_Test : public Driver_Test {
protected:
    /// Has the instruments reset, as a host's start does, and empties the log.
    void Start()
    {
        List();
        world.log.clear();
    }

    /// What happened since the last call: packets sent as their bytes, "read" for a reply, waits and boxes.
    Trace Take_Exchanges()
    {
        Trace trace = Take(Event::Bulk_Out | Event::Bulk_In | Event::Sleep | Event::Message_Box);
        for (std::string& line : trace) {
            if (line.starts_with("BULK OUT"))
                line.erase(0, line.find(':') + 2);
            else if (line.starts_with("BULK IN"))
                line = "read";
        }
        return trace;
    }

    /// For a wait that runs to its bound: the log keeps no more than its last events, so that it stays small.
    void Keep_Only_The_Last_Events(size_t count = 20)
    {
        world.fails = [this, count](const Event&) {
            if (world.log.size() > 2 * count)
                world.log.erase(world.log.begin(), world.log.end() - static_cast<ptrdiff_t>(count));
            return false;
        };
    }

    /// Makes a move of a motor that runs until it is stopped, and checks that the move stops it when its polls reach
    /// their bound, and then gives 152 with the stage's box.
    void Expect_Stop_At_The_Bound(sim::Stage& device, const std::function<int32_t()>& move, const std::string& box,
                                  const Stage_Status_Record& status)
    {
        device.polls_per_move = INT_MAX;
        Keep_Only_The_Last_Events();
        EXPECT_EQ(move(), 152);
        world.fails = nullptr;
        const Trace trace = Take_Exchanges();
        EXPECT_THAT(trace, Has_Run({"CF", "read", "A4", box}));
        EXPECT_EQ(trace.back(), box);
        EXPECT_EQ(device.motor_busy_polls, 0) << "the motor still runs";
        EXPECT_EQ(status.Last_Error, 152);
    }

    /// Makes a move whose first status fails, for the status's packet and for its reply, four times: as often as the
    /// link tries a failed write or a lost reply. The move gives that failure, and stops the motor before it returns
    /// rather than leave it running on.
    void Expect_Stop_After_A_Failed_Status(sim::Stage& device, const std::function<int32_t()>& move,
                                           const std::string& box)
    {
        const struct {
            Event::Kind transfer;
            int32_t error;
            Trace end;
        } glitches[] = {{Event::Bulk_Out, 153, {"CF", "CF", "CF", "CF", "A4", box}},
                        {Event::Bulk_In, 152, {"CF", "read", "CF", "read", "CF", "read", "CF", "read", "A4", box}}};
        for (const auto& [transfer, error, end] : glitches) {
            device.polls_per_move = 1000;
            world.log.clear();
            world.fails = [transfer, failures = 0](const Event& event) mutable {
                const bool status = transfer == Event::Bulk_In || (!event.data.empty() && event.data[0] == 0xCF);
                return event.kind == transfer && status && failures++ < 4;
            };
            EXPECT_EQ(move(), error);
            world.fails = nullptr;
            const Trace trace = Take_Exchanges();
            ASSERT_GE(trace.size(), end.size());
            EXPECT_EQ(Trace(trace.end() - static_cast<ptrdiff_t>(end.size()), trace.end()), end) << error;
            EXPECT_EQ(device.motor_busy_polls, 0) << "the motor still runs after " << error;
        }
    }

    /// Makes a stop of a running motor whose packet fails four times, as often as the link tries a failed write. The
    /// stop is sent again.
    void Expect_A_Lost_Stop_Sent_Again(sim::Stage& device, const std::function<int32_t()>& stop)
    {
        device.motor_busy_polls = 1000;
        world.log.clear();
        world.fails = [failures = 0](const Event& event) mutable {
            return event.kind == Event::Bulk_Out && event.data[0] == 0xA4 && failures++ < 4;
        };
        stop();
        world.fails = nullptr;
        EXPECT_THAT(Take_Exchanges(), Has_Run({"A4", "A4", "A4", "A4", "A4", "CF", "read"}));
        EXPECT_EQ(device.motor_busy_polls, 0) << "the motor still runs";
    }
};

} // namespace qmb::test
