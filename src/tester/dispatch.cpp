#include "tester/dispatch.h"

#include "tester/commands.h"
#include "tester/families/family_100.h"
#include "tester/families/family_101.h"
#include "tester/families/family_110.h"
#include "tester/families/family_45.h"
#include "tester/families/family_48.h"
#include "tester/families/family_50.h"
#include "tester/families/family_70.h"
#include "tester/families/family_80.h"
#include "tester/families/full_size.h"
#include "tester/models.h"
#include "tester/test_head.h"

namespace qmb {
namespace {

/// What a tester without a sequencer answers for any period.
constexpr int32_t Nominal_Divisor = 10;

/// In thousandths: what of the drive's full scale reaches the sample through family 70's head, as the host is told.
constexpr int64_t Head_Full_Scale_Share = 979;

const Family_Backend& Backend_Of(int32_t family)
{
    switch (family) {
    case Family_45:
    case Family_46:
        return Family_45_Backend;
    case Family_48:
        return Family_48_Backend;
    case Family_60:
        return Family_60_Backend;
    case Family_70:
        return Family_70_Backend;
    case Family_80:
        return Family_80_Backend;
    case Family_90:
        return Family_90_Backend;
    case Family_100:
        return Family_100_Backend;
    case Family_101:
    case Family_102:
    case Family_103:
        return Family_101_Backend;
    case Family_110:
        return Family_110_Backend;
    case Family_120:
        return Family_120_Backend;
    default:
        return Family_50_Backend;
    }
}

const Family_Backend& Selected_Backend()
{
    return Backend_Of(Tester_Family);
}

Family_Backend::Timebase* Output_Timebase_Of(const Family_Backend& backend)
{
    return backend.output_timebase != nullptr ? backend.output_timebase : backend.timebase;
}

/// The sensor tester's family has the routines of those without their own, but no sequencer that they could load.
bool Sequencer_Serves_Selected_Tester()
{
    return (Tester_Family == Family_133) == (Selected_Capabilities().Family == Family_133);
}

int32_t Divisor(Family_Backend::Timebase* timebase, int32_t period, bool fast_clock)
{
    return Has_Sequencer() ? timebase(Selected_Capabilities(), period, fast_clock) : Nominal_Divisor;
}

} // namespace

int32_t Get_Timebase_Divisor(int32_t period, bool fast_clock)
{
    return Divisor(Selected_Backend().timebase, period, fast_clock);
}

int32_t Get_Timebase_Divisor_Variant(int32_t period, bool fast_clock)
{
    return Divisor(Output_Timebase_Of(Selected_Backend()), period, fast_clock);
}

bool Family_Serves_Selected_Tester()
{
    // The routines drive the tester as its own family's do when they count its clock in the same unit, switch its
    // signal path and ranges alike and read its status alike; families that switch a path alike also read their points
    // in one form. Where else two families differ, it goes by the tester's record (an output's options, the levels),
    // is only told to the host (the run's reference) or is a request that every tester takes (a reset between runs).
    const Family_Backend& chosen = Selected_Backend();
    const Family_Backend& own = Backend_Of(Selected_Capabilities().Family);
    return Sequencer_Serves_Selected_Tester() && chosen.timebase == own.timebase &&
           chosen.set_up_header == own.set_up_header && chosen.set_up_low_resistance == own.set_up_low_resistance &&
           chosen.decode_status == own.decode_status;
}

bool Output_Timebase_Serves_Selected_Tester()
{
    return Sequencer_Serves_Selected_Tester() &&
           Output_Timebase_Of(Selected_Backend()) == Output_Timebase_Of(Backend_Of(Selected_Capabilities().Family));
}

bool Continue_Command_Serves_Selected_Tester()
{
    return Takes_Continue_Command(Tester_Family) == Takes_Continue_Command(Selected_Capabilities().Family);
}

bool Period_Fits_Timebase(int32_t period)
{
    const bool has_short_divisor = Tester_Family == Family_48 || Is_Full_Size_Tester();
    return !has_short_divisor || Fits_Full_Size_Timebase(Selected_Capabilities(), period);
}

void Reset_Current_Tester_If_Supported()
{
    if (Family_Is(Family_45, Family_48, Family_70, Family_80, Family_90) || Is_Full_Size_Tester())
        Send_Tester_Reset(Current_Tester_Index);
}

Header_Setup Setup_Task_Header(Tester_Request_Block& request, const Run_Shape& run, Task_Header& header)
{
    return Selected_Backend().set_up_header(request, run, header);
}

Error::Code Setup_Task_Options(Tester_Request_Block& request, Task_Header& header, bool pass_flag)
{
    // By the record, which follows Current_Tester_Index even where Tester_Family was left as it was.
    return Backend_Of(Selected_Capabilities().Family).set_up_options(request, header, pass_flag);
}

std::optional<Header_Setup> Setup_Range_Config(Tester_Request_Block& request, Task_Header& header)
{
    const auto set_up = Selected_Backend().set_up_low_resistance;
    return set_up != nullptr ? std::optional(set_up(request, header)) : std::nullopt;
}

int32_t Effective_Drive_Full_Scale(int32_t full_scale)
{
    const bool through_head = Tester_Family == Family_70 && Service_Test_Head().answers;
    return through_head ? static_cast<int32_t>(int64_t{full_scale} * Head_Full_Scale_Share / 1000) : full_scale;
}

Error::Code Decode_Run_Status(uint8_t status)
{
    const auto decode = Selected_Backend().decode_status;
    return decode != nullptr ? decode(status) : Error::None;
}

} // namespace qmb
