/*
 * Makes the library's calls that take plain arguments or small records: settings, information,
 * calibration memory, oscilloscope, accessories and amplifiers. Make_Tester_Call draws a function
 * from the table, fills an Arguments object from the input and runs the function with it.
 * Functions that need more than x, i and j go on drawing from the same input. Two templates cover
 * the entries that differ only in their control code or in their pair of memory functions.
 */
#include <array>
#include <vector>

#include "QMB_USB_Driver.h"
#include "tests/fuzz/targets/host_calls.h"

namespace qmb::fuzz {
namespace {

template <Tester_IOCTL Code, typename Record>
void Run_Code(Arguments& with)
{
    // The record starts as zeros, so whatever the input does not scribble on stays 0. Codes listed
    // with char get a buffer of one byte, so the library must not touch more than that for them.
    Record record{};
    External_Tester_IO_Control(Code, &with.input.Scribble_On(record));
}

/// What is written into the tester's memory comes back as its calibration.
template <auto Write, auto Read, typename Element, size_t Count>
void Rewrite_Memory(Arguments& with)
{
    std::array<Element, Count> values{};
    // Reading first makes the scribbling start from the stored values, so a short input changes a
    // few of them and leaves the rest plausible. Count must cover all that Read fills in.
    Read(values.data());
    Write(with.input.Scribble_On(values).data());
    Recall_Calibration_Values_from_EEPROM();
}

void Ask_For_Clock(Arguments& with)
{
    Clock_Info_Record record{.Requested_Period = with.x};
    External_Tester_IO_Control(Tester_IOCTL_Clock_Info, &record);
}

void Fetch_Capture(Arguments& with)
{
    const int32_t family = What_Is_Tester_USD()->Family;
    // The cast keeps the length between 0 and 65'535: an i of -1 asks for 65'535 bytes.
    const size_t length = static_cast<uint16_t>(with.i);
    // Families 110 and 120 get one byte of room more than the Length they are told, so a transfer
    // for them may write one byte past it.
    std::vector<uint8_t> data(length + (family == 110 || family == 120 ? 1 : 0));
    Oscilloscope_Transfer transfer{.Length = static_cast<uint32_t>(length), .Data = data.data()};
    External_Tester_IO_Control(Tester_IOCTL_Transfer_Oscilloscope_Data, &transfer);
}

void Set_Options(Arguments& with)
{
    std::array<uint8_t, sizeof(Evaluation_Booleans)> bytes{};
    const uint64_t chosen = with.input.Unsigned(3);
    // Bit k of the drawn number turns option k on. The value for on is forced odd, so it cannot
    // become 0 when cut to a byte: 0x100 gives 0x101 and then 1. It may be something other than 1,
    // which is why the options are written as bytes and not as bools. The shift allows at most 64
    // options.
    for (size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = (chosen >> k & 1) != 0 ? static_cast<uint8_t>(with.i | 1) : 0;
    Tester_Evaluation_Booleans(reinterpret_cast<const Evaluation_Booleans*>(bytes.data()));
}

void Ask_For_Points(Arguments& with)
{
    // Drawn in statements of their own, because the order in which a call's arguments are
    // evaluated is not fixed, and the same input must mean the same call everywhere.
    const double period = with.input.Real();
    const int32_t channel = with.input.Integer();
    const uint8_t switches = with.input.Byte();
    Set_Points(with.x, 0, period, with.i, with.j, switches & 1, channel, 0, switches & 2, nullptr);
}

void Name_Tester(Arguments& with)
{
    // The name has 0 to 255 characters and no terminator, so the library has to go by the size it
    // is given.
    const std::vector<char> name(static_cast<uint8_t>(with.j), 'n');
    Set_Tester_Name(with.i, static_cast<int32_t>(name.size()), name.data());
}

void Scan_Bus(Arguments& with)
{
    // One entry for each of the 128 addresses that 7 bits can hold.
    uint32_t answered[128];
    char description[16];
    Scan_I2C_Bus(answered);
    Get_I2C_Accessory_Description(with.i, description);
}

void Describe_Internal_Amplifier(Arguments&)
{
    Internal_HVA_Record record;
    uint32_t voltage_class;
    Read_Tester_Internal_HVA_Parameters(&record);
    Read_Tester_Internal_Amplifier_Index(&voltage_class);
}

/// A board code is a maker in its top digit and a product in its lowest two.
void Write_Factory_Record(Arguments& with)
{
    // The i gives the maker and the j the upper digit of the product; the lowest digit stays 0. An
    // i of 7 and a j of 1 make 0x700010.
    Load_HVI_or_HVA_EEPROM_on_Request_from_Orvian((with.i & 7) << 20 | (with.j & 15) << 4);
}

void Use_Digital_IO(Arguments& with)
{
    uint32_t inputs;
    VSTIK_Read_From_DIO(&inputs);
    VSTIK_Write_To_DIO(with.i, with.j);
}

// Some entries change what later calls find: Assign_Tester_Index takes any index, and others reset
// the tester or rewrite its memory. A call must therefore cope with a state other than the one
// Run_Host set up.
constexpr Call Tester_Calls[] = {
    Set_Options,
    Ask_For_Clock,
    Ask_For_Points,
    [](Arguments& with) { Run_DCBias(with.x, with.i, with.j); },
    [](Arguments& with) { Assign_Tester_Index(with.i, with.j); },
    [](Arguments& with) { Set_Internal_Amp_Level(with.i); },
    [](Arguments& with) { Set_External_200_V_Gain(with.i); },
    [](Arguments& with) { Enable_Sync_Output(with.i); },
    [](Arguments& with) { with.i == 0 ? Disable_Drive_Offset_Compensate() : Enable_Drive_Offset_Compensate(); },
    [](Arguments&) { Pulse_is_Sync(); },

    Run_Code<Tester_IOCTL_Accessory_Configuration, Accessory_Configuration_Record>,
    Run_Code<Tester_IOCTL_Cancel, char>,
    Run_Code<Tester_IOCTL_Drive_Info, Drive_Info_Record>,
    Run_Code<Tester_IOCTL_Sense_Info, Sense_Info_Record>,
    Run_Code<Tester_IOCTL_Auxiliary_Info, Auxiliary_Info_Record>,
    Run_Code<Tester_IOCTL_ADC_Info, ADC_Info_Record>,
    Run_Code<Tester_IOCTL_Tester_Description, Tester_Description_Record>,
    Run_Code<Tester_IOCTL_Reset_Tester, char>,
    Run_Code<Tester_IOCTL_Sleep, Sleep_Request>,
    Run_Code<Tester_IOCTL_Write_Accessory, char>,
    Run_Code<Tester_IOCTL_Read_Accessory, char>,
    Run_Code<Tester_IOCTL_Start_Oscilloscope, Oscilloscope_Capture>,
    Run_Code<Tester_IOCTL_Oscilloscope_Ready, Oscilloscope_State>,
    Run_Code<Tester_IOCTL_Stop_Oscilloscope, char>,
    Fetch_Capture,

    Rewrite_Memory<Write_Tester_ADC_Scale, Read_Tester_ADC_Scale, int32_t, 9>,
    Rewrite_Memory<Write_Tester_ADC_Offsets, Read_Tester_ADC_Offsets, int32_t, 8>,
    Rewrite_Memory<Write_Tester_Drive_Dac_Correction, Read_Tester_Drive_Dac_Correction, int32_t, 3>,
    Rewrite_Memory<Write_Tester_CSense_Offsets, Read_Tester_CSense_Offsets, int32_t, 7>,
    Rewrite_Memory<Write_Tester_Serial_Number, Read_Tester_Serial_Number, char, QMB_TEXT_SIZE>,
    Name_Tester,
    [](Arguments&) { Retrieve_Cref(); },

    Scan_Bus,
    Use_Digital_IO,
    Describe_Internal_Amplifier,
    [](Arguments& with) { with.input.Scribble_On(*Read_Tester_Internal_Amp_Parameters()); },
    [](Arguments&) { Write_Tester_Internal_HVA_Parameters(); },
    [](Arguments&) { Load_Tester_Internal_HVA_Defaults(); },
    [](Arguments& with) { Write_Tester_Internal_Amplifier_Index(with.i); },
    Write_Factory_Record,

    [](Arguments&) { Are_You_There_Little_External_Tester(); },
    [](Arguments&) { Get_USB_Status(); },
    [](Arguments& with) { Flash_Tester_By_Index(with.i); },
    [](Arguments& with) { with.i == 0 ? Initialize_LRN_USB_Interface() : Initialize_QMB_Gizmot_USB_Interface(); },
    [](Arguments& with) { Get_Driver_Error(with.i); },
};

} // namespace

void Make_Tester_Call(Input& input)
{
    // Drawn ahead of the arguments, so changes to the argument bytes leave the choice of function
    // alone.
    const Call call = input.One_Of(Tester_Calls);
    Arguments arguments(input);
    call(arguments);
}

} // namespace qmb::fuzz
