/*
 * Runs the host's commands on a fixed set of relay multiplexers, each with a record in one static
 * array. The host obtains the array, puts a command into a record and calls KVT_6643_Mux, which
 * passes each pending command to Carry_Out. That either answers from the record of a simulated
 * multiplexer or opens a link by the record's Device_Path. The reset writes those paths, so it has
 * to run before a real multiplexer can be reached.
 */
#include "accessories/usb_instruments/mux_6643.h"

#include <algorithm>
#include <array>
#include <utility>

#include "accessories/thermocouple.h"
#include "accessories/usb_instruments/multiplexer_link.h"
#include "common/load_state.h"
#include "hardware_settings.h"

namespace qmb {
namespace {

constexpr Accessory_Kind Kind = Multiplexer_Kind(KVT_6643_Mux_Interface_Guid);

// The host works in this array through the pointer from Get_KVT_6643_Mux, so the records have to
// stay where they are.
std::array<KVT_6643_Mux_Record, KVT_6643_MUX_COUNT> Muxes{};
const Load_State Mux_State{Muxes};

constexpr uint8_t Text_Length = 16;
constexpr size_t Text_Count = 4;
constexpr uint8_t First_Text_Address = 0x08;
/// From here on, each text has a command that reads it and then one that writes it.
constexpr auto First_Text_Command = static_cast<uint8_t>(KVT_6643_MUX_READ_TEXT_1);

struct Status_Reply {
    uint8_t echo;
    uint8_t unused_1;
    uint8_t status;
    uint8_t unused_3[2];
    uint8_t identity[4];
    uint8_t version[2];
    uint8_t unused_11;
    uint8_t relays_a;
    uint8_t relays_b;
    uint8_t thermocouple[4];
};
static_assert(offsetof(Status_Reply, identity) == 5 && offsetof(Status_Reply, thermocouple) == 14);

struct Text_Reply {
    uint8_t header[4];
    char text[Text_Length];
};

/// What the host works with when it has no hardware.
struct Simulated_Mux {
    size_t record;
    double temperature;
    double reference_temperature;
    std::array<std::string_view, Text_Count> texts;
};

constexpr Simulated_Mux Simulated_Muxes[] = {
    {0, 20.0, 30.0, {"Mux 6643 Rev - ", "MuxKD 100/-", "Dummy6643 0000", "Tobi Duduredo"}},
    {1, 25.0, 35.0, {"Mux 6643 Rev - ", "MuxKD 101/-", "Dummy6643 0001", "Wilmet Duduredo"}},
    {3, 30.0, 40.0, {"Mux 6643 Rev - ", "MuxKD 103/-", "Dummy6643 0003", "Esmeth Duduredo"}},
    {7, 40.0, 35.0, {"Mux 6643 Rev - ", "MuxKD 107/-", "Dummy6643 0007", "Garvin Duduredo"}},
};
constexpr uint32_t Simulated_Version = 0x0101;
constexpr uint32_t Simulated_Identity = 0xB0664300;
constexpr size_t Serial_Number_Text = 2;

void Set_Texts(KVT_6643_Mux_Record& mux, const std::array<std::string_view, Text_Count>& texts)
{
    for (size_t index = 0; index < Text_Count; ++index)
        Copy_Text(mux.Texts[index], texts[index]);
}

// Fills the records that the table names, 0, 1, 3 and 7, whichever record asked for it; the others
// keep what they hold.
void Create_Simulated_Muxes()
{
    for (const Simulated_Mux& simulated : Simulated_Muxes) {
        KVT_6643_Mux_Record& mux = Muxes[simulated.record];
        Copy_Text(mux.Device_Path, "");
        mux.Version = Simulated_Version;
        mux.Identity = Simulated_Identity;
        mux.Status = mux.Thermocouple_Word = mux.Fault_Bits = 0;
        mux.Result = Error::None;
        mux.Reported_Relays_A = mux.Reported_Relays_B = 0;
        mux.Temperature = simulated.temperature;
        mux.Reference_Temperature = simulated.reference_temperature;
        Set_Texts(mux, simulated.texts);
    }
}

// No flag marks a simulated record; its third text does, so changing that text changes how
// Carry_Out treats the record.
bool Is_Simulated(const KVT_6643_Mux_Record& mux)
{
    return Starts_With_Ignoring_Case(Text_In(mux.Texts[Serial_Number_Text]), "Dummy6643");
}

Accessory_Link Link_To(const KVT_6643_Mux_Record& mux)
{
    return {Kind, std::string(Text_In(mux.Device_Path))};
}

Error::Code Set_Relays(KVT_6643_Mux_Record& mux)
{
    const Error::Code error = Link_To(mux).Tell({Accessory_Set_Command, mux.Relays_A, mux.Relays_B});
    if (error == Error::None)
        mux.Echo = Accessory_Set_Command;
    return error;
}

Error::Code Read_Status(KVT_6643_Mux_Record& mux)
{
    Status_Reply reply{};
    if (const Error::Code error = Link_To(mux).Ask({Accessory_Status_Command}, reply))
        return error;
    mux.Echo = reply.echo;
    // The byte order differs by field: version bytes 01 02 give 0x0102, while identity bytes 00 43
    // 66 B0 give 0xB0664300.
    mux.Version = Load_BE<uint16_t>(reply.version);
    mux.Identity = Load_LE<uint32_t>(reply.identity);
    mux.Status = reply.status;
    mux.Reported_Relays_A = reply.relays_a;
    mux.Reported_Relays_B = reply.relays_b;
    mux.Thermocouple_Word = Load_BE<uint32_t>(reply.thermocouple);
    Decode_Thermocouple(mux.Thermocouple_Word, mux);
    return Error::None;
}

// The texts lie end to end in the memory: index 2 gives address 0x08 + 2 * 16 = 0x28.
Accessory_Packet Text_Access(uint8_t command, size_t index)
{
    return {command, Text_Length, 0, static_cast<uint8_t>(First_Text_Address + index * Text_Length)};
}

Error::Code Read_Text(KVT_6643_Mux_Record& mux, size_t index)
{
    // The 16 characters may come without a terminator, so one is put behind them; the record's
    // field needs room for 17.
    Text_Reply reply{};
    if (const Error::Code error = Link_To(mux).Ask(Text_Access(Accessory_Read_Memory_Command, index), reply))
        return error;
    *std::ranges::copy(reply.text, mux.Texts[index]).out = '\0';
    return Error::None;
}

Error::Code Write_Text(const KVT_6643_Mux_Record& mux, size_t index)
{
    Accessory_Packet packet = Text_Access(Accessory_Write_Memory_Command, index);
    Append(packet, std::span(mux.Texts[index]).first<Text_Length>());
    return Link_To(mux).Tell(std::move(packet));
}

Error::Code Run_KVT_6643_Mux_Command(KVT_6643_Mux_Record& mux, uint8_t command)
{
    if (command == Accessory_Set_Command)
        return Set_Relays(mux);
    if (command == Accessory_Status_Command)
        return Read_Status(mux);
    // Codes between the two are accepted and do nothing.
    if (command > Accessory_Set_Command && command < Accessory_Status_Command)
        return Error::None;
    if (command < First_Text_Command || command >= First_Text_Command + 2 * Text_Count)
        return Error::Mux_Invalid_Command;
    // Even places read and odd ones write: place 5 writes the text at index 5 / 2 = 2.
    const size_t place = command - First_Text_Command;
    return place % 2 == 0 ? Read_Text(mux, place / 2) : Write_Text(mux, place / 2);
}

/// Gives the failure of a real multiplexer.
Error::Code Carry_Out(KVT_6643_Mux_Record& mux, int32_t command)
{
    if (command == KVT_6643_MUX_SIMULATE) {
        Create_Simulated_Muxes();
    } else if (!Is_Simulated(mux)) {
        const Error::Code result = Run_KVT_6643_Mux_Command(mux, static_cast<uint8_t>(command));
        // Stored on success too, which clears the failure of an earlier command.
        mux.Result = result;
        return result;
    } else if (command == KVT_MUX_SET_RELAYS) {
        // A simulated multiplexer reports the relays it was asked for.
        mux.Reported_Relays_A = mux.Relays_A;
        mux.Reported_Relays_B = mux.Relays_B;
    }
    return Error::None;
}

} // namespace

void Reset_KVT_6643_Muxes()
{
    const std::vector<std::string> paths = platform::List_Usb_Interfaces(Kind.interface_guid, Muxes.size());
    for (size_t index = 0; index < Muxes.size(); ++index) {
        KVT_6643_Mux_Record& mux = Muxes[index];
        mux = {};
        // These texts stay in a record that gets no device. The third also keeps Is_Simulated
        // false, so that the commands below go to the hardware.
        Set_Texts(mux, {"Mux Not Found", "0000", "0000", "Mux Not Found"});
        if (index >= paths.size())
            continue;
        Copy_Text(mux.Device_Path, paths[index]);
        // A returned failure does not end the loop, so the relays are set even when a read went
        // wrong. They are set to zero, as the record was just cleared.
        for (const int32_t command : {KVT_MUX_READ_STATUS, KVT_6643_MUX_READ_TEXT_1, KVT_6643_MUX_READ_TEXT_2,
                                      KVT_6643_MUX_READ_TEXT_3, KVT_6643_MUX_READ_TEXT_4, KVT_MUX_SET_RELAYS})
            Carry_Out(mux, command);
    }
}

} // namespace qmb

using namespace qmb;

KVT_6643_Mux_Record* QMB_CALL Get_KVT_6643_Mux()
{
    return Muxes.data();
}

// A failure goes into the Result of its own record and the next record still gets its turn; the
// call itself returns Error::None.
int32_t QMB_CALL KVT_6643_Mux()
{
    for (KVT_6643_Mux_Record& mux : Muxes) {
        // Taken out before it runs, so that a command is carried out once even if it fails.
        const int32_t command = std::exchange(mux.Command, 0);
        if (command == 0)
            continue;
        if (const int32_t error = Accessory_Export([&] { return Carry_Out(mux, command); }))
            mux.Result = error;
    }
    return Error::None;
}
