#include "tester/tester_record.h"

#include <algorithm>
#include <optional>
#include <string>

#include "common/load_state.h"

namespace qmb {
namespace {

struct Tester_Record {
    /// Nothing while the library has not turned away from it.
    std::optional<Tester_State::Values> known;
    Switched_On switched_on;
};

/// By path. The empty path stands for no device, and is never found.
std::map<std::string, Tester_Record> Records;
const Load_State Record_State{Records};

bool Holds_Anything(const Switched_On& on)
{
    return on.accessories || on.output || !on.routes.empty();
}

} // namespace

Switched_On& Switched_On_At(Device_Index device)
{
    return Records[Tester_Device_Path(device)].switched_on;
}

std::vector<Device_Index> Testers_On_Record()
{
    std::vector<Device_Index> testers;
    for (const auto& [path, record] : Records) {
        const std::optional<Device_Index> device = Find_Tester_Device(path);
        if (device && Holds_Anything(record.switched_on))
            testers.push_back(*device);
    }
    std::ranges::sort(testers, [](Device_Index one, Device_Index other) {
        return (one == Current_Tester_Index) > (other == Current_Tester_Index) ||
               ((one == Current_Tester_Index) == (other == Current_Tester_Index) && one < other);
    });
    return testers;
}

void Remember_Selected_Tester()
{
    const std::string path = Tester_Device_Path(Current_Tester_Index);
    if (!path.empty())
        Records[path].known = Tester_State::Take_All();
}

Tester_Turn::Tester_Turn(Device_Index device)
    : selected_(Current_Tester_Index), device_(device), family_(Tester_Family), version_byte_(Tester_Version_Byte),
      bus_(Tester_I2C_Bus_Present)
{
    if (device_ != selected_) {
        selected_values_ = Tester_State::Take_All();
        Remember_Selected_Tester();
        Current_Tester_Index = device_;
        const auto record = Records.find(Tester_Device_Path(device_));
        if (record != Records.end() && record->second.known)
            Tester_State::Put_Back(*record->second.known);
        else
            Tester_State::Forget_All();
    }
    // Also for the selected tester, whose words the small testers' start-up may have left to another.
    Select_Tester_Family();
}

Tester_Turn::~Tester_Turn()
{
    if (device_ != selected_) {
        Remember_Selected_Tester();
        Current_Tester_Index = selected_;
        Tester_State::Put_Back(selected_values_);
    }
    Tester_Family = family_;
    Tester_Version_Byte = version_byte_;
    Tester_I2C_Bus_Present = bus_;
}

} // namespace qmb
