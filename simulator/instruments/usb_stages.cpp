/*
 * Simulates moving stages, where time passes by status polls instead of a clock. A command sets a
 * target or a sensor answer together with a number of busy polls; Status counts these down and
 * lets the probe arrive. Chamber adds a heater to the commands and the status and leaves the rest
 * to Stage. The live outputs are read from the same state, each with a test for the packet that
 * would bring it to rest.
 */
#include "simulator/instruments/usb_stages.h"

#include <algorithm>
#include <utility>

#include "hardware_settings.h"

namespace sim {
namespace {

// Tells whether a poll was left before this call: from 2 it gives busy, busy, idle, and it stays
// at 0.
bool Count_Down(int& polls)
{
    const bool busy = polls > 0;
    polls -= busy;
    return busy;
}

} // namespace

Reply Stage::Obey(const Bytes& packet)
{
    Bytes reply{packet[0]};
    switch (packet[0]) {
    case 0xA2:
        Start_Move(packet);
        probe_stopped = false;
        return {};
    case 0xA4:
        // Status moves the probe just on arrival, so a stop drops the target and leaves the probe
        // where the move began.
        if (!ignores_stop) {
            motor_busy_polls = 0;
            probe_target_.reset();
            probe_stopped = true;
        }
        return {};
    case 0xA5: {
        const Bytes text = Slice_Of(packet, 4, packet[1]);
        display[packet[2] == 0xC0].assign(text.begin(), text.end());
        return {};
    }
    case 0xA8:
        initialised = packet[1] & 0x80;
        return {};
    case 0xAA:
        sensor.Receive(packet);
        // The answer exists at once, but 0xCB withholds it until these polls are spent.
        sensor_busy_polls = polls_per_line;
        return {};
    case 0xC8:
        Put_Bytes(reply, 4, Slice_Of(memory, packet[2], packet[1]));
        return reply;
    case 0xC9:
        if (!memory_locked)
            Put_Bytes(memory, packet[2], Slice_Of(packet, 4, packet[1]));
        // Byte 4 is 1 when the lock kept the write out.
        Put_Bytes(reply, 4, {memory_locked});
        return reply;
    // Asking here doesn't count the busy polls down; Status does, so a caller has to poll it in
    // between.
    case 0xCB:
        // The answer is not there until the port has gone idle.
        return sensor_busy_polls > 0 ? reply : sensor.Piece(packet[2] + packet[3] * 256);
    case 0xCF:
        return Status();
    default:
        return {};
    }
}

void Stage::Start_Move(const Bytes& packet)
{
    const bool reverse = (packet[1] & 0x08) != 0;
    const int count = packet[2] + packet[3] * 256;
    // Without bit 1 a count is 16 steps: 10 counts move 160, and with the bit 10. The result is
    // clamped to the travel.
    const int distance = count * ((packet[1] & 0x02) != 0 ? 1 : 16);
    running_to_an_end_ = count == 0xFFFF;
    if (running_to_an_end_)
        probe_target_ = reverse ? 0 : Probe_Travel;
    else
        probe_target_ = std::clamp(probe_position + (reverse ? -distance : distance), 0, Probe_Travel);
    motor_busy_polls = polls_per_move;
}

Bytes Stage::Status()
{
    const bool moving = Count_Down(motor_busy_polls);
    // The first idle poll reports the motor stopped and moves the probe in the same reply. Taking
    // the target out makes it arrive once.
    if (!moving && probe_target_)
        probe_position = *std::exchange(probe_target_, std::nullopt);
    const uint8_t word = switch_bits | moving;
    const uint8_t byte = (initialised ? 0x80 : 0) | (Count_Down(sensor_busy_polls) ? 0x08 : 0);
    Bytes reply{0xCF, error_bits, word, byte};
    // The bytes from 4 to 43 stay zero here; Chamber puts its heater's values among them.
    Put_Bytes(reply, 44, {44, 45, 46});
    return reply;
}

void Stage::Add_Live_Motor(std::vector<Live_Output>& live, const std::string& name) const
{
    // A full run towards 0 is the retract, so its motor doesn't count as live. A forward run or a
    // move by a count does.
    if (motor_busy_polls == 0 || (running_to_an_end_ && probe_target_ == 0))
        return;
    live.push_back({.what = "the motor of the " + name + ", running", .rested_by = [this](const Event& event) {
                        const std::optional<Bytes> packet = event.Packet_To(*this);
                        // A stage that ignores the stop has no packet that rests its motor.
                        return packet && packet->at(0) == 0xA4 && !ignores_stop;
                    }});
}

std::vector<Live_Output> E31_Fixture::Live_Outputs() const
{
    std::vector<Live_Output> live;
    Add_Live_Motor(live, "e31 fixture");
    return live;
}

E31_Fixture::E31_Fixture() : Stage(qmb::KVT_7786_TF_Interface_Guid)
{
    product_id = 0x7786;
    initialised = true;
}

Chamber::Chamber(uint16_t version) : Stage(qmb::Thermex_77TX_Interface_Guid)
{
    product_id = 0x7754;
    device_version = version;
    // Calibrated at -40, 200 and 210 degrees, with the word 300.
    Put_Bytes(memory, 0x28, {0xA4, 0x03, 0x64, 0x07, 0x8C, 0x07, 0, 0, 0x2C, 0x01, 0, 0});
}

std::vector<Live_Output> Chamber::Live_Outputs() const
{
    std::vector<Live_Output> live;
    // The set point is in quarter kelvins, and 0 is off: 1292 / 4 - 273 shows 50 degrees.
    if (set_point_counts != 0)
        live.push_back(
            {.what = "the chamber's heater, set to " + std::to_string(set_point_counts / 4 - 273) + " degrees",
             .rested_by = [this](const Event& event) {
                 const std::optional<Bytes> packet = event.Packet_To(*this);
                 return packet && packet->at(0) == 0xC0 && packet->at(1) == 0 && packet->at(2) == 0;
             }});
    Add_Live_Motor(live, "chamber");
    // A retract runs to the end of the travel, as a count of 0xFFFF with the direction bit.
    if (!Probe_Retracted())
        live.push_back({.what = "the chamber's probe, out", .rested_by = [this](const Event& event) {
                            const std::optional<Bytes> packet = event.Packet_To(*this);
                            return packet && packet->at(0) == 0xA2 && (packet->at(1) & 0x08) != 0 &&
                                   packet->at(2) == 0xFF && packet->at(3) == 0xFF;
                        }});
    return live;
}

Reply Chamber::Obey(const Bytes& packet)
{
    // Handled here and then passed on as well; Stage has no case for it, so no reply follows.
    if (packet[0] == 0xAE)
        digital_reads = packet[1] != 0;
    if (packet[0] != 0xC0)
        return Stage::Obey(packet);
    set_point_counts = packet[1] + packet[2] * 256;
    Bytes reply{0xC0};
    // Lengthens the one-byte reply, so the heater's values sit at the same places as in the
    // status.
    Put_Heater(reply);
    return reply;
}

Bytes Chamber::Status()
{
    // Uses up busy polls, so it must run once for each status reply.
    Bytes reply = Stage::Status();
    if (!sensor.connected)
        reply[1] |= 0x40;
    Put_Heater(reply);
    return reply;
}

void Chamber::Put_Heater(Bytes& reply) const
{
    Bytes word = thermocouple.Word();
    // The status carries the word low byte first, the reverse of the multiplexers' order.
    std::ranges::reverse(word);
    Put_Bytes(reply, 4, word);
    Put_Bytes(reply, 8, {uint8_t(set_point_counts % 256), uint8_t(set_point_counts / 256)});
    // The two low bits of the duty go to bits 4 and 5, the rest to the next byte: 513 gives 0x1C,
    // 0x80.
    Put_Bytes(reply, 12, {uint8_t(duty % 4 * 16 + 0x0C), uint8_t(duty / 4)});
}

} // namespace sim
