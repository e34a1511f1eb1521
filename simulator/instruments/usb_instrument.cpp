/*
 * Queues the replies that Obey gives to accepted packets and hands them out oldest first, one to a
 * read. Also holds what the USB instruments share: the thermocouple's word, the sensor's line
 * buffer, and two helpers that write and cut byte ranges.
 */
#include "simulator/instruments/usb_instrument.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sim {

Usb_Instrument::Usb_Instrument(std::string_view guid) : Usb_Device(guid)
{
    pipes = {{.id = 0x01}, {.id = 0x81}};
}

bool Usb_Instrument::Bulk_Out(uint8_t pipe, const Bytes& data)
{
    // A packet must fill its pipe's packet size exactly, or it is refused.
    if (std::ranges::none_of(pipes,
                             [&](Bulk_Pipe own) { return own.id == pipe && own.max_packet_size == data.size(); }))
        return false;
    Bytes packet = data;
    // Zeros fill a short packet up, so that Obey can index the first 64 bytes unchecked.
    packet.resize(std::max<size_t>(packet.size(), 64));
    last_command = packet[0];
    if (Reply reply = Obey(packet))
        pending_.push_back(std::move(*reply));
    return true;
}

Reply Usb_Instrument::Bulk_In(uint8_t pipe, size_t length)
{
    if (pipe != 0x81 || pending_.empty())
        return {};
    Bytes reply = std::move(pending_.front());
    pending_.pop_front();
    // A shorter reply is padded with zeros; what a short read cuts off is lost.
    reply.resize(length);
    return reply;
}

void Usb_Instrument::Lose_Reply(uint8_t pipe)
{
    if (pipe == 0x81 && !pending_.empty())
        pending_.pop_front();
}

Bytes Thermocouple::Word() const
{
    // A tip of 25.0 and a junction of 20.0 without faults give 01 90 14 00.
    const auto upper = static_cast<uint16_t>(std::lround(tip * 4) * 4);
    const auto lower = static_cast<uint16_t>(std::lround(junction * 16) * 16 + faults);
    return {uint8_t(upper / 256), uint8_t(upper % 256), uint8_t(lower / 256), uint8_t(lower % 256)};
}

void Philtec_Sensor::Receive(const Bytes& packet)
{
    const Bytes text = Slice_Of(packet, 2, packet[1]);
    answer.clear();
    if (!connected || text.empty() || text.back() != '\n')
        return;
    const std::string& line = lines_received.emplace_back(text.begin(), text.end() - 1);
    const auto known = answers.find(line.substr(0, line.find(' ')));
    // The length has to fit the single byte that Piece puts first.
    answer = (known != answers.end() ? known->second : line + "\r\n").substr(0, 255);
}

Bytes Philtec_Sensor::Piece(size_t offset) const
{
    Bytes buffer{uint8_t(answer.size())};
    Put_Bytes(buffer, 1, {answer.begin(), answer.end()});
    Bytes reply{0xCB};
    Put_Bytes(reply, 1, Slice_Of(buffer, offset, 61));
    return reply;
}

void Put_Bytes(Bytes& packet, size_t place, const Bytes& bytes)
{
    packet.resize(std::max(packet.size(), place + bytes.size()));
    std::ranges::copy(bytes, packet.begin() + place);
}

Bytes Slice_Of(const Bytes& bytes, size_t place, size_t count)
{
    // Both ends are clamped, so a place beyond the end gives an empty result.
    return {bytes.begin() + std::min(place, bytes.size()), bytes.begin() + std::min(place + count, bytes.size())};
}

} // namespace sim
