#include "simulator/instruments/usb_thermal_controls.h"

#include "hardware_settings.h"

namespace sim {

ZELK_II::ZELK_II() : Usb_Instrument(qmb::ZELK_II_Interface_Guid) {}

Reply ZELK_II::Obey(const Bytes& packet)
{
    switch (packet[0]) {
    case 0xC0:
        set_point_counts = int16_t(packet[1] * 256 + packet[2]);
        [[fallthrough]];
    case 0xCF: {
        Bytes reply{packet[0], 0x12, 0x34, 0x56};
        Put_Bytes(reply, 4, thermocouple.Word());
        Put_Bytes(reply, 8, {uint8_t(set_point_counts >> 8), uint8_t(set_point_counts)});
        Put_Bytes(reply, 12, {uint8_t(duty / 4), uint8_t(duty % 4 * 16 + 0x0C)});
        return reply;
    }
    case 0xCA:
        sensor.Receive(packet);
        return {};
    case 0xCB:
        return sensor.Piece(packet[2] * 256 + packet[3]);
    default:
        return {};
    }
}

std::vector<Live_Output> ZELK_II::Live_Outputs() const
{
    if (set_point_counts <= Off)
        return {};
    return {{.what = "the ZELK II's heater, set to " + std::to_string(set_point_counts / 4) + " degrees",
             .rested_by = [this](const Event& event) {
                 const std::optional<Bytes> packet = event.Packet_To(*this);
                 return packet && packet->at(0) == 0xC0 && int16_t(packet->at(1) << 8 | packet->at(2)) <= Off;
             }}};
}

std::vector<Live_Output> Thermal_Accessory::Live_Outputs() const
{
    if (!heater_enabled)
        return {};
    return {{.what = "the thermal accessory's heater, on", .rested_by = [this](const Event& event) {
                 const std::optional<Bytes> packet = event.Packet_To(*this);
                 return packet && packet->at(0) == 0xC0 && packet->at(1) == 0;
             }}};
}

Thermal_Accessory::Thermal_Accessory() : Usb_Instrument(qmb::Thermal_Accessory_Interface_Guid) {}

Reply Thermal_Accessory::Obey(const Bytes& packet)
{
    if (packet[0] == 0xC0)
        heater_enabled = packet[1] != 0;
    // Its status byte says that neither temperature input is connected.
    return Bytes{packet[0], 0, 0, 0x03};
}

} // namespace sim
