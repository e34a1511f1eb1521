#include "simulator/tester/oscilloscope.h"

#include <algorithm>

#include "simulator/core/world.h"

namespace sim {

Oscilloscope::Oscilloscope(Tester& tester)
{
    const bool streams = tester.product_id == 0xFE03;
    tester.on_out[streams ? 0x40 : 0x2A] = [this](Setup_Packet setup, const Bytes&) {
        capturing = true;
        position_ = 0;
        ready_at_ = The_World().Seconds() + 250e-9 * setup.value * setup.index;
        return true;
    };
    tester.on_out[streams ? 0x41 : 0x2D] = [this](Setup_Packet, const Bytes&) {
        capturing = false;
        return true;
    };
    if (streams) {
        tester.on_bulk_in = [this](uint8_t, size_t length) { return capturing ? Next_Bytes(length) : Reply{}; };
        return;
    }
    tester.on_in[0x2C] = [this](Setup_Packet, size_t) { return Bytes{Ready()}; };
    tester.on_in[0x2B] = [this](Setup_Packet, size_t length) {
        Bytes reply = Next_Bytes(std::max<size_t>(length, 1) - 1);
        reply.insert(reply.begin(), Ready());
        return reply;
    };
}

bool Oscilloscope::Ready() const
{
    return capturing && The_World().Seconds() >= ready_at_;
}

Bytes Oscilloscope::Next_Bytes(size_t length)
{
    Bytes bytes(length);
    std::ranges::generate(bytes, [&] { return signal(position_++); });
    return bytes;
}

} // namespace sim
