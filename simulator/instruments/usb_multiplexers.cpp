/*
 * Keeps the relay state of two multiplexers and answers their commands from it. Obey switches
 * relays and builds replies that begin with the command's echo; Live_Outputs reports relays that
 * are not all open, together with the test for the packet that opens them.
 */
#include "simulator/instruments/usb_multiplexers.h"

#include "hardware_settings.h"

namespace sim {

Mux_6643::Mux_6643(const std::string& serial_number) : Usb_Instrument(qmb::KVT_6643_Mux_Interface_Guid)
{
    const std::string texts[] = {"Mux 6643 Rev B", "MuxKD 7/B", serial_number, "Sixteen letters!"};
    // The texts start at 8, 24, 40 and 56 and are written in order, so the last one overwrites the
    // excess of a longer serial number.
    for (size_t k = 0; k < 4; ++k)
        Put_Bytes(memory, 8 + 16 * k, {texts[k].begin(), texts[k].end()});
}

Reply Mux_6643::Obey(const Bytes& packet)
{
    Bytes reply{packet[0]};
    switch (packet[0]) {
    case 0xC0:
        relays_a = packet[1];
        relays_b = packet[2];
        return reply;
    case 0xC8:
        // Address and count are at most 255 each, so a read ends within the 512 bytes.
        Put_Bytes(reply, 4, Slice_Of(memory, packet[3], packet[1]));
        return reply;
    case 0xC9:
        Put_Bytes(memory, packet[3], Slice_Of(packet, 4, packet[1]));
        return reply;
    case 0xCF:
        // These bytes fill 1 to 13, with the relays at 12 and 13, just before the thermocouple's
        // word.
        Put_Bytes(reply, 1, {0, 0x5A, 0, 0, 0x01, 0x43, 0x66, 0xB0, 0x01, 0x02, 0, relays_a, relays_b});
        Put_Bytes(reply, 14, thermocouple.Word());
        return reply;
    default:
        return {};
    }
}

namespace {

std::function<bool(const Event&)> Opened_By_Relay_Command(const Usb_Device& mux)
{
    // The mux is held by reference, so it must outlive the returned function.
    return [&mux](const Event& event) {
        const std::optional<Bytes> packet = event.Packet_To(mux);
        return packet && packet->at(0) == 0xC0 && packet->at(1) == 0 && packet->at(2) == 0;
    };
}

} // namespace

std::vector<Live_Output> Mux_6643::Live_Outputs() const
{
    if (relays_a == 0 && relays_b == 0)
        return {};
    return {{.what = "the relays of the 6643 multiplexer at " + Hex({relays_a, relays_b}),
             .rested_by = Opened_By_Relay_Command(*this)}};
}

std::vector<Live_Output> Mux_Q9315X::Live_Outputs() const
{
    if (relays == 0)
        return {};
    return {{.what = "the relays of the Q9315X multiplexer at " + std::to_string(relays),
             .rested_by = Opened_By_Relay_Command(*this)}};
}

Mux_Q9315X::Mux_Q9315X() : Usb_Instrument(qmb::KVT_Q9315X_Mux_Interface_Guid) {}

Reply Mux_Q9315X::Obey(const Bytes& packet)
{
    // Unlike the 6643, this one sends no reply to 0xC0. Bytes 1 and 2 give 258.
    if (packet[0] == 0xC0)
        relays = packet[1] * 256 + packet[2];
    if (packet[0] != 0xCF)
        return {};
    Bytes reply{0xCF, 0x09, 0x31, 0x50, uint8_t(relays / 256), uint8_t(relays % 256)};
    Put_Bytes(reply, 6, thermocouple.Word());
    return reply;
}

} // namespace sim
