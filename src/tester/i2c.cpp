#include "tester/i2c.h"

#include <array>

#include "tester/models.h"
#include "tester/usb_link.h"

namespace qmb {
namespace {

constexpr uint8_t Transfer_Request = 0x2A;
constexpr uint8_t Status_Request = 0x22;

enum class Direction : uint16_t { Write = 0, Read = 0x100, Probe = 0x200 };

constexpr size_t EEPROM_Page_Size = 32;
constexpr size_t Word_Address_Size = 2;
// A write cycle lasts 10 ms at most, and a probe takes at least two USB microframes of 125 us.
constexpr int Max_Write_Cycle_Probes = 200;

Vendor_Request Tunnel(I2C_Address address, Direction direction)
{
    return {.request = Transfer_Request, .index = static_cast<uint16_t>(address | static_cast<uint16_t>(direction))};
}

// The status byte speaks of the last transfer that reached the tester, so it cannot vouch for one that did not.
bool Acknowledged(bool transferred)
{
    return Tester_Vendor_Read_Byte({Status_Request}) == 0 && transferred;
}

bool Answers_Probe(I2C_Address address)
{
    return Acknowledged(Tester_Vendor_Write(Tunnel(address, Direction::Probe)));
}

bool Read_Once(I2C_Address address, Bytes data)
{
    const bool read = Acknowledged(Tester_Vendor_Read_Once(Tunnel(address, Direction::Read), data));
    Record_Error(read ? Error::None : Error::I2C_Read);
    return read;
}

bool Send_Word_Address(I2C_Address address, uint16_t word_address)
{
    return Write_I2C_Bytes(address, {Byte_Of(word_address, 1), Byte_Of(word_address, 0)});
}

bool Wait_For_Write_Cycle(I2C_Address address)
{
    for (int probe = 0; probe < Max_Write_Cycle_Probes; ++probe)
        if (Answers_Probe(address))
            return true;
    return false;
}

} // namespace

bool Probe_I2C_Address(I2C_Address address)
{
    return Tester_I2C_Bus_Present && Answers_Probe(address);
}

bool Write_I2C_Bytes(I2C_Address address, Const_Bytes data)
{
    const bool written = Acknowledged(Tester_Vendor_Write(Tunnel(address, Direction::Write), data));
    Record_Error(written ? Error::None : Error::I2C_Write);
    return written;
}

bool Write_I2C_Bytes(I2C_Address address, std::initializer_list<uint8_t> data)
{
    return Write_I2C_Bytes(address, Const_Bytes{data.begin(), data.size()});
}

bool Read_I2C_Bytes(I2C_Address address, Bytes data)
{
    const bool read = Acknowledged(Tester_Vendor_Read(Tunnel(address, Direction::Read), data));
    Record_Error(read ? Error::None : Error::I2C_Read);
    return read;
}

bool Write_I2C_Register(I2C_Address address, uint8_t index, uint8_t value)
{
    return Write_I2C_Bytes(address, {index, value});
}

std::optional<uint8_t> Read_I2C_Register(I2C_Address address, uint8_t index)
{
    std::array<uint8_t, 1> value{};
    if (!Write_I2C_Bytes(address, {index}) || !Read_I2C_Bytes(address, value))
        return {};
    return value[0];
}

// An EEPROM moves its address on by every byte that it gives, also when the reply is lost on its way. So a piece is
// tried again only from its own address: another read straight away would give the bytes after it.
Error::Code Read_I2C_EEPROM_Block(I2C_Address address, uint16_t word_address, Bytes data)
{
    if (!Send_Word_Address(address, word_address))
        return Record_Error(Error::I2C_Read);
    for (size_t done = 0; done < data.size(); done += EEPROM_Page_Size) {
        const Bytes piece = data.subspan(done, std::min(EEPROM_Page_Size, data.size() - done));
        bool read = Read_Once(address, piece);
        for (int attempt = 1; !read && attempt < Tester_Transfer_Attempts; ++attempt)
            read = Send_Word_Address(address, static_cast<uint16_t>(word_address + done)) && Read_Once(address, piece);
        if (!read)
            return Record_Error(Error::I2C_Read);
    }
    return Error::None;
}

Error::Code Write_I2C_EEPROM_Block(I2C_Address address, uint16_t word_address, Const_Bytes data)
{
    while (!data.empty()) {
        // A write that crossed a page boundary would wrap to the start of its page.
        const size_t length = std::min(data.size(), EEPROM_Page_Size - word_address % EEPROM_Page_Size);
        std::array<uint8_t, Word_Address_Size + EEPROM_Page_Size> piece{};
        Store_BE<Word_Address_Size>(piece, 0, word_address);
        std::ranges::copy(data.first(length), piece.begin() + Word_Address_Size);

        if (!Write_I2C_Bytes(address, Const_Bytes{piece}.first(Word_Address_Size + length)) ||
            !Wait_For_Write_Cycle(address))
            return Record_Error(Error::I2C_Write);
        word_address += length;
        data = data.subspan(length);
    }
    return Error::None;
}

} // namespace qmb
