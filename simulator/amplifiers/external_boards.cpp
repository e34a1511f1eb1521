/*
 * Models the hardware between a tester and an external amplifier as handlers on the tester's I2C
 * bus or on its vendor requests 0x25 and 0x26. Host writes change a few state bytes or switches,
 * and route, gain, status and live outputs are worked out from that state whenever they are asked
 * for. Each live output carries a predicate that tells whether a given event would bring it to
 * rest, judged against the part's state at the time of the call. The handlers and most of these
 * predicates hold a pointer to their part, so the part must stay in place while they are in use.
 */
#include "simulator/amplifiers/external_boards.h"

namespace sim {
namespace {

// The relays, as the first boards have them on their output byte
constexpr uint8_t Inhibit = 0x01;
constexpr uint8_t First_Attenuator = 0x04;
constexpr uint8_t Second_Attenuator = 0x08;
constexpr uint8_t Route_2 = 0x40;
constexpr uint8_t Route_1 = 0x80;

/// Stands at a bus address for a memory that a board owns.
class Memory_Socket : public I2C_Device {
public:
    // Takes a function rather than a reference, because the memory behind one address can change
    // between transfers, as it does behind the multiplexer.
    explicit Memory_Socket(std::function<I2C_EEPROM&()> memory) : memory_(std::move(memory)) {}

    bool Acknowledges() override { return memory_().Acknowledges(); }
    void Write(const Bytes& data) override { memory_().Write(data); }
    Bytes Read(size_t length) override { return memory_().Read(length); }

private:
    std::function<I2C_EEPROM&()> memory_;
};

} // namespace

// The starting output bytes leave a board idle: 0x88 is 0x11 with its bits in reverse order, to
// suit As_Wired(). On the bus all pins also start as inputs, so a host must write register 6 as
// well as register 2 before a relay closes.
Amplifier_Board::Amplifier_Board(Tester& tester, int32_t type, Amplifier_Rating rating, Board_Link link)
    : output(type == 2500   ? 0x80
             : type >= 2300 ? 0x88
                            : 0x11),
      output_pins_as_inputs(link == Board_Link::Bus ? 0xFF : 0), type_(type)
{
    link_ = link;
    const bool two_routes = type == 2200 || type == 2300;
    // Type 2300 stores 2000, 2300, 2, 1, 1, 10000; type 2500 stores 2000, 2500, 1, 0, 1, 4000;
    // type 2750 differs from the latter in its type and its last word, 10000.
    id_memory.Store(
        0, Bytes_Of({2000, type, two_routes ? 2 : 1, two_routes, 1, two_routes || type >= 2700 ? 10000 : 4000}));
    for (I2C_EEPROM& memory : range_memories)
        memory.Store(0, Bytes_Of(rating.Record()));

    if (link == Board_Link::Bus)
        Attach_To_Bus(tester.bus);
    else
        Attach_To_Port(tester, link == Board_Link::Mirrored_Port);
}

void Amplifier_Board::Attach_To_Bus(I2C_Bus& bus)
{
    bus.Attach<Memory_Socket>(0xA4, [this]() -> I2C_EEPROM& { return id_memory; });
    // The channel is looked up at each transfer, so a host has to select it at 0xE6 first: byte 4
    // gives route 1's memory and byte 5 route 2's. Any other selection makes at() throw on the
    // next access here.
    bus.Attach<Memory_Socket>(0xAA, [this]() -> I2C_EEPROM& { return range_memories.at(mux_channel_); });
    bus.Attach<Wired_Device>(
        0xE6, [this](const Bytes& data) { mux_channel_ = data.at(0) - 4; }, [] { return Bytes{}; });

    // A single byte just selects the register for the next read; a second byte is also stored, if
    // the register is 2 or 6.
    const auto write = [this](const Bytes& data) {
        register_ = data.at(0);
        if (data.size() == 2 && register_ == 2)
            output = data[1];
        if (data.size() == 2 && register_ == 6)
            output_pins_as_inputs = data[1];
    };
    bus.Attach<Wired_Device>(0x48, write, [this] {
        return Bytes{register_ == 1 ? Status() : register_ == 2 ? output : output_pins_as_inputs};
    });
}

// Even keys write and odd keys read, which the callers check. Keys 16 and 17 give range memory 0,
// 18 and 19 give memory 1; an unknown key gives null.
I2C_EEPROM* Amplifier_Board::Memory_Of_Key(uint8_t key)
{
    if (key == 112 || key == 113)
        return &id_memory;
    return key >= 16 && key <= 19 ? &range_memories.at((key - 16) / 2) : nullptr;
}

void Amplifier_Board::Attach_To_Port(Tester& tester, bool mirrored)
{
    const auto line = [mirrored](uint8_t byte) { return mirrored ? Mirrored(byte) : byte; };
    // The key is in the high byte of the index, the address or output byte in the high byte of the
    // value, and the data for a memory in its low byte. On a mirrored port each of them is
    // mirrored before use.
    tester.on_out[0x25] = [this, line](Setup_Packet setup, const Bytes&) {
        const uint8_t key = line(setup.index >> 8);
        if (key == 21)
            output = line(setup.value >> 8);
        else if (I2C_EEPROM* memory = Memory_Of_Key(key); memory != nullptr && key % 2 == 0)
            memory->memory.at(line(setup.value >> 8)) = line(setup.value & 0xFF);
        return true;
    };
    tester.on_in[0x26] = [this, line](Setup_Packet setup, size_t) {
        const uint8_t key = line(setup.index >> 8);
        if (const I2C_EEPROM* memory = Memory_Of_Key(key); memory != nullptr && key % 2 == 1)
            return memory->Load(line(setup.value >> 8), 1);
        return Bytes{key == 20 ? Status() : uint8_t{0xFF}};
    };
}

// A relay counts as closed if its bit is set and its pin is an output. On type 2300 with all pins
// as outputs, 0x01 mirrors to 0x80 and gives route 1, while 0x88 mirrors to 0x11, whose Inhibit
// bit overrides any route. Both route bits together give 3.
int Amplifier_Board::Live_Route() const
{
    const uint8_t relays = As_Wired(output & ~output_pins_as_inputs);
    if ((relays & Inhibit) != 0)
        return 0;
    return ((relays & Route_1) != 0 ? 1 : 0) + ((relays & Route_2) != 0 ? 2 : 0);
}

// Applies the rules of Live_Route() to bytes not yet written, so that an event can be judged
// without changing the board. The two must stay in step.
int Amplifier_Board::Route_With(uint8_t output_byte, uint8_t pins_as_inputs) const
{
    const uint8_t relays = As_Wired(output_byte & ~pins_as_inputs);
    if ((relays & Inhibit) != 0)
        return 0;
    return ((relays & Route_1) != 0 ? 1 : 0) + ((relays & Route_2) != 0 ? 2 : 0);
}

std::vector<Live_Output> Amplifier_Board::Live_Outputs() const
{
    if (Live_Route() == 0)
        return {};
    const auto rested_by = [this](const Event& event) {
        if (link_ == Board_Link::Bus) {
            const std::optional<Bytes> bytes = event.I2C_Bytes_To(0x48);
            if (!bytes || bytes->size() != 2)
                return false;
            // One write changes one register, so the other is taken from the present state.
            // Turning the route's pin into an input therefore rests the board as well as clearing
            // its output bit does.
            return bytes->at(0) == 2   ? Route_With(bytes->at(1), output_pins_as_inputs) == 0
                   : bytes->at(0) == 6 ? Route_With(output, bytes->at(1)) == 0
                                       : false;
        }
        const auto line = [this](uint8_t byte) { return link_ == Board_Link::Mirrored_Port ? Mirrored(byte) : byte; };
        return event.kind == Event::Vendor_Out && event.setup.request == 0x25 && line(event.setup.index >> 8) == 21 &&
               Route_With(line(event.setup.value >> 8), output_pins_as_inputs) == 0;
    };
    return {{.what = "route " + std::to_string(Live_Route()) + " of the type-" + std::to_string(type_) + " board",
             .rested_by = rested_by}};
}

// On the bus a probe, read or write of the ID memory counts; on the port just a read, by key 113.
bool Amplifier_Board::Identified_By(const Event& event) const
{
    if (link_ == Board_Link::Bus)
        return event.Reads_I2C(0xA4) || event.I2C_Bytes_To(0xA4) || event.Probes_I2C(0xA4);
    const auto line = [this](uint8_t byte) { return link_ == Board_Link::Mirrored_Port ? Mirrored(byte) : byte; };
    return event.kind == Event::Vendor_In && event.setup.request == 0x26 && line(event.setup.index >> 8) == 113;
}

int Amplifier_Board::Attenuation() const
{
    return ((As_Wired(output) & First_Attenuator) != 0) + ((As_Wired(output) & Second_Attenuator) != 0);
}

// Byte 16 is the fifth word of the range record, the gain in thousandths: 400000 gives 400. Since
// it is read from the memory each time, a host that rewrites the record changes the simulated gain
// too. Route 3 uses the first memory.
double Amplifier_Board::Live_Gain() const
{
    return Words_In(range_memories.at(Live_Route() == 2).memory, 16, 1).front() / 1000.0;
}

uint8_t Amplifier_Board::Status() const
{
    if (stuck_status)
        return *stuck_status;
    // Idle needs Inhibit set and both route bits clear; the attenuators don't matter. Type 2300
    // then reports 0x82 mirrored, 0x41, or 0xC1 with a fault.
    const bool idle = (As_Wired(output) & (Inhibit | Route_1 | Route_2)) == Inhibit;
    if (type_ == 2500)
        return idle || fault ? 0xC0 : 0x40;
    return As_Wired((idle ? 0x82 : 0x04) | (fault ? 0x01 : 0));
}

HV_Interface::HV_Interface(Tester& tester, uint32_t code, double gain, uint16_t type)
    : board_code(code), gain_(gain), type_(type)
{
    tester.bus.Attach<Wired_Device>(
        0xD4, [this](const Bytes& frame) { Obey(frame); }, [this] { return Status(); });
}

Bytes HV_Interface::Status() const
{
    const bool idle = !switches_[1] && !switches_[3] && switches_[4] && !switches_[5] && switches_[6];
    // The first byte is the length of the whole reply: these 8 bytes and three words of 4 make 20.
    Bytes status{20, 0xCF, flags, 0, 0, static_cast<uint8_t>(idle ? 0xD7 : 0x28), 1, 0};
    for (const uint8_t byte : Bytes_Of({type_ << 16 | 2000, static_cast<int32_t>(board_code), 0}))
        status.push_back(byte);
    return status;
}

std::vector<Live_Output> HV_Interface::Live_Outputs() const
{
    if (Live_Route() == 0)
        return {};
    // The route needs switch 3 on and switch 4 off, so either 0xC3 with 0 or 0xC4 with a nonzero
    // argument opens it. The length test matches that of Obey(), which would ignore any other
    // frame.
    return {{.what = "the route of the high-voltage interface", .rested_by = [](const Event& event) {
                 const std::optional<Bytes> frame = event.I2C_Bytes_To(0xD4);
                 return frame && frame->size() >= 5 && frame->at(0) == frame->size() + 1 &&
                        ((frame->at(1) == 0xC3 && frame->at(2) == 0) || (frame->at(1) == 0xC4 && frame->at(2) != 0));
             }}};
}

void HV_Interface::Obey(const Bytes& frame)
{
    // The length byte is one more than the bytes that arrive here: a frame of 5 starts with 6.
    if (frame.size() < 5 || frame[0] != frame.size() + 1)
        return;
    if (frame[1] >= 0xC0 && frame[1] <= 0xC6)
        switches_.at(frame[1] - 0xC0) = frame[2] != 0;
    if (frame[1] == 0xCA && frame[2] == 4)
        board_code = Words_In(frame, 3, 1).front();
}

External_200V_Amplifier::External_200V_Amplifier(Tester& tester)
    : expander(tester.bus.Attach<IO_Expander>(0x4A)), range_memory(tester.bus.Attach<I2C_EEPROM>(0xAA))
{
    size_t address = 0;
    for (const int32_t volts : {200, 200, 100, 50, 10}) {
        const Amplifier_Rating rating{.volts = volts, .gain = volts == 10 ? 1000 : volts * -100, .kind = 8};
        // Gains are in thousandths and agree with Gain(): 200 V stores -20000 for -20, 50 V stores
        // -5000 for -5, and 10 V stores 1000 for 1. Each record takes ten words, hence the step of
        // 40 bytes.
        range_memory.Store(address, Bytes_Of(rating.Record()));
        address += 40;
    }
}

std::vector<Live_Output> External_200V_Amplifier::Live_Outputs() const
{
    constexpr uint8_t gain_pins = 0x0E;
    if ((expander.Pins() & gain_pins) == gain_pins)
        return {};
    const auto rested_by = [this](const Event& event) {
        const std::optional<Bytes> bytes = event.I2C_Bytes_To(0x4A);
        if (!bytes || bytes->empty())
            return false;
        // The write is tried on a copy, so the real expander keeps its state and any of its
        // registers may be the one written.
        IO_Expander after = expander;
        after.Write(*bytes);
        return (after.Pins() & gain_pins) == gain_pins;
    };
    return {{.what = "the external 200 V amplifier at gain " + std::to_string(static_cast<int>(Gain())),
             .rested_by = rested_by}};
}

double External_200V_Amplifier::Gain() const
{
    const uint8_t pins = expander.Pins();
    // The first low pin in this order decides: 0x06 gives 1, 0x0A gives -5 and 0x0C gives -10.
    return (pins & 0x08) == 0 ? 1 : (pins & 0x04) == 0 ? -5 : (pins & 0x02) == 0 ? -10 : -20;
}

} // namespace sim
