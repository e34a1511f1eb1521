// Reading and writing single values.
#include "Vib.h"
#include "vibrometer_io/c_api/api_call.h"
#include "vibrometer_io/c_api/command_target.h"

using namespace Vibrometer::IO;

namespace {

template <typename T>
int32_t RunGetValue(const CommandTarget& target, T* value)
{
    return RunQuery(value, [&] { return target.GetController().Get<T>(target.device, target.command); });
}

template <typename T>
int32_t RunSetValue(const CommandTarget& target, T value)
{
    return RunApiCall([&] { target.GetController().Set(target.device, target.command, value); });
}

} // namespace

int32_t VIB_CALL VibSendGetFloat(int32_t communication, int32_t deviceType, int32_t deviceNumber, int32_t command,
                                 float* value)
{
    return RunGetValue({communication, deviceType, deviceNumber, command}, value);
}

int32_t VIB_CALL VibSendGetInt16(int32_t communication, int32_t deviceType, int32_t deviceNumber, int32_t command,
                                 int16_t* value)
{
    return RunGetValue({communication, deviceType, deviceNumber, command}, value);
}

int32_t VIB_CALL VibSendGetInt32(int32_t communication, int32_t deviceType, int32_t deviceNumber, int32_t command,
                                 int32_t* value)
{
    return RunGetValue({communication, deviceType, deviceNumber, command}, value);
}

int32_t VIB_CALL VibSendGetString(int32_t communication, int32_t deviceType, int32_t deviceNumber, int32_t command,
                                  char* text, uint32_t size)
{
    const CommandTarget target{communication, deviceType, deviceNumber, command};
    return RunApiCall([&] {
        CheckNotNull(text);
        CopyWhole(target.GetController().Get<std::string>(target.device, target.command), text, size);
    });
}

int32_t VIB_CALL VibSendGetDevInfoRange(int32_t communication, int32_t deviceType, int32_t deviceNumber,
                                        int32_t command, int16_t* first, int16_t* second)
{
    const CommandTarget target{communication, deviceType, deviceNumber, command};
    return RunApiCall([&] {
        CheckNotNull(first);
        CheckNotNull(second);
        const auto range = target.GetController().GetDevInfo<std::vector<int16_t>>(target.device, target.command);
        if (range.size() != 2)
            throw CommunicationException(StatusCode::InvalidResponseFormat);
        *first = range.front();
        *second = range.back();
    });
}

int32_t VIB_CALL VibSendSetFloat(int32_t communication, int32_t deviceType, int32_t deviceNumber, int32_t command,
                                 float value)
{
    return RunSetValue({communication, deviceType, deviceNumber, command}, value);
}

int32_t VIB_CALL VibSendSetInt16(int32_t communication, int32_t deviceType, int32_t deviceNumber, int32_t command,
                                 int16_t value)
{
    return RunSetValue({communication, deviceType, deviceNumber, command}, value);
}

int32_t VIB_CALL VibSendSetInt32(int32_t communication, int32_t deviceType, int32_t deviceNumber, int32_t command,
                                 int32_t value)
{
    return RunSetValue({communication, deviceType, deviceNumber, command}, value);
}

int32_t VIB_CALL VibSendSetString(int32_t communication, int32_t deviceType, int32_t deviceNumber, int32_t command,
                                  const char* text)
{
    const CommandTarget target{communication, deviceType, deviceNumber, command};
    return RunApiCall([&] {
        CheckNotNull(text);
        target.GetController().Set(target.device, target.command, std::string(text));
    });
}
