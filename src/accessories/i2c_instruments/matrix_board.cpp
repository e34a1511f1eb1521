// The 8876 matrix board: relays that switch the sample lines, and two DACs.
#include "QMB_USB_Driver.h"
#include "accessories/bus/addresses.h"
#include "accessories/bus/smart_accessory.h"
#include "accessories/i2c_instruments/converters.h"
#include "accessories/i2c_instruments/identity.h"
#include "accessories/i2c_instruments/memory_layout.h"
#include "common/export_guard.h"
#include "common/load_state.h"

namespace qmb {
namespace {

constexpr I2C_Address Address = Bus_Address::Matrix_Board;
constexpr uint16_t Model = 0x8876;

enum Command : uint8_t { In_Out_Relays = 0xC0, Bank_And_Buffer_Relays = 0xC1, Local_Write = 0xC5 };

// Hosts expect these two the other way round from their texts.
constexpr Error::Code Calibration_Read_Failed = Error::Matrix_Memory_Write_Failed;
constexpr Error::Code Calibration_Write_Failed = Error::Matrix_Memory_Read_Failed;

constexpr uint32_t In_Out_At_Rest = 2;
constexpr uint32_t Banks_At_Rest = 0;
constexpr uint32_t Buffers_At_Rest = 15;

// DacB's calibration starts at 52 and takes the same 12 bytes as DacA's from 40, so the written
// image ends at 64. The read takes eight bytes more, which no field of the layout uses.
constexpr size_t Memory_Read_Size = 72;
constexpr size_t Memory_Written_Size = 64;

KVT_8876_Matrix_Board_Record Defaults()
{
    KVT_8876_Matrix_Board_Record record{};
    Mark_Not_Attached(record, Address);
    return record;
}

KVT_8876_Matrix_Board_Record Board = Defaults();
/// The record holds the calibration that the board gave since it was last reset.
bool Calibration_Read = false;
const Load_State Board_State{Board, Calibration_Read};

// The fields point into Board itself: Unpack through this layout changes the live record, and Pack
// takes whatever the record holds at that moment.
Memory_Layout Calibration_Layout()
{
    return {
        {Instrument_Memory::Name, Board.Name},
        {Instrument_Memory::Revision_Text, Board.Revision_Text},
        {40, Board.DacA_Calibration},
        {52, Board.DacB_Calibration},
    };
}

bool Send(Command command, const std::vector<uint8_t>& arguments)
{
    return Write_I2C_Accessory({Address, command, arguments}) == Error::None;
}

Error::Code Read_Status()
{
    // A board already identified is not probed again, so if it stops answering, the read below
    // reports Matrix_Status_Failed and not Matrix_Not_Attached.
    if (Board.Model != Model && !Probe_I2C_Address(Address))
        return Error::Matrix_Not_Attached;
    std::ranges::fill(Board.Transfer_Area, 0);
    const I2C_Accessory_Reply reply = Read_I2C_Accessory(Identity_Query(Address));
    if (reply.error != Error::None)
        return Error::Matrix_Status_Failed;
    if (!Take_Status(Board, reply.raw, Model))
        return Error::Matrix_Not_Attached;
    Board.Status = reply.raw[Status_Reply::Status];
    // The status reply brings back the In/Out relays, so this replaces the pattern last set.
    // Nothing here refreshes Bank_Relays and Buffer_Relays, which keep what was last sent.
    Board.In_Out_Relays = Load_LE<uint16_t>(reply.raw, Status_Reply::In_Out_Relays);
    return Error::None;
}

Error::Code Read_Calibration()
{
    const I2C_Accessory_Reply reply = Read_I2C_Accessory(Memory_Query(Address, Memory_Read_Size));
    if (reply.error != Error::None)
        return Calibration_Read_Failed;
    Unpack(Calibration_Layout(), reply.data);
    // Set after the unpacking, since Write_Calibration takes it as leave to write the record back.
    // A failed read returns earlier and leaves both the record and this flag as they were.
    Calibration_Read = true;
    return Error::None;
}

Error::Code Write_Calibration()
{
    // The image would carry the defaults over the board's own name, revision and calibration.
    if (!Calibration_Read)
        return Calibration_Write_Failed;
    const std::vector<uint8_t> image = Pack(Calibration_Layout(), Memory_Written_Size);
    // The image is laid out from address 0, so the part sent starts at the same offset as the
    // address it is written to. The bytes before Writable are packed but not sent.
    const Const_Bytes writable = Const_Bytes{image}.subspan(Instrument_Memory::Writable);
    const bool written = Write_I2C_Accessory(Address, Instrument_Memory::Writable, writable) == Error::None;
    return written ? Error::None : Calibration_Write_Failed;
}

Error::Code Set_In_Out_Relays(uint32_t pattern)
{
    // Two bytes carry the pattern, in the order in which Read_Status loads them back as a
    // little-endian word: 0x0102 goes out as 0x02, 0x01.
    if (!Send(In_Out_Relays, {Byte_Of(pattern, 0), Byte_Of(pattern, 1)}))
        return Error::Matrix_In_Out_Relays_Failed;
    Board.In_Out_Relays = pattern;
    return Error::None;
}

Error::Code Set_Bank_And_Buffer_Relays(uint32_t banks, uint32_t buffers)
{
    // One command carries both groups, so a caller who wants to change the banks alone must pass
    // the present buffer pattern again.
    if (!Send(Bank_And_Buffer_Relays, {Byte_Of(banks, 0), Byte_Of(buffers, 0)}))
        return Error::Matrix_Bank_Relays_Failed;
    Board.Bank_Relays = banks;
    Board.Buffer_Relays = buffers;
    return Error::None;
}

Error::Code Set_DAC(DAC_Chip::Channel channel, double volts)
{
    const bool is_a = channel == DAC_Chip::A;
    // The calibration comes from the live record. Voltages without a code are refused before
    // anything is sent, and the recorded volts stay as they were.
    const auto code = DAC_Code(volts, is_a ? Board.DacA_Calibration : Board.DacB_Calibration);
    if (!code)
        return DAC_Out_Of_Range;

    Chip_Message message = DAC_Chip::Set(channel, *code);
    // The length counts the chip's address and the message but not itself. With a one-byte address
    // and a three-byte message it is 4, and five bytes follow the command.
    const auto length = static_cast<uint8_t>(sizeof DAC_Chip::Address + message.size());
    message.insert(message.begin(), {length, DAC_Chip::Address});
    if (!Send(Local_Write, message))
        return Error::Matrix_Internal_Write_Failed;
    (is_a ? Board.DacA_Volts : Board.DacB_Volts) = volts;
    return Error::None;
}

/// Runs the body of an export, keeps its outcome in the record, and after a success copies the record out.
template <typename Body>
int32_t Recorded(Body body, KVT_8876_Matrix_Board_Record* copy)
{
    const Error::Code error = Guarded(Error::Operating_System, body);
    // Stored before the copy is made, so a host's copy carries the outcome of this very call.
    // After a failure the copy is left untouched, and the error is found in the live record and in
    // the return value.
    Board.Last_Error = error;
    if (error == Error::None && copy != nullptr)
        *copy = Board;
    return error;
}

// Tests the recorded model first, so without an earlier identification the call ends with
// Matrix_Not_Configured and no bus traffic. The probe then tells whether the board still answers
// before the body runs.
template <typename Body>
int32_t With_Identified_Board(Body body, KVT_8876_Matrix_Board_Record* copy = nullptr)
{
    const auto checked = [&] {
        if (Board.Model != Model)
            return Error::Matrix_Not_Configured;
        return Probe_I2C_Address(Address) ? body() : Error::Matrix_Not_Attached;
    };
    return Recorded(checked, copy);
}

} // namespace

} // namespace qmb

using namespace qmb;

KVT_8876_Matrix_Board_Record* QMB_CALL Get_KVT_8876_VStik_Matrix_Board()
{
    // The host gets the live record, not a snapshot: later calls change it under the pointer, and
    // what the host writes into it, such as a calibration, is used by the next call.
    return &Board;
}

int32_t QMB_CALL KVT_8876_Read_Status(KVT_8876_Matrix_Board_Record* copy)
{
    // This does not go through With_Identified_Board, because Read_Status is what identifies the
    // board in the first place.
    return Recorded(Read_Status, copy);
}

int32_t QMB_CALL KVT_8876_Read_Calibration(KVT_8876_Matrix_Board_Record* copy)
{
    return With_Identified_Board(Read_Calibration, copy);
}

int32_t QMB_CALL KVT_8876_Write_Calibration()
{
    return With_Identified_Board(Write_Calibration);
}

int32_t QMB_CALL KVT_8876_Set_INx_OUTx_Relays(uint32_t pattern)
{
    return With_Identified_Board([&] { return Set_In_Out_Relays(pattern); });
}

int32_t QMB_CALL KVT_8876_Set_BANKx_BUFx_Relays(uint32_t bank, uint32_t buffer)
{
    return With_Identified_Board([&] { return Set_Bank_And_Buffer_Relays(bank, buffer); });
}

int32_t QMB_CALL KVT_8876_Set_DacA_Volts(double volts)
{
    return With_Identified_Board([&] { return Set_DAC(DAC_Chip::A, volts); });
}

int32_t QMB_CALL KVT_8876_Set_DacB_Volts(double volts)
{
    return With_Identified_Board([&] { return Set_DAC(DAC_Chip::B, volts); });
}

// The status read comes first because the calls after it need the model in the record. The
// calibration follows before the DACs are set, so that 0 V is converted with the board's own
// values if they could be read. Results are not looked at: a failed step does not stop the next,
// and Last_Error ends up with the outcome of the DacB call.
void QMB_CALL Reset_KVT_8876_Matrix_Board()
{
    Board = Defaults();
    Calibration_Read = false;
    KVT_8876_Read_Status(nullptr);
    KVT_8876_Read_Calibration(nullptr);
    KVT_8876_Set_INx_OUTx_Relays(In_Out_At_Rest);
    KVT_8876_Set_BANKx_BUFx_Relays(Banks_At_Rest, Buffers_At_Rest);
    KVT_8876_Set_DacA_Volts(0.0);
    KVT_8876_Set_DacB_Volts(0.0);
}
