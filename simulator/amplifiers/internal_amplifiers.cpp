/*
 * Simulates the amplifiers inside a tester, in three forms: one switched by an expander, one with
 * an expander and a memory of range records, and one whose controller takes framed commands. Each
 * constructor sets the reply to vendor request 0x19 and attaches its chips to the bus, and later
 * bus writes decide whether the amplifier is engaged and at which gain. Live outputs pair that
 * state with a test for the events that end it. The controller prepares its reply while it obeys a
 * command, so a read returns the result of the command before it.
 */
#include "simulator/amplifiers/internal_amplifiers.h"

#include <algorithm>
#include <optional>

#include "hardware_settings.h"

namespace sim {
namespace {

void Set_Amplifier_Bits(Tester& tester, uint8_t bits)
{
    // Replaces the previous handler, so the part fitted last decides what the tester reports.
    tester.on_in[0x19] = [bits](Setup_Packet, size_t) { return Bytes{bits}; };
}

Bytes Text_Field(const std::string& text)
{
    Bytes field(text.begin(), text.end());
    // Pads with zeros or cuts to 16 bytes; a text of 16 or more has no terminator.
    field.resize(16);
    return field;
}

/// Limit, current, slew rate, gain, monitor ratio, two times and two bandwidths, behind the amplifier's ID.
Bytes Short_Record(uint32_t id, int32_t volts)
{
    // For 200 V the limit is 200001 and the gain -20000, in thousandths. The ten words take 40
    // bytes, on which the addresses in Expander_Amplifier depend.
    return Bytes_Of(
        {static_cast<int32_t>(id), volts * 1000 + 1, 60000, 7000000, volts * -100, 12000, 701, 702, 9001, 9002});
}

/// Limit, current, gain, offset, monitor ratio and offset, slew rate, two times and two bandwidths.
Bytes Long_Record(int32_t volts)
{
    // Eleven words, 44 bytes; unlike the short record it has no ID, which Fill_Memory() stores
    // once at the start.
    return Bytes_Of({volts * 1000 + 1, 60000, volts * -100, 4, 12000, 6, 7000000, 701, 702, 9001, 9002});
}

/// Whether writing the event's bytes, if it writes any to `address`, would leave the expander's pins so.
bool Leaves_Pins(const Event& event, uint8_t address, const IO_Expander& expander,
                 const std::function<bool(uint8_t pins)>& wanted)
{
    const std::optional<Bytes> bytes = event.I2C_Bytes_To(address);
    if (!bytes || bytes->empty())
        return false;
    IO_Expander after = expander;
    after.Write(*bytes);
    return wanted(after.Pins());
}

} // namespace

void Remove_Internal_Amplifier(Tester& tester)
{
    Set_Amplifier_Bits(tester, 0x18);
}

Older_Amplifier::Older_Amplifier(Tester& tester, int volts)
    : volts_(volts), power_switch_(tester.bus.Attach<IO_Expander>(0x82))
{
    // Against the 0x18 of a tester without one, 200 V clears bit 0x08 and any other voltage clears
    // 0x10; both set bit 0x01.
    Set_Amplifier_Bits(tester, volts == 200 ? 0x11 : 0x09);
    // These two products have only the bit that says "fitted".
    if (tester.product_id == 0xFE6A || tester.product_id == 0xFE6B)
        tester.eeprom.memory.at(466) = volts == 200 ? '2' : '1';
}

Expander_Amplifier::Expander_Amplifier(Tester& tester, int32_t id)
    : expander(tester.bus.Attach<IO_Expander>(0x4C)), eeprom(tester.bus.Attach<I2C_EEPROM>(0xAC))
{
    // The request then reports no amplifier, so a library has to find this one by its chips on the
    // bus.
    Remove_Internal_Amplifier(tester);
    size_t address = 256;
    // ID 10 has records at 256, 296, 336 and 376; any other ID has three, the last at 336. The
    // highest range comes twice.
    for (const int32_t volts : id == 10 ? Words{200, 200, 100, 50} : Words{100, 100, 50}) {
        eeprom.Store(address, Short_Record(id, volts));
        address += 40;
    }
}

std::vector<Live_Output> Older_Amplifier::Live_Outputs() const
{
    if (!Engaged())
        return {};
    return {{.what = "the internal amplifier, engaged by its power switch", .rested_by = [this](const Event& event) {
                 return Leaves_Pins(event, 0x82, power_switch_, [](uint8_t pins) { return (pins & 1) != 0; });
             }}};
}

std::vector<Live_Output> Expander_Amplifier::Live_Outputs() const
{
    if (!Engaged())
        return {};
    return {{.what = "the internal amplifier, engaged by its expander", .rested_by = [this](const Event& event) {
                 return Leaves_Pins(event, 0x4C, expander, [](uint8_t pins) { return (pins & 0x40) != 0; });
             }}};
}

double Expander_Amplifier::Engaged_Gain() const
{
    const uint8_t pins = expander.Pins();
    // Pin 0x04 takes precedence: when it is low the gain is -5, whatever pin 0x02 says.
    return (pins & 0x04) == 0 ? -5 : (pins & 0x02) == 0 ? -10 : -20;
}

Controller_Amplifier::Controller_Amplifier(Tester& tester, uint32_t id) : id_(id)
{
    Remove_Internal_Amplifier(tester);
    Fill_Memory();
    tester.bus.Attach<Wired_Device>(
        0x4E, [this](const Bytes& frame) { Obey(frame); }, [this] { return reply_; });
}

bool Controller_Amplifier::Has_Single_Range_Layout() const
{
    // Both conditions count: an ID ending in 0x1008 may have one range, but its last byte is above
    // 6, so it gets the long layout.
    return Range_Volts().size() == 1 && (id_ & 0xFF) <= 6;
}

std::vector<int32_t> Controller_Amplifier::Range_Volts() const
{
    switch (id_ & 0xFF00) {
    case 0x0300:
        return {30};
    case 0x1000:
        return id_ >> 24 == 0xA2 || (id_ & 0xFF) >= 10 ? Words{50, 100} : Words{100};
    case 0x2000:
        return {50, 100, 200};
    default:
        return {100, 200, 500};
    }
}

void Controller_Amplifier::Fill_Memory()
{
    auto next = memory.begin();
    // Each call continues where the last one ended, so the order of the calls is the layout. The
    // longest, with three ranges, ends at 40 + 3 * 44 = 172 bytes, which the memory must hold.
    const auto append = [&](const Bytes& bytes) { next = std::ranges::copy(bytes, next).out; };
    const auto append_texts = [&] {
        append(Text_Field("Simulated amp"));
        append(Text_Field("SIM-001"));
    };

    append({0, 0, 0x39, 0x17});
    append(Bytes_Of({static_cast<int32_t>(id_)}));
    if (Has_Single_Range_Layout()) {
        // The record starts at 64 and the texts follow at 104. In the other layout the texts start
        // at 8 and the records at 40.
        next = memory.begin() + 64;
        append(Short_Record(id_, Range_Volts().front()));
        append_texts();
        return;
    }
    append_texts();
    for (const int32_t volts : Range_Volts())
        append(Long_Record(volts));
}

bool Controller_Amplifier::Engaged() const
{
    // An open interlock disengages the amplifier without clearing engaged_, so closing it again
    // restores the former state.
    return engaged_ && !interlock_open && (!Is_Sequenced() || path == 2);
}

std::vector<Live_Output> Controller_Amplifier::Live_Outputs() const
{
    // Its commands are frames [length][command][argument].
    const auto command = [](const Event& event, uint8_t code) -> std::optional<uint8_t> {
        const std::optional<Bytes> frame = event.I2C_Bytes_To(0x4E);
        if (!frame || frame->size() < 2 || frame->at(0) != frame->size() + 1 || frame->at(1) != code)
            return std::nullopt;
        // A missing argument counts as 0, which differs from nullopt, the answer for a frame that
        // is not this command.
        return frame->size() > 2 ? frame->at(2) : 0;
    };
    std::vector<Live_Output> live;
    if (in_task)
        live.push_back({.what = "the internal amplifier, in its task mode",
                        .rested_by = [command](const Event& event) { return command(event, 0xCA).value_or(0) != 0; }});
    if (Engaged())
        live.push_back({.what = "the internal amplifier, engaged", .rested_by = [this, command](const Event& event) {
                            // Command 0xC7 counts by its presence, whatever its argument. The
                            // default of 2 keeps unrelated frames from passing for a change of
                            // path.
                            return command(event, 0xC7) || (Is_Sequenced() && command(event, 0xC2).value_or(2) != 2);
                        }});
    return live;
}

bool Controller_Amplifier::Identified_By(const Event& event) const
{
    const std::optional<Bytes> frame = event.I2C_Bytes_To(0x4E);
    // A read counts only after command 0xC8, since its reply then holds memory contents rather
    // than a status.
    return event.Probes_I2C(0x4E) || (frame && frame->size() >= 2 && frame->at(1) == 0xC8) ||
           (event.Reads_I2C(0x4E) && last_command == 0xC8);
}

double Controller_Amplifier::Engaged_Gain() const
{
    const std::vector<int32_t> volts = Range_Volts();
    if (volts.size() == 1)
        return volts.front() / -10.0;
    return Is_Sequenced() && step_ == 0 ? -10 : -step_;
}

Bytes Controller_Amplifier::Status() const
{
    // The alarm goes in byte 5 for sequenced amplifiers, in byte 2 for the others, and in both for
    // the two IDs below unless they are sequenced.
    const uint8_t alarm = !interlock_open ? 0 : Is_Sequenced() ? 0x40 : 0x10;
    const bool long_status = Is_Sequenced() || id_ == 0xA0642003 || id_ == 0xA0642004;
    return {8, 0, Is_Sequenced() ? uint8_t{0} : alarm, 0, fault, long_status ? alarm : uint8_t{0}, 0, 0};
}

void Controller_Amplifier::Write_Memory(size_t offset, const Bytes& data)
{
    // Two bytes at this offset are a key, low byte first, and are not stored; any value but the
    // right one closes the memory again. While it is closed, writes are dropped silently, except
    // in the single-range layout, which needs no key.
    if (offset == qmb::Amp_Write_Protection_Offset && data.size() == 2)
        memory_open = (data[0] | data[1] << 8) == qmb::Amp_Memory_Open;
    else if (memory_open || Has_Single_Range_Layout())
        for (const uint8_t byte : data)
            memory.at(offset++) = byte;
}

void Controller_Amplifier::Obey(const Bytes& frame)
{
    if (frame.size() < 2 || frame[0] != frame.size() + 1)
        return;
    // Evaluated on demand, because most commands have no bytes 3 and 4 and at() would throw.
    const auto offset = [&] { return static_cast<size_t>(frame.at(3) << 8 | frame.at(4)); };
    last_command = frame[1];

    switch (frame[1]) {
    case 0xC1:
        step_ = frame.at(2);
        break;
    case 0xC2:
        path = frame.at(2);
        break;
    case 0xC6:
        engaged_ = !interlock_open;
        break;
    case 0xC7:
        engaged_ = false;
        break;
    case 0xC8:
        // Four zero bytes precede the data: the frame 6, 0xC8, 4, 0, 40 yields 8 bytes, the last
        // four from offset 40. The early return keeps the status from replacing them.
        reply_ = Bytes(4);
        for (size_t k = 0; k < frame.at(2); ++k)
            reply_.push_back(memory.at(offset() + k));
        return;
    case 0xC9:
        Write_Memory(offset(), Bytes(frame.begin() + 5, frame.end()));
        break;
    case 0xCA:
        in_task = frame.at(2) == 0;
        break;
    default:
        break;
    }
    reply_ = Status();
}

} // namespace sim
