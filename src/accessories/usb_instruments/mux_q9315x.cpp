/*
 * Sets the relays or reads the status of a single multiplexer, as the Command in the caller's
 * record asks. It keeps no state of its own. Each command uses a new link, and a status goes
 * straight into the record.
 */
#include "accessories/usb_instruments/mux_q9315x.h"

#include "accessories/thermocouple.h"
#include "accessories/usb_instruments/multiplexer_link.h"
#include "hardware_settings.h"

namespace qmb {
namespace {

constexpr Accessory_Kind Kind = Multiplexer_Kind(KVT_Q9315X_Mux_Interface_Guid);

struct Status_Reply {
    uint8_t echo;
    uint8_t status[3];
    uint8_t relays[2];
    uint8_t thermocouple[4];
};

/// Unlike the 6643, this multiplexer does not acknowledge its relays.
Error::Code Set_Relays(uint32_t pattern)
{
    // High byte first, as Read_Status takes them back: 0x0102 goes out as 01 02. Bits above the
    // lower 16 are not sent.
    return Accessory_Link(Kind).Send({Accessory_Set_Command, Byte_Of(pattern, 1), Byte_Of(pattern, 0)});
}

Error::Code Read_Status(KVT_Q9315X_Mux_Record& mux)
{
    Status_Reply reply{};
    if (const Error::Code error = Accessory_Link(Kind).Ask({Accessory_Status_Command}, reply))
        return error;
    // The echo replaces the command, so the caller sets Command anew before the next call.
    mux.Command = reply.echo;
    mux.Status = Load_BE<uint32_t>(reply.status, 0, sizeof reply.status);
    mux.Relays = Load_BE<uint16_t>(reply.relays);
    Decode_Thermocouple(Load_BE<uint32_t>(reply.thermocouple), mux);
    return Error::None;
}

} // namespace

void Reset_KVT_Q9315X_Mux()
{
    Set_Relays(0);
}

} // namespace qmb

using namespace qmb;

int32_t QMB_CALL KVT_Q9315X_Mux(KVT_Q9315X_Mux_Record* mux)
{
    return Accessory_Export([&] {
        if (mux != nullptr && mux->Command == KVT_MUX_SET_RELAYS)
            return Set_Relays(mux->Relays);
        if (mux != nullptr && mux->Command == KVT_MUX_READ_STATUS)
            return Read_Status(*mux);
        // A null record ends here too, before a link is made.
        return Error::Mux_Invalid_Command;
    });
}
