#include "tester/eeprom.h"

#include <array>

#include "QMB_USB_Driver.h"
#include "common/export_guard.h"
#include "hardware_settings.h"
#include "platform/host.h"
#include "tester/i2c.h"
#include "tester/models.h"
#include "tester/usb_link.h"

namespace qmb {
namespace {

constexpr I2C_Address EEPROM_Bus_Address = 0xA2;

// Families 45 and 46 keep one page of the memory behind requests of their own.
constexpr uint16_t Direct_Page = 1;
constexpr uint8_t Direct_Write_Request = 0x27;
constexpr uint8_t Direct_Read_Request = 0x28;
constexpr auto Direct_Write_Cycle = 10ms;

/// Where a record lies in each of the memory's two layouts.
struct EEPROM_Location {
    uint16_t old_layout;
    uint16_t new_layout;

    /// Its address in the selected tester.
    [[nodiscard]] uint16_t Address() const { return Has_New_EEPROM_Layout() ? new_layout : old_layout; }
};

constexpr EEPROM_Location Hardware_ID{0x100, 0x1E00};
constexpr EEPROM_Location Customer_ID{0x120, 0x1E20};
constexpr EEPROM_Location Serial_Number{0x140, 0x1E40};
constexpr EEPROM_Location Interface_Board_Number{0x160, 0x1E60};
constexpr EEPROM_Location USB_Board_Number{0x180, 0x1E80};
constexpr EEPROM_Location General_Information{0x1E0, 0x1EC0};
constexpr EEPROM_Location Name{0x200, 0x1EA0}; // A length byte, then the characters.

enum class Access { I2C, Direct, No_Memory };

/// What decides how a tester's memory is reached: families 45 and 46 keep one page behind requests of their own, and
/// their first units have nothing else.
struct Memory_Wiring {
    int32_t family;
    uint32_t version_byte;
};

/// As the family words tell it. They describe the tester at Current_Tester_Index, which a Tester_Turn sets with them,
/// but for the small testers' start-up, which turns to another tester and leaves them as they were.
Memory_Wiring Selected_Wiring()
{
    return {Tester_Family, Tester_Version_Byte};
}

/// As the tester at Current_Tester_Index has it.
Memory_Wiring Own_Wiring()
{
    return {Selected_Capabilities().Family, Byte_Of(Tester_Device_Version(Current_Tester_Index), 0)};
}

// By the record and not by Tester_Family, for the same reason.
const char* Fixed_Name()
{
    const int32_t family = Selected_Capabilities().Family;
    return family == Family_45 ? "Corrintex MV" : family == Family_46 ? "Corrintex GX" : nullptr;
}

Access Access_To(uint16_t address, Memory_Wiring wiring)
{
    if (wiring.family != Family_45 && wiring.family != Family_46)
        return Access::I2C;
    if (Byte_Of(address, 1) == Direct_Page)
        return Access::Direct;
    return wiring.version_byte != 0 ? Access::I2C : Access::No_Memory;
}

bool Write_Directly(uint16_t address, Const_Bytes data)
{
    for (const uint8_t byte : data) {
        if (!Tester_Vendor_Write({Direct_Write_Request, address++, byte}))
            return false;
        platform::Sleep(Direct_Write_Cycle);
    }
    return true;
}

Error::Code Outcome(bool succeeded)
{
    return succeeded ? Error::None : Error::I2C_Write;
}

Error::Code Read_Text(EEPROM_Location location, char* text)
{
    if (text == nullptr)
        return Error::I2C_Write;
    std::fill_n(text, QMB_TEXT_SIZE, '\0');
    const Bytes characters{reinterpret_cast<uint8_t*>(text), QMB_TEXT_SIZE - 1};
    return Guarded(Error::I2C_Write, [&] { return Read_Tester_EEPROM(location.Address(), characters); });
}

Error::Code Write_Text(EEPROM_Location location, const char* text)
{
    if (text == nullptr)
        return Error::I2C_Write;
    const Const_Bytes characters{reinterpret_cast<const uint8_t*>(text), QMB_TEXT_SIZE};
    return Guarded(Error::I2C_Write, [&] { return Write_Tester_EEPROM(location.Address(), characters); });
}

Error::Code Read_Memory(uint16_t address, Bytes data, Memory_Wiring wiring)
{
    const Access access = Access_To(address, wiring);
    bool read = true;
    if (access == Access::I2C)
        read = Read_I2C_EEPROM_Block(EEPROM_Bus_Address, address, data) == Error::None;
    else if (access == Access::Direct)
        read = Tester_Vendor_Read({Direct_Read_Request, address}, data);

    if (!read || access == Access::No_Memory)
        std::ranges::fill(data, 0);
    return Outcome(read);
}

Error::Code Write_Memory(uint16_t address, Const_Bytes data, Memory_Wiring wiring)
{
    const Access access = Access_To(address, wiring);
    if (access == Access::I2C)
        return Write_I2C_EEPROM_Block(EEPROM_Bus_Address, address, data);
    return Outcome(access == Access::No_Memory || Write_Directly(address, data));
}

/// Whether the family words reach the memory at `address` as the tester at Current_Tester_Index does. Where the
/// small testers' start-up turned to a tester that reaches it another way, the access would go to another memory, or
/// to none: a write would store nothing and a read give what the tester does not hold, both as if they had succeeded.
bool Selected_Wiring_Reaches(uint16_t address)
{
    return Access_To(address, Selected_Wiring()) == Access_To(address, Own_Wiring());
}

} // namespace

Error::Code Read_Tester_EEPROM(uint16_t address, Bytes data)
{
    if (!Selected_Wiring_Reaches(address)) {
        std::ranges::fill(data, 0);
        return Error::I2C_Write;
    }
    return Read_Memory(address, data, Selected_Wiring());
}

Error::Code Write_Tester_EEPROM(uint16_t address, Const_Bytes data)
{
    if (!Selected_Wiring_Reaches(address))
        return Error::I2C_Write;
    return Write_Memory(address, data, Selected_Wiring());
}

bool Has_New_EEPROM_Layout()
{
    return Selected_Capabilities().New_EEPROM_Layout != 0;
}

std::string Tester_Serial_Number()
{
    std::array<char, QMB_TEXT_SIZE> text{};
    Read_Text(Serial_Number, text.data());
    return text.data();
}

std::string Read_Tester_Name()
{
    if (const char* name = Fixed_Name())
        return name;
    std::array<uint8_t, 1 + Max_Tester_Name_Length> record{};
    Read_Tester_EEPROM(Name.Address(), record);
    const auto characters = Const_Bytes{record}.subspan(1, std::min<size_t>(record[0], Max_Tester_Name_Length));
    return {characters.begin(), characters.end()};
}

Error::Code Write_Tester_Name(std::string_view name)
{
    if (name.empty() || name.size() > Max_Tester_Name_Length || Fixed_Name() != nullptr)
        return Error::I2C_Write;
    std::array<uint8_t, 1 + Max_Tester_Name_Length> record{static_cast<uint8_t>(name.size())};
    std::ranges::copy(name, record.begin() + 1);
    return Write_Tester_EEPROM(Name.Address(), Const_Bytes{record}.first(1 + name.size()));
}

} // namespace qmb

using namespace qmb;

int32_t QMB_CALL Read_Tester_Hardware_ID(char text[QMB_TEXT_SIZE], int32_t guard)
{
    return guard == Hardware_ID_Guard ? Read_Text(Hardware_ID, text) : Error::I2C_Write;
}

int32_t QMB_CALL Write_Tester_Hardware_ID(const char text[QMB_TEXT_SIZE], int32_t guard)
{
    return guard == Hardware_ID_Guard ? Write_Text(Hardware_ID, text) : Error::I2C_Write;
}

int32_t QMB_CALL Read_Tester_Customer_ID(char text[QMB_TEXT_SIZE])
{
    return Read_Text(Customer_ID, text);
}

int32_t QMB_CALL Write_Tester_Customer_ID(const char text[QMB_TEXT_SIZE])
{
    return Write_Text(Customer_ID, text);
}

int32_t QMB_CALL Read_Tester_Serial_Number(char text[QMB_TEXT_SIZE])
{
    return Read_Text(Serial_Number, text);
}

int32_t QMB_CALL Write_Tester_Serial_Number(const char text[QMB_TEXT_SIZE])
{
    return Write_Text(Serial_Number, text);
}

int32_t QMB_CALL Read_Tester_Interface_Board_Number(char text[QMB_TEXT_SIZE])
{
    return Read_Text(Interface_Board_Number, text);
}

int32_t QMB_CALL Write_Tester_Interface_Board_Number(const char text[QMB_TEXT_SIZE])
{
    return Write_Text(Interface_Board_Number, text);
}

int32_t QMB_CALL Read_Tester_USB_Board_Number(char text[QMB_TEXT_SIZE])
{
    return Read_Text(USB_Board_Number, text);
}

int32_t QMB_CALL Write_Tester_USB_Board_Number(const char text[QMB_TEXT_SIZE])
{
    return Write_Text(USB_Board_Number, text);
}

int32_t QMB_CALL Read_Tester_General_Information(char text[QMB_TEXT_SIZE])
{
    return Read_Text(General_Information, text);
}

int32_t QMB_CALL Write_Tester_General_Information(const char text[QMB_TEXT_SIZE])
{
    return Write_Text(General_Information, text);
}
