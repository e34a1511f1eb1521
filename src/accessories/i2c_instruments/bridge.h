// The LCR meter and the signal generator have the same controller. It bridges to the chips of a local I2C bus,
// and keeps a write-protected memory. What goes through it is staged in the record's transfer area.
#pragma once

#include <cstdint>
#include <span>

#include "accessories/i2c_instruments/converters.h"
#include "common/bytes.h"
#include "common/error.h"
#include "tester/i2c.h"

namespace qmb {

class Bridge {
public:
    using Transfer_Area = std::span<uint8_t, 64>;

    /// The longest transfers that the transfer area holds, after a count or after the header of a reply.
    static constexpr size_t Reply_Header_Size = 3;
    static constexpr size_t Max_Write = Transfer_Area::extent - 1;
    static constexpr size_t Max_Read = Transfer_Area::extent - Reply_Header_Size;
    static constexpr size_t Memory_Size = 146;

    constexpr Bridge(I2C_Address address, Transfer_Area area) : address_(address), area_(area) {}

    /// The area holds a count, at most Max_Write, and that many bytes, of which the first addresses the chip.
    [[nodiscard]] Error::Code Write_Staged() const;
    /// Puts the count, the chip's address and the message in the area, as Write_Staged takes them.
    void Stage(I2C_Address chip, const Chip_Message& message) const;
    [[nodiscard]] Error::Code Write(I2C_Address chip, const Chip_Message& message) const;
    /// At most Max_Read bytes. They are in Reply() afterwards.
    [[nodiscard]] Error::Code Read(I2C_Address chip, uint8_t count) const;
    [[nodiscard]] Const_Bytes Reply() const { return area_.subspan(Reply_Header_Size); }

    /// Leaves the raw status reply in the area, or the placeholders after a failure.
    [[nodiscard]] Error::Code Read_Status() const;
    /// What hosts find in the area while there is no reply.
    void Fill_With_Placeholders() const;

    /// Stores all of an image of Memory_Size bytes but the identity at its start.
    [[nodiscard]] Error::Code Write_Memory(Const_Bytes image) const;

private:
    I2C_Address address_;
    Transfer_Area area_;
};

} // namespace qmb
