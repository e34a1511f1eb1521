/*
 * Carries out the command that a host puts into a fixture record: switch the path, set up the
 * expander, or read or write the identity memory. Run checks the bus and the record and hands over
 * to one function per command; the path functions meet in Switch, the identity functions in one
 * layout and image size. No state is kept here between calls, so the results lie in the caller's
 * record and in the fixture itself. The expander's pins must be made outputs by the initialize
 * command before a path selection can take effect.
 */
#include "accessories/i2c_instruments/me_fixture.h"

#include <array>

#include "QMB_USB_Driver.h"
#include "accessories/bus/addresses.h"
#include "accessories/i2c_instruments/memory_layout.h"
#include "common/export_guard.h"
#include "tester/i2c.h"
#include "tester/models.h"

namespace qmb {
namespace {

constexpr I2C_Address Switches = Bus_Address::ME_Fixture_Expander;
constexpr I2C_Address Memory = Bus_Address::ME_Fixture_Memory;

enum Path : uint8_t { No_Path = 0, Path_1 = 1, Path_2 = 2 };

// The last field starts at 36 and holds four words of 4 bytes: 36 + 16 = 52. A change to the
// layout must change this too.
constexpr size_t Identity_Size = 52;

// The texts are padded with blanks to 16 characters, the length that a text field copies.
constexpr ME_Thin_Film_Fixture_Record Nothing_Read{.Identity = 255,
                                                   .Part_Number = "MEQDJIG-000     ",
                                                   .Board_Number = "QDJB-000        ",
                                                   .Words = {10'000'000, 0, 10'000'000, 0}};

constexpr ME_Thin_Film_Fixture_Record Factory_Identity{.Identity = 0xB0000101,
                                                       .Part_Number = "MEJIG-001       ",
                                                       .Board_Number = "JX-417          ",
                                                       .Words = {10'000'000, 0, 10'000'000, 0}};

Memory_Layout Identity_Layout(ME_Thin_Film_Fixture_Record& record)
{
    return {{0, record.Identity}, {4, record.Part_Number}, {20, record.Board_Number}, {36, record.Words}};
}

// Takes the record by value because the layout needs a record it may write to, while callers pass
// constants. The layout refers to this copy and is used up before the copy goes.
std::vector<uint8_t> Identity_Image(ME_Thin_Film_Fixture_Record record)
{
    return Pack(Identity_Layout(record), Identity_Size);
}

/// Two writes to the expander: the outputs, then one more register.
Error::Code Switch(Path outputs, uint8_t next_register, uint8_t next_value)
{
    if (!Probe_I2C_Address(Switches))
        return Error::ME_Fixture_Not_Attached;
    // The second write is skipped if the first fails. If the second fails, the first has already
    // taken effect: for Select, that leaves both paths open.
    const bool written = Write_I2C_Register(Switches, Expander::Output, outputs) &&
                         Write_I2C_Register(Switches, next_register, next_value);
    return written ? Error::None : Error::I2C_Write;
}

/// Breaks one path before it makes the other.
Error::Code Select(Path path)
{
    return Switch(No_Path, Expander::Output, path);
}

Error::Code Initialize(ME_Thin_Film_Fixture_Record& record)
{
    // Going through an image replaces the identity fields alone, so the command in the record
    // survives. This happens before the probe, so the record is reset even when no fixture
    // answers.
    Unpack(Identity_Layout(record), Identity_Image(Nothing_Read));
    // The output register gets Path_1 before the pins become outputs, so they start out driving
    // that path and not an older value.
    return Switch(Path_1, Expander::Configuration, Expander::All_Outputs);
}

Error::Code Read_Identity(ME_Thin_Film_Fixture_Record& record)
{
    if (!Probe_I2C_Address(Memory))
        return Error::ME_Fixture_Not_Attached;
    std::array<uint8_t, Identity_Size> image{};
    const Error::Code error = Read_I2C_EEPROM_Block(Memory, 0, image);
    // The block is read into a local image first, so a failed read leaves the record's identity as
    // it was.
    if (error == Error::None)
        Unpack(Identity_Layout(record), image);
    return error;
}

Error::Code Write_Identity(const ME_Thin_Film_Fixture_Record& record)
{
    if (!Probe_I2C_Address(Memory))
        return Error::ME_Fixture_Not_Attached;
    return Write_I2C_EEPROM_Block(Memory, 0, Identity_Image(record));
}

Error::Code Run(ME_Thin_Film_Fixture_Record* record)
{
    // Checked before the pointer: without a bus even a null record gives No_I2C_Bus.
    if (!Tester_I2C_Bus_Present)
        return Error::No_I2C_Bus;
    if (record == nullptr)
        return Error::ME_Fixture_Invalid_Command;

    switch (record->Command) {
    case ME_Fixture_Select_Path_1:
        return Select(Path_1);
    case ME_Fixture_Select_Path_2:
        return Select(Path_2);
    case ME_Fixture_Initialize:
        return Initialize(*record);
    case ME_Fixture_Read_Identity:
        return Read_Identity(*record);
    case ME_Fixture_Write_Identity:
        return Write_Identity(*record);
    default:
        return Error::ME_Fixture_Invalid_Command;
    }
}

} // namespace

void Reset_ME_Thin_Film_Fixture()
{
    // The identity read goes into this local record and is dropped with it.
    ME_Thin_Film_Fixture_Record record{};
    // Initialize has to come first, as it makes the pins outputs. Both paths are then switched in
    // turn, which leaves the fixture on path 1. A failure is recorded and the next command still
    // runs.
    for (const auto command :
         {ME_Fixture_Initialize, ME_Fixture_Read_Identity, ME_Fixture_Select_Path_2, ME_Fixture_Select_Path_1}) {
        record.Command = command;
        Record_Error(Run(&record));
    }
}

Error::Code Write_ME_Fixture_Default_Identity()
{
    // Unlike Write_Identity, this does not probe the memory first.
    return Write_I2C_EEPROM_Block(Memory, 0, Identity_Image(Factory_Identity));
}

} // namespace qmb

using namespace qmb;

uint32_t QMB_CALL ME_Thin_Film_Test_Fixture(ME_Thin_Film_Fixture_Record* record)
{
    return Record_Error(Guarded(Error::Operating_System, [&] { return Run(record); }));
}
