/*
 * Finds the ID of the tester's internal amplifier by asking, in this order, a controller on the
 * I2C bus, the EEPROM beside an expander, and the tester's own status bits. The first one that
 * answers decides, even if its answer is Amp_ID::Invalid. Testers with reversed buses also need a
 * note in their EEPROM, which the second export writes and a later identification reads.
 */
#include "accessories/amplifiers/internal_identity.h"

#include "accessories/amplifiers/amplifier_ids.h"
#include "accessories/amplifiers/internal_memory.h"
#include "accessories/bus/addresses.h"
#include "common/export_guard.h"
#include "tester/eeprom.h"
#include "tester/models.h"
#include "tester/usb_link.h"

namespace qmb {
namespace {

constexpr uint8_t Read_Amplifier_Bits = 0x19;
constexpr uint8_t Amplifier_Fitted = 0x01; ///< Families 45 and 46.
constexpr uint8_t No_200_V_Amplifier = 0x08;
constexpr uint8_t No_100_V_Amplifier = 0x10;

constexpr uint16_t Older_Amplifier_Note = 466;
constexpr uint8_t Note_100_V = '1';
constexpr uint8_t Note_200_V = '2';

constexpr ID_Range Class_100_V[] = {{Amp_ID::Older_100V},     {Amp_ID::Expander_100V},  {0xA0000301},
                                    {0xA0000306, 0xA0000309}, {0xA0001005, 0xA0001009}, {0xA1000301},
                                    {0xA1000306, 0xA1000309}, {0xA1001005, 0xA100100B}, {0xA2001006, 0xA200100B}};
constexpr ID_Range Class_200_V[] = {{Amp_ID::Older_200V},     {Amp_ID::Expander_200V},  {0xA0002006, 0xA000200B},
                                    {0xA0642000, 0xA0642004}, {0xA1002006, 0xA100200B}, {0xA2002006, 0xA200200B}};

// Callers of the exports see these as the numbers 0 to 3, so the order is part of the interface.
enum Voltage_Class : uint32_t { No_Class, Up_To_100_V, Up_To_200_V, Up_To_500_V };

Voltage_Class Voltage_Class_Of(uint32_t id)
{
    if (Is_In(Class_100_V, id))
        return Up_To_100_V;
    if (Is_In(Class_200_V, id))
        return Up_To_200_V;
    return Is_In(Sequenced_PIC_Group, id) ? Up_To_500_V : No_Class;
}

uint32_t Identify_By_Amplifier_Bits()
{
    const std::optional<uint8_t> bits = Tester_Vendor_Read_Byte({Read_Amplifier_Bits});
    if (!bits || Tester_Family == Family_90)
        return Amp_ID::None;

    // Here a set bit means fitted, while the two bits tested further down mean absent when set.
    if (Has_Reversed_Buses()) {
        if ((*bits & Amplifier_Fitted) == 0)
            return Amp_ID::None;
        // To take a 200 V amplifier for the 100 V one would double every voltage.
        uint8_t note = 0;
        if (Read_Tester_EEPROM(Older_Amplifier_Note, {&note, 1}) != Error::None)
            return Amp_ID::Invalid;
        // Any note other than '2' counts as 100 V, including one that was never written.
        return note == Note_200_V ? Amp_ID::Older_200V : Amp_ID::Older_100V;
    }
    // Bits of 0x10 give the 200 V amplifier and 0x18 gives none. With both bits clear the 100 V
    // one is reported, because it is tested first.
    if ((*bits & No_100_V_Amplifier) == 0)
        return Amp_ID::Older_100V;
    return (*bits & No_200_V_Amplifier) == 0 ? Amp_ID::Older_200V : Amp_ID::None;
}

uint32_t Identify_Internal_Amplifier()
{
    if (Tester_I2C_Bus_Present) {
        if (Probe_I2C_Address(Bus_Address::Internal_Amp_Controller))
            return Read_Controller_ID();
        // An empty result falls through to the status bits, but Invalid is a value and ends the
        // search.
        if (const std::optional<uint32_t> id = Read_Expander_Amplifier_ID())
            return *id;
    }
    return Identify_By_Amplifier_Bits();
}

} // namespace

uint32_t Read_Internal_Amplifier_ID()
{
    if (Has_Reversed_Buses() || Family_Is(Family_48, Family_90) || Is_Full_Size_Tester())
        return Identify_Internal_Amplifier();
    // Family 51 is taken to have the 100 V amplifier without any transfer.
    return Tester_Family == Family_51 ? Amp_ID::Older_100V : Amp_ID::None;
}

Error::Code Note_Older_Amplifier(bool is_200_v)
{
    if (!Has_Reversed_Buses())
        return Error::None;
    return Write_Tester_EEPROM(Older_Amplifier_Note, {is_200_v ? &Note_200_V : &Note_100_V, 1});
}

} // namespace qmb

using namespace qmb;

uint32_t QMB_CALL Read_Tester_Internal_Amplifier_Index(uint32_t* voltage_class)
{
    if (voltage_class == nullptr)
        return 0;
    // The two older amplifiers share one ID once their range is in the table, so that ID has no class.
    *voltage_class = Voltage_Class_Of(Internal_Amplifier_ID);
    // The result is 1 for a known class and 0 otherwise; the class written is then 0.
    return *voltage_class != No_Class;
}

uint32_t QMB_CALL Write_Tester_Internal_Amplifier_Index(uint32_t voltage_class)
{
    // Only class 2 stores '2'; every other number stores '1'.
    return Guarded(Error::I2C_Write, [&] { return Note_Older_Amplifier(voltage_class == Up_To_200_V); });
}
