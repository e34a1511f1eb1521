/*
 * Carries messages between the host's 64-byte transfer area and chips behind an accessory's
 * controller. A write is staged in the area as a count, the chip's address and the message, then
 * sent from there, so a host may also stage one itself and call Write_Staged. A read puts the raw
 * reply over the same bytes, which destroys what was staged. The object owns no storage: the area
 * belongs to the caller and must outlive it.
 */
#include "accessories/i2c_instruments/bridge.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "accessories/amplifiers/amp_interface.h"
#include "accessories/bus/smart_accessory.h"
#include "accessories/i2c_instruments/identity.h"
#include "hardware_settings.h"

namespace qmb {
namespace {

constexpr uint8_t Local_Write = 0xCC;
constexpr uint8_t Local_Read = 0xCD;

/// What is staged for a chip: a count, then that many bytes, the chip's address and the message to it.
namespace Area_Offset {
constexpr size_t Count = 0;
constexpr size_t Chip = 1;
constexpr size_t Message = 2;
} // namespace Area_Offset

} // namespace

Error::Code Bridge::Write_Staged() const
{
    // The count includes the chip's address but not itself. A count of 3 sends four bytes: the
    // count, the address and two message bytes. More than 63 would reach past the area.
    const Const_Bytes staged = area_.first(Area_Offset::Chip + area_[Area_Offset::Count]);
    return Write_I2C_Accessory({address_, Local_Write, {staged.begin(), staged.end()}});
}

void Bridge::Stage(I2C_Address chip, const Chip_Message& message) const
{
    // A three-byte DAC message is staged with a count of 4, for the address and the message.
    area_[Area_Offset::Count] = static_cast<uint8_t>(sizeof chip + message.size());
    area_[Area_Offset::Chip] = chip;
    std::ranges::copy(message, area_.subspan(Area_Offset::Message, message.size()).begin());
}

Error::Code Bridge::Write(I2C_Address chip, const Chip_Message& message) const
{
    Stage(chip, message);
    return Write_Staged();
}

Error::Code Bridge::Read(I2C_Address chip, uint8_t count) const
{
    area_[Area_Offset::Count] = count;
    area_[Area_Offset::Chip] = chip;
    // The chip's address takes the place of the offset's high byte, and the frame is as long as a write's would be.
    const I2C_Accessory_Reply reply = Read_I2C_Accessory({.address = address_,
                                                          .command = Local_Read,
                                                          .data_length = count,
                                                          .offset = static_cast<uint16_t>(chip << 8),
                                                          .frame_length = static_cast<uint8_t>(count + 4)});
    // For a count of 2, raw has six bytes and the first five are copied, so Reply() begins at raw
    // byte 3. After a failure raw is empty and the area keeps the count and the address.
    std::copy_n(reply.raw.begin(), std::min(reply.raw.size(), Reply_Header_Size + count), area_.begin());
    return reply.error;
}

Error::Code Bridge::Read_Status() const
{
    // The placeholders must go in first: a failed read copies nothing over them. A good reply has
    // 36 raw bytes, so the last 28 bytes of the area still hold placeholders.
    Fill_With_Placeholders();
    const I2C_Accessory_Reply reply = Read_I2C_Accessory(Identity_Query(address_));
    std::ranges::copy(reply.raw, area_.begin());
    return reply.error;
}

void Bridge::Fill_With_Placeholders() const
{
    constexpr std::array placeholders{0.0, 0.03125, 3.141592654, 180.0, 200.0, 250.0, 360.0, 7000.0};
    // Eight doubles fill the 64 bytes exactly; another value would make the copy below overrun the
    // area.
    static_assert(sizeof placeholders == Transfer_Area::extent);
    std::memcpy(area_.data(), placeholders.data(), sizeof placeholders);
}

Error::Code Bridge::Write_Memory(Const_Bytes image) const
{
    // The enable code travels in the offset's high byte. The offset grows with each piece, but an
    // image of 146 bytes ends below 256, so it never carries into that byte.
    constexpr uint16_t unlocked_offset = I2C_Instrument_Write_Enable << 8 | Instrument_Memory::Writable;
    const Error::Code error =
        Write_I2C_Accessory(address_, unlocked_offset, image.subspan(Instrument_Memory::Writable));
    // This follows a failed write too, and the caller still gets the error of the memory write.
    Write_Amp_Interface_Control(1);
    return error;
}

} // namespace qmb
