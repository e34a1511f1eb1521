/*
 * Calls one instrument export with arguments from the input. Make_Instrument_Call picks an entry
 * of Instrument_Calls, which either runs an export directly, fills a record first, or picks again
 * from an instrument's own table. The small templates adapt exports of different signatures to the
 * one Call type. Where an export takes no record, its record is reached through a Get function and
 * must be filled before the call.
 */
#include "QMB_USB_Driver.h"
#include "tests/fuzz/targets/host_calls.h"

namespace qmb::fuzz {
namespace {

template <auto Export>
void Plain(Arguments&)
{
    Export();
}

template <auto Export>
void With_Integer(Arguments& with)
{
    Export(with.i);
}

template <auto Export>
void With_Integers(Arguments& with)
{
    Export(with.i, with.j);
}

template <auto Export>
void With_Real(Arguments& with)
{
    Export(with.x);
}

// The record starts out zeroed, so the bytes that the input does not overwrite have a known value.
// Scribble_On returns the record itself, whose address goes to the export.
template <auto Export, typename Record>
void With_Record(Arguments& with)
{
    Record record{};
    Export(&with.input.Scribble_On(record));
}

// The third argument is read only here, after those that each call draws, so other exports do not
// use up bytes for it.
template <auto Move>
void Move_Motor(Arguments& with)
{
    Move(with.i, with.j, with.input.Integer());
}

// The temporary string lives until the export returns, so the pointer holds for the call and no
// longer.
template <auto Write>
void Write_Display(Arguments& with)
{
    Write(with.i, with.input.Text().c_str());
}

// ---- On the accessory bus

void Run_LCR_Meter(Arguments& with)
{
    // The export takes no argument, so the record is filled in place. The ordinary values come
    // first and the damage last, or they would undo it. With x and j at zero the sweep starts at
    // 1000 and takes 3 increments of 100.
    KVT_5521_LCR_Record& record = *Get_KVT_5521_LCR();
    record.Start_Frequency = 1000 + with.x;
    record.Increment_Frequency = 100 + 1000.0 * with.j;
    record.Increments = 3;
    record.Settling_Cycles = 15;
    record.Transfer_Area[0] = static_cast<uint8_t>(with.i);
    record.Command = KVT_5521_Reset + static_cast<int32_t>(with.input.Below(64));
    with.input.Scribble_On(record);
    KVT_5521_LCR();
}

void Run_Current_Source(Arguments& with)
{
    KVT_Current_Source_Record& record = *Get_KVT_Current_Source();
    // The command is one of 32 consecutive codes from this one up, cut to a byte; the scribbling
    // may still replace it.
    record.Command = static_cast<uint8_t>(KVT_CS_Set_I_Limit + with.input.Below(32));
    with.input.Scribble_On(record);
    KVT_Current_Source();
}

void Run_ME_Fixture(Arguments& with)
{
    ME_Thin_Film_Fixture_Record record{};
    record.Command = static_cast<uint8_t>(ME_Fixture_Select_Path_1 + with.input.Below(32));
    ME_Thin_Film_Test_Fixture(&with.input.Scribble_On(record));
}

// One index serves all four calls. The reading overwrites x, the value that was just set.
void Use_Field_Board(Arguments& with)
{
    Set_Voltage_on_I2C_DAC(with.x, with.i);
    Read_Voltage_on_I2C_DAC(&with.x, with.i);
    Set_I2C_DAC_Relay(with.j, with.i);
    Get_I2C_DAC_Relay(with.i);
}

constexpr Call Generator_Calls[] = {
    With_Record<KVT_5532_Read_Status, KVT_5532_SigGen_Record>,
    With_Record<KVT_5532_Read_Calibration, KVT_5532_SigGen_Record>,
    [](Arguments&) { KVT_5532_Write_Calibration(nullptr); },
    With_Real<KVT_5532_Set_SigGen_OffSet_Volts>,
    With_Real<KVT_5532_Set_Vout1_Volts>,
    With_Real<KVT_5532_Set_Vout2_Volts>,
    With_Record<KVT_5532_Read_ADC, double>,
    With_Record<KVT_5532_Read_Frequency_Counter, double>,
    With_Integer<KVT_5532_Set_XC_Ena>,
    With_Integer<KVT_5532_Set_WVFRM_Relay>,
    With_Integer<KVT_5532_Set_Vout2_Relay>,
    With_Integer<KVT_5532_Set_Freq_Cntr_Comparator_Shutdown>,
    With_Integer<KVT_5532_Set_Freq_Cntr_Prescaler>,
};

constexpr Call Matrix_Board_Calls[] = {
    With_Record<KVT_8876_Read_Status, KVT_8876_Matrix_Board_Record>,
    With_Record<KVT_8876_Read_Calibration, KVT_8876_Matrix_Board_Record>,
    Plain<KVT_8876_Write_Calibration>,
    With_Integer<KVT_8876_Set_INx_OUTx_Relays>,
    With_Integers<KVT_8876_Set_BANKx_BUFx_Relays>,
    With_Real<KVT_8876_Set_DacA_Volts>,
    With_Real<KVT_8876_Set_DacB_Volts>,
};

// ---- With a USB link of their own

constexpr Call Chamber_Calls[] = {
    With_Record<Thermex_77TX_Read_Status, Thermex_77TX_HXU_Record>,
    With_Real<Thermex_77TX_Set_Temperature>,
    Plain<Thermex_77TX_Heater_Off>,
    [](Arguments& with) { Thermex_77TX_Set_KpKiKd(&with.x, &with.x, &with.x); },
    Move_Motor<Thermex_77TX_Motor_Move>,
    Plain<Thermex_77TX_Motor_Extend>,
    Plain<Thermex_77TX_Motor_Retract>,
    Plain<Thermex_77TX_Motor_Stop>,
    With_Integer<Thermex_77TX_Set_Philtec_Digital_Reads>,
    Write_Display<Thermex_77TX_Write_To_LCD>,
    Plain<Thermex_77TX_Write_Calibration_Data>,
    Plain<Thermex_77TX_Get_Philtec_Config>,
    Plain<Thermex_77TX_Get_Philtec_Target>,
    Plain<Thermex_77TX_Get_Philtec_Cal_Table>,
    With_Real<Thermex_77TX_Set_Philtec_Offset>,
    With_Real<Thermex_77TX_Set_Philtec_Vout>,
};

constexpr Call E31_Fixture_Calls[] = {
    With_Record<KVT_7786_Read_Status, KVT_7786_TF_Record>,
    Move_Motor<KVT_7786_Motor_Move>,
    Plain<KVT_7786_Motor_Stop>,
    Write_Display<KVT_7786_Write_To_LCD>,
    Plain<KVT_7786_Write_Calibration_Data>,
    Plain<KVT_7786_Get_Philtec_Config>,
    Plain<KVT_7786_Get_Philtec_Target>,
    Plain<KVT_7786_Get_Philtec_Cal_Table>,
    With_Real<KVT_7786_Set_Philtec_Offset>,
    With_Real<KVT_7786_Set_Philtec_Vout>,
};

// The command is chosen before the record is damaged, and runs after it, so it meets whatever the
// input left there. Calls is passed by reference, which lets tables of different lengths share
// this code.
template <auto Get_Record, const auto& Calls>
void Use_Instrument(Arguments& with)
{
    const Call call = with.input.One_Of(Calls);
    with.input.Scribble_On(*Get_Record());
    call(with);
}

void Use_E31_Fixture(Arguments& with)
{
    // Both fields are set before the record is scribbled on, so the input can still clear them and
    // try a fixture that is absent or not initialised.
    Get_KVT_7786_TF()->Present = 1;
    Get_KVT_7786_TF()->IO.Initialised = 1;
    Use_Instrument<Get_KVT_7786_TF, E31_Fixture_Calls>(with);
}

void Run_6643_Mux(Arguments& with)
{
    // The cast comes before the modulo, because a negative remainder would index in front of the
    // array.
    KVT_6643_Mux_Record& record = Get_KVT_6643_Mux()[static_cast<uint32_t>(with.i) % KVT_6643_MUX_COUNT];
    record.Command = KVT_MUX_SET_RELAYS + static_cast<int32_t>(with.input.Below(32));
    with.input.Scribble_On(record);
    KVT_6643_Mux();
}

void Run_Q9315X_Mux(Arguments& with)
{
    // Zero asks for the status and any other integer sets relays, until the scribbling changes the
    // command.
    KVT_Q9315X_Mux_Record record{.Command = with.i == 0 ? KVT_MUX_READ_STATUS : KVT_MUX_SET_RELAYS};
    KVT_Q9315X_Mux(&with.input.Scribble_On(record));
}

// An exhausted input picks the first entry. As a byte modulo the length chooses, a change to the
// table gives stored inputs another meaning.
constexpr Call Instrument_Calls[] = {
    Run_LCR_Meter,
    With_Record<KVT_5521_LCR_Get_Vout2_EnaB_Status, uint32_t>,
    Use_Instrument<Get_KVT_5532_SigGen, Generator_Calls>,
    Use_Instrument<Get_KVT_8876_VStik_Matrix_Board, Matrix_Board_Calls>,
    Run_Current_Source,
    With_Integer<KVT_Current_Source_Connect_External_Drive>,
    With_Integer<KVT_Current_Source_Connect_Internal_Drive>,
    Run_ME_Fixture,
    With_Integer<KLNS_Connector_Set_Switch>,
    With_Record<KLNS_Selector_Read_Status, int32_t>,
    [](Arguments& with) { KLNS_Selector_Set_Sensor(with.input.Byte(), with.i); },
    Use_Field_Board,

    Use_Instrument<Get_Thermex_77TX_HXU, Chamber_Calls>,
    Use_E31_Fixture,
    Run_6643_Mux,
    Run_Q9315X_Mux,
    With_Real<ZELK_II_Set_Temperature>,
    [](Arguments& with) { ZELK_II_Set_KpKiKd(with.x, with.i, with.j); },
    With_Record<ZELK_II_Read_Status, ZELK_II_Record>,
};

} // namespace

void Make_Instrument_Call(Input& input)
{
    // The export is chosen before the arguments are built, as their construction reads i, j and x
    // from the same input in that order.
    const Call call = input.One_Of(Instrument_Calls);
    Arguments arguments(input);
    call(arguments);
}

} // namespace qmb::fuzz
