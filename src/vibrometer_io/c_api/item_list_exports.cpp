// Reading and selecting items by name.
#include "Vib.h"
#include "vibrometer_io/c_api/api_call.h"
#include "vibrometer_io/c_api/command_target.h"

#include <algorithm>

using namespace Vibrometer::IO;

namespace {

std::wstring JoinItemNames(const std::vector<std::wstring>& names)
{
    std::wstring joined;
    for (const std::wstring& name : names)
        joined.append(name).push_back(L',');
    if (!joined.empty())
        joined.pop_back();
    return joined;
}

template <typename Read>
int32_t RunGetNames(const CommandTarget& target, char* buffer, uint32_t size, const Read& read)
{
    return RunApiCall([&] {
        CheckNotNull(buffer);
        CopyWhole(ToUtf8(read(target.GetItemList())), buffer, size);
    });
}

} // namespace

int32_t VIB_CALL VibItemListGetAllItems(int32_t communication, int32_t deviceType, int32_t deviceNumber,
                                        int32_t command, char* names, uint32_t size)
{
    return RunGetNames({communication, deviceType, deviceNumber, command}, names, size,
                       [](const ItemList& list) { return JoinItemNames(list.GetAllItems()); });
}

int32_t VIB_CALL VibItemListGetAvailableItems(int32_t communication, int32_t deviceType, int32_t deviceNumber,
                                              int32_t command, char* names, uint32_t size)
{
    return RunGetNames({communication, deviceType, deviceNumber, command}, names, size,
                       [](const ItemList& list) { return JoinItemNames(list.GetAvailableItems()); });
}

int32_t VIB_CALL VibItemListGetCurrentItem(int32_t communication, int32_t deviceType, int32_t deviceNumber,
                                           int32_t command, char* name, uint32_t size)
{
    return RunGetNames({communication, deviceType, deviceNumber, command}, name, size,
                       [](const ItemList& list) { return list.GetCurrentItem(); });
}

int32_t VIB_CALL VibItemListIsItemAvailable(int32_t communication, int32_t deviceType, int32_t deviceNumber,
                                            int32_t command, const char* name, bool* available)
{
    const CommandTarget target{communication, deviceType, deviceNumber, command};
    return RunApiCall([&] {
        CheckNotNull(available);
        *available = false;
        CheckNotNull(name);
        *available = target.GetItemList().IsItemAvailable(FromUtf8(name));
    });
}

int32_t VIB_CALL VibItemListSetCurrentItem(int32_t communication, int32_t deviceType, int32_t deviceNumber,
                                           int32_t command, const char* name)
{
    const CommandTarget target{communication, deviceType, deviceNumber, command};
    return RunApiCall([&] {
        CheckNotNull(name);
        ItemList& list = target.GetItemList();
        const std::wstring item = FromUtf8(name);
        if (std::ranges::count(list.GetAllItems(), item) == 0)
            throw CommunicationException(StatusCode::InvalidArgument);
        list.SetCurrentItem(item);
    });
}
