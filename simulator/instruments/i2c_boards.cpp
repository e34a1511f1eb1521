/*
 * Simulates the command handling of a signal generator, a matrix board, a current source and a
 * selector. The constructors fill the memory with identities, texts and words. Execute then turns
 * each command into a change of state, a reply or both. Live_Outputs compares that state with rest
 * and lists what differs, together with a test for the event that would bring it back.
 */
#include "simulator/instruments/i2c_boards.h"

namespace sim {

Signal_Generator::Signal_Generator() : Bridging_Instrument(0x5532)
{
    Store_Text(8, "5532 Signal Gen");
    Store_Text(24, "Rev C");
    // At four bytes a word, the twelve words from 40 end at 88, just where the next block starts,
    // so a word added here would run into it.
    Store_Words(40, {10'000, 1'000'000, 0, 1, 2, 3, 8000, 2'000'000, 0, 4, 5, 6});
    Store_Words(88, {500'000, 100, 7, 8, 9, 5000, 1'000'000, -5000, 24'999'000});
}

Bytes Signal_Generator::Execute(uint8_t command, const Bytes& arguments)
{
    // DE only stores the range; the count itself is made by a later DF, with the range held at
    // that moment.
    if (command == 0xDE)
        counter_range_ = arguments.at(0);
    if (command == 0xDF) {
        const bool prescaled = switches[0xC5] != 0;
        const Count count = Count_Cycles(counter_range_, prescaled ? 4 : 1, 2e6);
        status[13] = count.all_cycles ? 0x40 : 0;
        status[Counter_Status] = (count.clock_overflow ? 0x80 : 0) | (prescaled ? 0x08 : 0);
        status[Counter_Gates] = signal_frequency > 0 ? 1 : 0;
    }
    // The status bytes are filled in first, because the base class gives the reply.
    return Bridging_Instrument::Execute(command, arguments);
}

std::vector<Live_Output> Signal_Generator::Live_Outputs() const
{
    std::vector<Live_Output> live;
    Add_Unless_At_Rest(live, *this, "Vout1 of the signal generator", {0x1E, 24}, 0, 0.001);
    Add_Unless_At_Rest(live, *this, "Vout2 of the signal generator", {0x1E, 25}, 0, 0.002);
    Add_Unless_At_Rest(live, *this, "the offset of the signal generator", {0x18, 24}, 5000, 0.001);
    const struct {
        const char* name;
        // The two relays rest at 1 and the cross-connect at 0, so "on" in the text stands for 0
        // with the first two and for 1 with the last.
        uint8_t command, rest;
    } switched[] = {{"waveform relay", 0xC1, 1}, {"Vout2 relay", 0xC6, 1}, {"cross-connect", 0xC2, 0}};
    for (const auto& [name, command, rest] : switched) {
        // The command and its rest value are captured by copy, since the table is local and the
        // list is returned. A switch without a value counts as at rest.
        Add_Unless_At_Rest(live, *this, std::string("the ") + name + " of the signal generator, on",
                           [command = command, rest = rest](const Signal_Generator& at) {
                               return at.Switch(command).value_or(rest) == rest;
                           });
    }
    return live;
}

Matrix_Board::Matrix_Board()
{
    Set_Identity(0x8876);
    Store_Text(8, "8876 VStik Proj");
    Store_Text(24, "Rev A");
    Store_Words(40, {10'000, 1'000'000, 0, 5000, 500'000, -5000});
}

Bytes Matrix_Board::Execute(uint8_t command, const Bytes& arguments)
{
    if (command == 0xC0) {
        status[14] = arguments.at(0);
        status[15] = arguments.at(1);
    }
    // The leading 4 is dropped, the second byte becomes the command for Write_DAC and what follows
    // becomes its arguments. C5 with another first byte changes nothing here.
    if (command == 0xC5 && arguments.at(0) == 4)
        Write_DAC(arguments.at(1), {arguments.begin() + 2, arguments.end()});
    return {};
}

std::vector<Live_Output> Matrix_Board::Live_Outputs() const
{
    std::vector<Live_Output> live;
    Add_Unless_At_Rest(live, *this, "DAC A of the matrix board", {0x1E, 24}, 0, 0.001);
    Add_Unless_At_Rest(live, *this, "DAC B of the matrix board", {0x1E, 25}, 10000, 0.0005);
    // No code for 0.0 V can be made without the calibration. Its pieces are read as every reply of the board is, so a
    // read that fails for good, or its request, keeps the DACs from their rest as much as their own frames do.
    for (Live_Output& dac : live)
        dac.rested_by = [this, frame = std::move(dac.rested_by)](const Event& event) {
            return frame(event) || event.Reads_I2C(Address) || Probe_Or_Reply_Read(event, Address, {0xC8});
        };
    const struct {
        const char* name;
        uint8_t command;
        Bytes rest;
    } relays[] = {{"IN/OUT", 0xC0, {2, 0}}, {"BANK/BUF", 0xC1, {0, 15}}};
    for (const auto& [name, command, rest] : relays) {
        // The relays are judged by the arguments of their last command. One that was never
        // commanded counts as at rest; otherwise all its bytes must match, so IN/OUT set to 02 01
        // is listed as "at 02 01".
        const auto set = last_arguments.find(command);
        Add_Unless_At_Rest(live, *this,
                           std::string("the ") + name + " relays of the matrix board at " +
                               Hex(set != last_arguments.end() ? set->second : rest),
                           [command = command, rest = rest](const Matrix_Board& at) {
                               const auto now = at.last_arguments.find(command);
                               return now == at.last_arguments.end() || now->second == rest;
                           });
    }
    return live;
}

Current_Source::Current_Source(uint32_t identity)
{
    // The last byte, FF, is what Set_Drives gives with both drives disconnected.
    status = {0, 0, 0x17, 0x39, 0xFF};
    Store_Words(4, {identity});
    // The blocks follow each other closely: eight words from 10 end at 42, eight more end at 74,
    // and the texts at 74 and 90 leave 106 for the last words. A longer block would overwrite its
    // neighbour.
    Store_Words(10, {123, 456, 10'000, 1'000'000, -10'000, 10'000, 1'000'000, -11'000});
    Store_Words(42, {2601, 1'000'000, 0, 30'001, 1'000'000, 0, 20, 2});
    Store_Text(74, "CS7.3");
    Store_Text(90, "Rev D");
    Store_Words(106, {200'000, 20, 100'000, 10, 300'000, 30, 400'000, 40, 10'000, 1'000'000, -12'000});
}

void Current_Source::Set_Drives(bool internal, bool external)
{
    // A clear bit means connected, bit 3 for the internal drive and bit 7 for the external one:
    // the internal alone gives F7, the external alone 7F and both 77.
    status[4] = 0x77 | (internal ? 0 : 0x08) | (external ? 0 : 0x80);
    // This latches: disconnecting a drive afterwards does not clear it.
    shorted |= internal && external;
}

std::vector<Live_Output> Current_Source::Live_Outputs() const
{
    std::vector<Live_Output> live;
    Add_Unless_At_Rest(live, *this, "the internal drive of the current source, connected",
                       [](const Current_Source& at) { return !at.Internal_Connected(); });
    Add_Unless_At_Rest(live, *this, "the external drive of the current source, connected",
                       [](const Current_Source& at) { return !at.External_Connected(); });
    // The rest values of the three DACs, 10000, 11000 and 12000, are the stored words -10'000,
    // -11'000 and -12'000 with the sign turned.
    Add_Unless_At_Rest(live, *this, "FBIAS1 of the current source", {0xC4, 24}, 10000, 0.001);
    Add_Unless_At_Rest(live, *this, "FBIAS2 of the current source", {0xC4, 25}, 11000, 0.001);
    Add_Unless_At_Rest(live, *this, "the output DAC of the current source", {0xCD, 24}, 12000, 0.001);
    return live;
}

Bytes Current_Source::Execute(uint8_t command, const Bytes& arguments)
{
    // Replies with two neighbouring channels, high byte first, unlike the words in memory: counts
    // of 0x1234 and 0x0001 give EE 12 34 00 01.
    const auto channels = [&](size_t first) {
        Bytes reply{0xEE};
        for (const uint16_t counts : {adc_counts[first], adc_counts[first + 1]}) {
            reply.push_back(static_cast<uint8_t>(counts >> 8));
            reply.push_back(static_cast<uint8_t>(counts));
        }
        return reply;
    };

    switch (command) {
    case 0xC0:
    case 0xC3:
    case 0xCC:
        // The reply repeats the command and ends with the drive bits, so the connections can be
        // read back.
        return {0xEE, command, 0x12, status[4]};
    case 0xC2:
        return channels(0);
    case 0xC6:
        return channels(2);
    case 0xC5:
        // C5 changes the external drive and CB the internal one. Each passes on the present state
        // of the other, so that it is kept and a short between the two is noticed.
        Set_Drives(Internal_Connected(), arguments.at(0) != 0);
        return {};
    case 0xCB:
        Set_Drives(arguments.at(0) != 0, External_Connected());
        return {};
    // Whatever is not listed above goes to Write_DAC, including C4 and CD, the commands of the
    // DACs in Live_Outputs.
    default:
        Write_DAC(command, arguments);
        return {};
    }
}

// Its status is the code of the first sensor.
Bytes KLNS_Selector::Execute(uint8_t command, const Bytes& /*arguments*/)
{
    // The code is the fourth byte, after three of EE, and is the value held for switch C6. Other
    // commands get an empty reply.
    return command == 0xC5 ? Bytes{0xEE, 0xEE, 0xEE, switches[0xC6]} : Bytes{};
}

} // namespace sim
