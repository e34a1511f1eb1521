#include "tester/models.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "common/export_guard.h"
#include "common/host_options.h"
#include "common/run_state.h"
#include "tester/model_defaults.h"
#include "tester/model_table.h"
#include "tester/usb_link.h"

namespace qmb {
namespace {

struct Built_Record {
    std::optional<std::pair<uint16_t, uint16_t>> tester; ///< The product and version that it was made for.
    Tester_Capability_Record record;
};

/// One for each model, made when it is first looked up. The host holds pointers into them.
std::array<Built_Record, Tester_Model_Count> Capability_Records;
const Load_State Capability_State{Capability_Records};

Tester_Capability_Record Fixed_Words(const Tester_Model& model)
{
    const auto has = [&](Model_Feature feature) { return (model.features & feature) != 0; };

    Tester_Capability_Record record{};
    record.Family = model.family;
    record.Max_Task_Length = model.max_task_us;
    record.Cref_Base = model.cref_base;
    record.New_EEPROM_Layout = has(New_EEPROM_Layout);
    record.Has_ADC_Scale = has(Stored_ADC_Scale);
    record.Has_CSense_Offsets = has(Stored_CSense_Offsets);
    record.Has_Compensation_DAC_2 = has(Second_Compensation_DAC);

    record.Drive.Full_Scale_mV = model.drive.full_scale_mv;
    record.Drive.DAC_Bits = model.drive.bits;
    record.Drive.DAC_Full_Scale_mV = model.drive.dac_full_scale_mv;
    record.Drive.DAC_XOR = 1 << (model.drive.bits - 1);
    record.Drive.DAC_Mask = (1 << model.drive.bits) - 1;
    record.Drive.Control_Bits_Mask = model.drive.control_bits;
    record.Sync_Output_Bit = model.drive.sync_bit;

    record.Timebase_Unit_A = model.sequencer.fast_unit;
    record.Timebase_Unit_B = model.sequencer.slow_unit;
    record.Sequencer_Time_Divisor = model.sequencer.tick;
    record.Fast_Mode_Threshold = model.sequencer.fast_mode_threshold;
    record.Fast_Clock_Second_Wait = model.sequencer.fast_clock_second_wait;
    record.Segment_Option_Pass1 = model.sequencer.fast_clock_segment_option;

    record.Max_Amplification_Level = model.levels.max;
    record.Top_Amplification_Level = model.levels.top;
    std::ranges::copy(model.levels.gains, record.Amplification_Gain_Table);
    std::ranges::copy(model.levels.sense_elements, record.Sense_Elements);
    std::ranges::copy(model.levels.range_values, record.Range_Values);
    return record;
}

/// The row's words first; then the maker's values for the words that it leaves open; then what the boards of this
/// product and version correct, which are rows of their own; last the maker's words that follow from corrected ones.
Tester_Capability_Record Build_Record(const Tester_Model& model, uint16_t product, uint16_t version)
{
    Tester_Capability_Record record = Fixed_Words(model);
    Apply_Model_Defaults(record);
    record.Device_Version = version;
    const bool fast_twin = model.key.mode == Model_Key::Fast_Mode;
    for (const Board_Correction& correction : Board_Corrections()) {
        if (correction.key.Fits(product, version, fast_twin))
            correction.apply(record);
    }
    Derive_Model_Defaults(record);
    return record;
}

/// Apart from the lookup, which the tasks make for every point, so that the lookup needs no room for a record.
[[gnu::noinline]] void Make_Record(Built_Record& built, const Tester_Model& model, uint16_t product, uint16_t version)
{
    built = {std::pair{product, version}, Build_Record(model, product, version)};
}

Tester_Capability_Record& Look_Up_Record()
{
    const uint16_t product = Tester_Product_ID(Current_Tester_Index);
    const uint16_t version = Tester_Device_Version(Current_Tester_Index);
    // The tasks look the record up for every point, and its model is that of the last lookup but when the tester or
    // the waveform mode changes.
    static struct {
        uint16_t product = 0, version = 0;
        bool fast_mode = false;
        const Tester_Model* model = nullptr;
    } last;
    if (last.model == nullptr || last.product != product || last.version != version ||
        last.fast_mode != Fast_Waveform_Mode)
        last = {product, version, Fast_Waveform_Mode, &Find_Tester_Model(product, version, Fast_Waveform_Mode)};

    // Testers of one model share a record. It is made afresh for each, so that none inherits another's corrections.
    Built_Record& built = Capability_Records[last.model - Tester_Models().data()];
    if (built.tester != std::pair{product, version})
        Make_Record(built, *last.model, product, version);
    return built.record;
}

} // namespace

void Build_Capability_Records()
{
    Host_Options = {};
    for (Built_Record& built : Capability_Records)
        built.tester.reset();
}

void Select_Tester_Family()
{
    const Tester_Capability_Record& tester = Selected_Capabilities();
    Tester_Family = static_cast<Family_Code>(tester.Family);
    Tester_Version_Byte = Byte_Of(tester.Device_Version, 0);
    Tester_I2C_Bus_Present = Tester_Family != Family_70 && (!Has_Reversed_Buses() || Tester_Version_Byte != 0);
}

const Tester_Capability_Record& Selected_Capabilities()
{
    return Look_Up_Record();
}

const Tester_Timing_Record& Get_Tester_Timing_Record()
{
    return Find_Timing_Record(Tester_Product_ID(Current_Tester_Index));
}

} // namespace qmb

Tester_Capability_Record* QMB_CALL What_Is_Tester_USD()
{
    return qmb::Guarded(nullptr, [] { return &qmb::Look_Up_Record(); });
}
