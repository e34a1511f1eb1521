/*
 * Readies the amplifiers for a measurement task, checks them for faults while it runs and releases
 * them at the end. AC and DC preparation share one path: the internal range is checked against the
 * board on channel 1, then either both channels are idled for the internal drive, or one external
 * route is rated, selected and the other channel idled. The request block ties the calls together:
 * preparation may change its level, channel and route, so the later fault check, clamp and release
 * need that same block. The first error ends a preparation and can leave a route closed, which the
 * release then opens.
 */
#include "accessories/amplifiers/task_preparation.h"

#include <algorithm>
#include <optional>

#include "accessories/amplifiers/amp_interface.h"
#include "accessories/amplifiers/amplifier_ids.h"
#include "accessories/amplifiers/board_class.h"
#include "accessories/amplifiers/external_200v.h"
#include "accessories/amplifiers/hv_interface.h"
#include "accessories/amplifiers/internal_amplifier.h"
#include "accessories/amplifiers/routes.h"
#include "accessories/amplifiers/voltage_limit.h"
#include "common/host_options.h"
#include "tester/models.h"

namespace qmb {
namespace {

// AC picks a route pattern by attenuation and puts the external 200 V amplifier at gain 0. DC has
// one pattern for each route, and its internal drive is limited in level on each family.
enum class Coupling { AC, DC };

/// What the low-voltage side of a routed board stands, in mV as the range table gives voltage limits.
constexpr int32_t High_Voltage_Board_Limit_mV = 500001; ///< The 2750 and the interfaces
constexpr int32_t Board_Limit_mV = 200001;

bool Asks_For_External_Amplifier(const Tester_Request_Block& request)
{
    return request.Amplifier_Mode > Internal_Amplifier_Mode;
}

// The levels above the tester's highest only mean something to a routed board's attenuators, so a
// request without such a route is brought down to the highest. If that is 8, level 10 becomes 8
// and level 5 stays.
void Limit_Level(Tester_Request_Block& request)
{
    request.Amplification_Level =
        std::min(request.Amplification_Level, Selected_Capabilities().Max_Amplification_Level);
}

Error::Code Idle_Unused_Channel(int32_t channel)
{
    return Idle_Routed_Channel(channel) ? Error::None : Error::HVI_Configuration_Fault;
}

int32_t Other_Channel(int32_t channel)
{
    return channel == 1 ? 2 : 1;
}

/// The internal amplifier's output passes through the board on channel 1, whose low-voltage side must stand it.
Error::Code Check_Internal_Range_Against_Board()
{
    const Board_Word kind = Read_Amp_Range_Record_Kind(1, 1);
    if (kind.value == Range_Kind::Fixed_Route)
        return Error::None;
    const Board_Word board_class = Read_Amp_Board_Class(1);
    // An unreadable answer cannot rule out a routed board, so it stops the task instead of passing
    // as no board.
    if (kind.outcome == Board_Word::Garbled || board_class.outcome == Board_Word::Garbled)
        return Error::I2C_Read;
    if (board_class.value != Board_Class::Routed)
        return Error::None;

    const int32_t type = Read_Amp_Board_Type(1).value;
    const int32_t limit_mv =
        type == Board_Type::Model_2750 || Is_HVI_Type(type) ? High_Voltage_Board_Limit_mV : Board_Limit_mV;
    // A range of 500000 mV passes on a 2750, since it is not above 500001, but is refused on a
    // 2700, where the limit is 200001.
    return Current_Amp_Range().Voltage_Limit > limit_mv ? Error::Drive_Too_High_For_HVI : Error::None;
}

/// The built-in ferroelectric samples lie before the routes.
bool Measures_Built_In_Sample(const Tester_Request_Block& request)
{
    const bool built_in_sample = request.Internal_Reference_3 != 0 || request.Internal_Reference_4 != 0;
    return built_in_sample && Family_Has_I2C_Amp_Path() && Tester_Family != Family_80;
}

/// The small testers have no routes.
bool Bypasses_Routes(const Tester_Request_Block& request)
{
    return Family_Is(Family_110, Family_120) || Measures_Built_In_Sample(request);
}

Error::Code Prepare_Internal_Drive(Tester_Request_Block& request, Coupling coupling)
{
    // Both channels are idled before either result is looked at, so a failure on channel 1 does
    // not keep channel 2 from being opened. Channel 1's error is reported first.
    const Error::Code first = Idle_Unused_Channel(1);
    const Error::Code second = Idle_Unused_Channel(2);
    if (first != Error::None || second != Error::None)
        return first != Error::None ? first : second;

    // Only an AC task on family 48 with the host option set keeps a level above the highest.
    if (coupling == Coupling::DC || Tester_Family != Family_48 || Host_Options.Keep_Unclamped_Level == 0)
        Limit_Level(request);
    if (coupling == Coupling::AC && External_200_V_Amp_Present) {
        Select_External_Amp_Gain(0);
        // The gain is looked at again after the selection, and anything but 0 means that it did
        // not take effect.
        if (External_Amp_Gain != 0)
            return Error::I2C_Write;
    }
    return Error::None;
}

Error::Code Check_Board_Has_Route(int32_t channel, int32_t route)
{
    const Board_Word type = Read_Amp_Board_Type(channel);
    if (type.outcome == Board_Word::Garbled)
        return Error::I2C_Read;
    const bool routable = Is_Routed_Type(channel, type.value);
    // Only route 2 depends on the board having two routes. A route number outside 1 to 3 passes
    // here and is refused by the voltage check that follows.
    return routable && (route != 2 || Has_Two_Routes(type.value)) ? Error::None : Error::Wrong_Accessory_Type;
}

Error::Code Prepare_External_Route(const Tester_Request_Block& request, int32_t largest_drive_code, Coupling coupling)
{
    const int32_t channel = request.HV_Channel;
    const int32_t route = request.HV_Route;
    if (const Error::Code error = Check_Board_Has_Route(channel, route))
        return error;
    // The ratings must be checked before the selection, which closes the route to the amplifier.
    // The level goes on unlimited, because the two levels above the highest choose an attenuator.
    if (const Error::Code error = Check_Requested_Voltage_Limit(largest_drive_code, channel, route))
        return error;
    const Error::Code status = coupling == Coupling::AC
                                   ? Select_Amplifier_Route(channel, route, request.Amplification_Level)
                                   : Select_Amplifier_DC_Route(channel, route);
    return status != Error::None ? status : Idle_Unused_Channel(Other_Channel(channel));
}

Error::Code Prepare(Tester_Request_Block& request, int32_t largest_drive_code, Coupling coupling)
{
    if (Asks_For_External_Amplifier(request)) {
        // Comes before the board check because that check judges whichever internal range is
        // current.
        if (const Error::Code error = Select_Internal_Amp_Range(0))
            return error;
    }
    // Its class read forgets an interface that no longer answers, so that the board now on channel 1 is judged by
    // its own identity, its expander and its ratings.
    if (const Error::Code error = Check_Internal_Range_Against_Board())
        return error;
    // Leaves before the mode is checked and before any channel is idled, so a negative mode is
    // refused only for requests that get past this line.
    if (Bypasses_Routes(request))
        return Error::None;
    if (request.Amplifier_Mode < 0)
        return Error::Wrong_Accessory_Type;
    if (Tester_Family == Family_70) {
        if (const Error::Code error = Read_Amplifier_Route_Status(1, Error::HVI_Sample_Fault))
            return error;
    }

    const Board_Word kind = Read_Amp_Range_Record_Kind(1, 1);
    if (kind.outcome == Board_Word::Garbled)
        return Error::I2C_Read;
    const bool fixed_route = kind.value == Range_Kind::Fixed_Route;
    // A fixed route takes even a request for the internal amplifier through the external path.
    if (!fixed_route && !Asks_For_External_Amplifier(request))
        return Prepare_Internal_Drive(request, coupling);
    if (HV_Interface_Detected)
        return Error::None;

    // Written into the request itself, so that the later fault check and release act on the
    // channel that was really selected.
    if (fixed_route) {
        request.HV_Channel = 1;
        request.HV_Route = 1;
    }
    return Prepare_External_Route(request, largest_drive_code, coupling);
}

bool Asks_For_Built_In_Sample(const Tester_Request_Block& request)
{
    return request.Internal_Reference_1 != 0 || request.Internal_Reference_2 != 0 ||
           request.Internal_Reference_3 != 0 || request.Internal_Reference_4 > 0;
}

Error::Code Find_Fault(const Tester_Request_Block& request)
{
    if (Has_500V_PIC_Amplifier()) {
        const Internal_Amp_Status status = Read_Internal_Amp_Status();
        if (status.transfer_error != Error::None)
            return status.transfer_error;
        if (status.fault != Error::None)
            return status.fault;
    }
    // Family 70 has its route status read even for an internal drive. With a detected interface no
    // route status is read here.
    if ((!Uses_External_Route(request) && Tester_Family != Family_70) || HV_Interface_Detected)
        return Error::None;
    return Read_Amplifier_Route_Status(request.HV_Channel, Error::HVI_Sample_Fault);
}

Error::Code Select_Auxiliary_Route(const Tester_Request_Block& request)
{
    const int32_t channel = request.HV_Channel;
    if (!Has_Two_Routes(Read_Amp_Board_Type(channel).value))
        return Error::Wrong_Accessory_Type;
    if (const Error::Code error = Idle_Unused_Channel(Other_Channel(channel)))
        return error;

    const Error::Code status = Select_Amplifier_Route(channel, Auxiliary_Route, request.Amplification_Level);
    if (status != Error::None)
        Idle_Amplifier_Channel(channel); // No task follows that would do it.
    return status;
}

} // namespace

Error::Code Check_Amplifier_Ready_For_Task(const Tester_Request_Block& request)
{
    if (Internal_Amplifier_ID == Amp_ID::None)
        return Error::Voltage_Too_High;
    if (Internal_Amplifier_ID == Amp_ID::Invalid)
        return Error::Invalid_Internal_Amplifier;

    const Internal_Amp_Status status = Read_Internal_Amp_Status();
    if (status.transfer_error != Error::None)
        return status.transfer_error;
    // Tested before the fault, so an open interlock is reported as such even when a fault is
    // present too.
    if (status.interlock_open)
        return Error::Interlock_Open;
    if (status.fault != Error::None)
        return status.fault;
    const bool too_high_for_samples = Amplifier_Is_In(Sequenced_PIC_Group);
    return too_high_for_samples && Asks_For_Built_In_Sample(request) ? Error::Internal_References_Unavailable
                                                                     : Error::None;
}

Error::Code Prepare_Amplifier_For_Task(Tester_Request_Block& request, int32_t largest_drive_code)
{
    return Prepare(request, largest_drive_code, Coupling::AC);
}

Error::Code Prepare_Amplifier_For_DC_Task(Tester_Request_Block& request, int32_t largest_drive_code)
{
    return Prepare(request, largest_drive_code, Coupling::DC);
}

Error::Code Check_Amplifier_Fault_During_Task(const Tester_Request_Block& request)
{
    return Find_Fault(request);
}

Error::Code Clamp_Amplifier_Voltage(Tester_Request_Block& request)
{
    // The route of a built-in sample has not had its voltage checked, and must stay open.
    if (!Asks_For_External_Amplifier(request) || HV_Interface_Detected || Measures_Built_In_Sample(request)) {
        Limit_Level(request);
        return Error::None;
    }
    // The level is passed on as it is, since it picks the attenuation. If the highest is 8, on
    // route 1 of a 2100 level 8 writes 0xA0, level 9 0xA4 and level 10 0xAC.
    const Error::Code status =
        Select_Amplifier_Route(request.HV_Channel, request.HV_Route, request.Amplification_Level);
    if (status != Error::None)
        request.Amplification_Level = 0;
    return status;
}

Error::Code Run_Amplifier_Route_Control(const Tester_Request_Block& request)
{
    return Select_Auxiliary_Route(request);
}

bool Uses_External_Route(const Tester_Request_Block& request)
{
    if (Asks_For_External_Amplifier(request))
        return true;
    const Board_Word kind = Read_Amp_Range_Record_Kind(1, 1);
    // When the record cannot be read, the route record decides, so a route selected on a board
    // that has stopped answering is still released.
    return kind.outcome == Board_Word::Read ? kind.value == Range_Kind::Fixed_Route
                                            : Is_Route_Selected(request.HV_Channel);
}

void Release_Amplifiers(const Tester_Request_Block& request)
{
    // The result is dropped because a recorded route that could not be opened stays on the route
    // record, where a later idle finds it.
    Idle_Amplifier_Channel(request.HV_Channel);
    Idle_Internal_PIC_Amplifier();
}

} // namespace qmb
